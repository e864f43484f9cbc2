// Bulk load: the shapes of the trees it builds, where it puts pages and
// records, rebuilds that leave a book as large as a new one, and a failed
// load that keeps the old tree.
#include <gtest/gtest.h>

#include <cstring>

#include "book/book.h"
#include "platform/platform.h"
#include "tests/unit/book_support.h"

namespace {

constexpr uint32_t P = BtreePageBytes;

BookModel ordered_model(uint64_t n, uint64_t salt) {
    BookModel model;
    for (uint64_t i = 0; i < n; i++)
        model[key_bytes(ordered_key(i * 3 + salt))] = record_of(i + salt);
    return model;
}

// Loads model into the open book; what the load printed on standard output.
int load(DbHandle *dbh, const std::string &pairs, std::string *printed) {
    testing::internal::CaptureStdout();
    int r = btree_bulk_load(dbh, pairs.c_str());
    *printed = testing::internal::GetCapturedStdout();
    return r;
}

// Keys in the subtree at offset; checks that every page lies after the
// pages below it, and gathers the key counts of its leaves.
uint64_t subtree_keys(DbHandle *dbh, uint32_t offset, uint32_t *least_leaf, uint32_t *most_leaf) {
    BtreePage *page = btree_alloc_page(dbh);
    EXPECT_EQ(btree_read_page(dbh, page, offset), 0);
    uint64_t keys = page->count;
    if (page->leaf) {
        *least_leaf = std::min(*least_leaf, page->count);
        *most_leaf = std::max(*most_leaf, page->count);
    } else {
        for (uint32_t i = 0; i <= page->count; i++) {
            EXPECT_LT(page->children[i], offset);
            keys += subtree_keys(dbh, page->children[i], least_leaf, most_leaf);
        }
    }
    btree_free_page(page);
    return keys;
}

} // namespace

TEST(BookBulkLoad, Shapes) {
    struct Case {
        uint64_t n;
        int height;
        uint32_t root_keys;
        std::vector<uint64_t> subtrees; // keys under each child of the root
        uint32_t child_keys;            // keys of each child page (0: not checked)
        uint32_t least_leaf, most_leaf;
    };
    const Case cases[] = {
        {0, 1, 0, {}, 0, 0, 0},
        {185, 1, 185, {}, 0, 185, 185},
        {186, 2, 1, {93, 92}, 0, 92, 93},
        {1000, 2, 5, {166, 166, 166, 166, 166, 165}, 0, 165, 166},
        {34595, 2, 185, std::vector<uint64_t>(186, 185), 185, 185, 185},
        {34596, 3, 1, {17298, 17297}, 93, 183, 184},
        {100000, 3, 2, {33333, 33333, 33332}, 179, 184, 185},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        std::string base = scratch_book("shape");
        std::string pairs = base + ".pairs";
        BookModel model = ordered_model(c.n, 1);
        write_pairs(pairs, model);
        DbHandle *dbh = fresh_book(base, 64);
        ASSERT_NE(dbh, nullptr);
        std::string printed;
        ASSERT_EQ(load(dbh, pairs, &printed), 0) << BookStatusText;
        EXPECT_EQ(printed, "Bulk-loading B-tree from " + pairs + "...\n");
        TreeShape shape;
        ASSERT_EQ(check_tree(dbh, model, &shape), "");
        EXPECT_EQ(shape.height, c.height);
        // The pages take the places from the first page on, the root last.
        EXPECT_EQ(dbh->fheader.next_free, BookFirstPage + shape.pages * P);
        EXPECT_EQ(dbh->fheader.root, dbh->fheader.next_free - P);
        EXPECT_EQ(dbh->data_free, 4 + 12 * c.n);
        BtreePage *root = btree_alloc_page(dbh), *child = btree_alloc_page(dbh);
        ASSERT_EQ(btree_read_page(dbh, root, dbh->fheader.root), 0);
        EXPECT_EQ(root->count, c.root_keys);
        std::vector<uint64_t> subtrees;
        uint32_t least = 0xFFFFFFFF, most = 0;
        for (uint32_t i = 0; !root->leaf && i <= root->count; i++) {
            subtrees.push_back(subtree_keys(dbh, root->children[i], &least, &most));
            ASSERT_EQ(btree_read_page(dbh, child, root->children[i]), 0);
            if (c.child_keys != 0) {
                EXPECT_EQ(child->count, c.child_keys);
            }
        }
        if (root->leaf) least = most = root->count;
        EXPECT_EQ(subtrees, c.subtrees);
        EXPECT_EQ(least, c.least_leaf);
        EXPECT_EQ(most, c.most_leaf);
        btree_free_page(root);
        btree_free_page(child);
        ASSERT_EQ(book_close(dbh), 0);
        EXPECT_EQ(read_file(index_path(base)).size(), BookFirstPage + shape.pages * P);
        // The i-th pair's record lies at 4 + 12 i.
        std::vector<uint8_t> data = read_file(data_path(base));
        ASSERT_EQ(data.size(), 4 + 12 * c.n);
        uint64_t i = 0;
        for (const auto &[key, record] : model) {
            if (i % 97 == 0 || i + 1 == c.n) {
                BookRecord r;
                book_decode_record(&data[4 + 12 * i], &r);
                EXPECT_TRUE(same_record(r, record)) << i;
            }
            i++;
        }
        dbh = book_open(base.c_str(), 1, BookLockShared);
        ASSERT_NE(dbh, nullptr);
        EXPECT_EQ(check_tree(dbh, model), "");
        book_close(dbh);
        std::remove(pairs.c_str());
    }
}

// A load replaces the tree and the records; uncommitted changes before it
// are kept.
TEST(BookBulkLoad, ReplacesTheTree) {
    std::string base = scratch_book("replace");
    std::string pairs = base + ".pairs";
    DbHandle *dbh = fresh_book(base, 16);
    ASSERT_NE(dbh, nullptr);
    BookModel first = ordered_model(5000, 0);
    write_pairs(pairs, first);
    std::string printed;
    ASSERT_EQ(load(dbh, pairs, &printed), 0);
    BookModel second = ordered_model(700, 2);
    write_pairs(pairs, second);
    ASSERT_EQ(load(dbh, pairs, &printed), 0);
    EXPECT_EQ(check_tree(dbh, second), "");
    EXPECT_EQ(dbh->data_free, 4u + 12 * 700);
    ASSERT_EQ(book_close(dbh), 0);
    dbh = book_open(base.c_str(), 1, BookLockExclusive);
    ASSERT_NE(dbh, nullptr);
    EXPECT_EQ(check_tree(dbh, second), "");
    // New keys after a load go to the end of the new records.
    BookKey key = ordered_key(1);
    BookRecord record = record_of(1);
    ASSERT_EQ(btree_add_or_merge(dbh, &key, &record, 12, nullptr), 1);
    second[key_bytes(key)] = record;
    EXPECT_EQ(dbh->data_free, 4u + 12 * 701);
    EXPECT_EQ(check_tree(dbh, second), "");
    book_close(dbh);
    std::remove(pairs.c_str());
}

// A load that cannot start changes nothing; one that fails on its way
// (keys out of order) is undone, old root and records included.
TEST(BookBulkLoad, FailureKeepsTheOldTree) {
    std::string base = scratch_book("badload");
    std::string pairs = base + ".pairs";
    DbHandle *dbh = fresh_book(base, 1);
    ASSERT_NE(dbh, nullptr);
    BookModel old = ordered_model(3000, 0);
    write_pairs(pairs, old);
    std::string printed;
    ASSERT_EQ(load(dbh, pairs, &printed), 0);
    ASSERT_EQ(book_commit(dbh), 0);
    std::vector<uint8_t> index = read_file(index_path(base)), data = read_file(data_path(base));

    testing::internal::CaptureStderr();
    EXPECT_EQ(load(dbh, base + ".none", &printed), -1);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "Error: No such file or directory\n");
    EXPECT_EQ(printed, "Bulk-loading B-tree from " + base + ".none...\n");
    EXPECT_EQ(check_tree(dbh, old), "");

    struct Case {
        const char *what;
        uint64_t bad_pair;
        bool equal;
    };
    for (const Case &c : {Case{"a key below the one before", 2500, false},
                          Case{"a key twice", 1999, true}, Case{"the second key", 1, true}}) {
        std::vector<uint8_t> bytes(22 * 4000);
        for (uint64_t i = 0; i < 4000; i++) {
            BookKey key = ordered_key(10 * i + 1);
            std::memcpy(&bytes[22 * i], key.bytes, 10);
            BookRecord r = record_of(i);
            book_encode_record(&r, &bytes[22 * i + 10]);
        }
        BookKey bad = ordered_key(c.equal ? 10 * (c.bad_pair - 1) + 1 : 5);
        std::memcpy(&bytes[22 * c.bad_pair], bad.bytes, 10);
        write_file(pairs, bytes);
        EXPECT_EQ(load(dbh, pairs, &printed), -1) << c.what;
        EXPECT_NE(std::string(BookStatusText).find("undone"), std::string::npos)
            << c.what << ": " << BookStatusText;
        EXPECT_EQ(check_tree(dbh, old), "") << c.what;
    }
    ASSERT_EQ(book_close(dbh), 0);
    EXPECT_EQ(read_file(index_path(base)), index);
    EXPECT_EQ(read_file(data_path(base)), data);
    std::remove(pairs.c_str());
}

// A rebuild puts the new tree where the old one was: after it the book is
// the same, byte for byte, as a new book loaded with the same pairs,
// however many times it was built and whatever its index file held (here
// pages that no tree reaches, as older builds left them).
TEST(BookBulkLoad, RebuildIsAsLargeAsANewBook) {
    std::string fresh = scratch_book("rebuild_fresh"), base = scratch_book("rebuild");
    std::string pairs = base + ".pairs";
    const BookModel model = ordered_model(20000, 5);
    write_pairs(pairs, model);
    std::string printed;
    DbHandle *dbh = fresh_book(fresh, 64);
    ASSERT_NE(dbh, nullptr);
    ASSERT_EQ(load(dbh, pairs, &printed), 0) << BookStatusText;
    ASSERT_EQ(book_close(dbh), 0);
    const std::vector<uint8_t> index = read_file(index_path(fresh)),
                               data = read_file(data_path(fresh));

    dbh = fresh_book(base, 64);
    ASSERT_NE(dbh, nullptr);
    BtreePage *page = btree_alloc_page(dbh);
    for (int j = 0; j < 300; j++) {
        std::memset(page, 0, sizeof *page);
        page->leaf = 1;
        ASSERT_EQ(btree_store_page(dbh, page), 0);
    }
    btree_free_page(page);
    ASSERT_EQ(book_close(dbh), 0);
    ASSERT_EQ(read_file(index_path(base)).size(), BookFirstPage + 301 * P);
    // A first build of other pairs, then three of the same.
    write_pairs(pairs, ordered_model(30000, 1));
    for (int build = 0; build <= 3; build++) {
        if (build == 1) write_pairs(pairs, model);
        SCOPED_TRACE(build);
        dbh = book_open(base.c_str(), 64, BookLockExclusive);
        ASSERT_NE(dbh, nullptr);
        ASSERT_EQ(load(dbh, pairs, &printed), 0) << BookStatusText;
        ASSERT_EQ(book_close(dbh), 0);
        if (build == 0) continue;
        EXPECT_TRUE(same_model(book_model(base), model));
        EXPECT_EQ(read_file(index_path(base)).size(), index.size());
        EXPECT_TRUE(read_file(index_path(base)) == index);
        EXPECT_TRUE(read_file(data_path(base)) == data);
        EXPECT_FALSE(file_exists(journal_path(base).c_str()));
    }
    std::remove(pairs.c_str());
}
