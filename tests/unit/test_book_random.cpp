// Random additions, merges and deletions against an ordered map with the
// same byte order, on a page cache of one set so that every path evicts:
// the tree's shape and every record are checked after each batch, and again
// after a close and a reopen.
#include <gtest/gtest.h>

#include <random>

#include "book/book.h"
#include "tests/unit/book_support.h"

namespace {

// Adds (merging when present) or deletes key k in both the book and the
// model.
void random_operation(DbHandle *dbh, BookModel *model, std::mt19937_64 &rng, int add_percent,
                      const BookKey &key, uint64_t k) {
    KeyBytes bytes = key_bytes(key);
    auto found = model->find(bytes);
    uint64_t roll = rng() % 100;
    if (roll < static_cast<uint64_t>(add_percent)) {
        BookRecord record = record_of(k + rng() % 1000);
        bool merge = roll % 8 != 0;
        int r = btree_add_or_merge(dbh, &key, &record, 12, merge ? merge_book_records : nullptr);
        ASSERT_EQ(r, found == model->end() ? 1 : 0) << BookStatusText;
        if (found == model->end()) {
            (*model)[bytes] = record;
        } else if (merge) {
            merge_book_records(&record, 12, &found->second, 12);
        }
    } else {
        int r = btree_delete(dbh, &key);
        ASSERT_EQ(r, found == model->end() ? -1 : 0) << BookStatusText;
        if (found != model->end()) model->erase(found);
    }
}

} // namespace

TEST(BookRandom, OperationsAgainstAMap) {
    std::string base = scratch_book("random");
    DbHandle *dbh = fresh_book(base, 1);
    ASSERT_NE(dbh, nullptr);
    BookModel model;
    std::mt19937_64 rng(20240517);
    const uint64_t key_space = 60000;
    int highest = 1;
    for (int batch = 0; batch < 24; batch++) {
        // Grow the tree first, then shrink it again.
        int add_percent = batch < 14 ? 88 : 35;
        for (int op = 0; op < 3000; op++) {
            uint64_t k = rng() % key_space;
            random_operation(dbh, &model, rng, add_percent, scattered_key(k), k);
            if (HasFatalFailure()) return;
        }
        TreeShape shape;
        ASSERT_EQ(check_tree(dbh, model, &shape), "") << "batch " << batch;
        highest = std::max(highest, shape.height);
        if (batch % 3 == 1) {
            ASSERT_EQ(book_commit(dbh), 0) << BookStatusText;
        }
        if (batch % 4 == 3) {
            ASSERT_EQ(book_close(dbh), 0) << BookStatusText;
            dbh = book_open(base.c_str(), 1, BookLockExclusive);
            ASSERT_NE(dbh, nullptr) << BookStatusText;
            ASSERT_EQ(check_tree(dbh, model), "") << "reopened after batch " << batch;
        }
    }
    EXPECT_GE(highest, 3);
    ASSERT_EQ(book_close(dbh), 0);
    dbh = book_open(base.c_str(), 1, BookLockShared);
    ASSERT_NE(dbh, nullptr);
    EXPECT_EQ(check_tree(dbh, model), "");
    book_close(dbh);
}

// A tree of height 4 needs well over a million keys. A bulk load of
// 3252023 keys gives a root of 93 keys over 94 full subtrees of height 2,
// so that a single addition splits a subtree's leaf, its inner page and
// adds a key to the root: additions spread over the subtrees split the root.
// Then random additions, merges and deletions go on at height 4.
TEST(BookRandom, GrowsPastHeightThree) {
    std::string base = scratch_book("tall");
    std::string pairs = base + ".pairs";
    BookModel model;
    const uint64_t n = 94 * 34595 + 93;
    for (uint64_t i = 0; i < n; i++)
        model.emplace_hint(model.end(), key_bytes(ordered_key(4 * i)), record_of(i));
    write_pairs(pairs, model);
    DbHandle *dbh = fresh_book(base, 1);
    ASSERT_NE(dbh, nullptr);
    testing::internal::CaptureStdout();
    ASSERT_EQ(btree_bulk_load(dbh, pairs.c_str()), 0) << BookStatusText;
    testing::internal::GetCapturedStdout();
    std::remove(pairs.c_str());
    TreeShape shape;
    ASSERT_EQ(check_tree(dbh, model, &shape), "");
    ASSERT_EQ(shape.height, 3);
    std::mt19937_64 rng(4);
    const uint32_t first_root = dbh->fheader.root;
    int op = 0;
    for (; dbh->fheader.root == first_root; op++) {
        ASSERT_LT(op, 20000) << "the root did not split";
        uint64_t k = 4 * (rng() % n) + 1 + rng() % 3;
        random_operation(dbh, &model, rng, 100, ordered_key(k), k);
        if (HasFatalFailure()) return;
    }
    ASSERT_EQ(check_tree(dbh, model, &shape), "");
    EXPECT_EQ(shape.height, 4);
    for (int more = 0; more < 5000; more++) {
        uint64_t k = 4 * (rng() % n) + rng() % 4;
        random_operation(dbh, &model, rng, 60, ordered_key(k), k);
        if (HasFatalFailure()) return;
    }
    ASSERT_EQ(check_tree(dbh, model, &shape), "");
    EXPECT_EQ(shape.height, 4);
    ASSERT_EQ(book_close(dbh), 0);
    dbh = book_open(base.c_str(), 1, BookLockShared);
    ASSERT_NE(dbh, nullptr);
    EXPECT_EQ(check_tree(dbh, model), "");
    book_close(dbh);
    remove_book(base);
}
