// B-tree search, insertion, record merge and deletion: the known answer of
// the first split, merges into cached and stored records, each way a
// deletion restores the fill, and a failed write that leaves the last
// commit.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <random>
#include <sys/resource.h>

#include "book/book.h"
#include "platform/platform.h"
#include "tests/unit/book_support.h"

namespace {

constexpr uint32_t P = BtreePageBytes;

uint32_t u32_at(const std::vector<uint8_t> &b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A page read from the files of a closed book.
struct RawPage {
    uint32_t count;
    uint8_t leaf;
    std::vector<KeyBytes> keys;
    std::vector<uint32_t> children;
};

RawPage raw_page(const std::vector<uint8_t> &index, uint32_t offset) {
    RawPage p;
    p.count = u32_at(index, offset + 4);
    p.leaf = index[offset + 8];
    for (uint32_t i = 0; i < p.count; i++) {
        KeyBytes k;
        std::memcpy(k.data(), &index[offset + 9 + 10 * i], 10);
        p.keys.push_back(k);
    }
    if (!p.leaf)
        for (uint32_t i = 0; i <= p.count; i++)
            p.children.push_back(u32_at(index, offset + 1859 + 4 * i));
    return p;
}

// A book bulk-loaded with keys ordered_key(0 .. n-1), for deletion shapes.
DbHandle *ordered_book(const std::string &base, uint64_t n, BookModel *model) {
    model->clear();
    for (uint64_t i = 0; i < n; i++)
        (*model)[key_bytes(ordered_key(i))] = record_of(i);
    std::string pairs = base + ".pairs";
    write_pairs(pairs, *model);
    DbHandle *dbh = fresh_book(base, 16);
    testing::internal::CaptureStdout();
    int r = dbh == nullptr ? -1 : btree_bulk_load(dbh, pairs.c_str());
    testing::internal::GetCapturedStdout();
    std::remove(pairs.c_str());
    return r == 0 ? dbh : nullptr;
}

// Key counts of the root's children.
std::vector<uint32_t> child_counts(DbHandle *dbh) {
    std::vector<uint32_t> counts;
    BtreePage *root = btree_alloc_page(dbh), *child = btree_alloc_page(dbh);
    EXPECT_EQ(btree_read_page(dbh, root, dbh->fheader.root), 0);
    for (uint32_t i = 0; !root->leaf && i <= root->count; i++) {
        EXPECT_EQ(btree_read_page(dbh, child, root->children[i]), 0);
        counts.push_back(child->count);
    }
    btree_free_page(root);
    btree_free_page(child);
    return counts;
}

void delete_keys(DbHandle *dbh, BookModel *model, uint64_t first, uint64_t count) {
    for (uint64_t i = first; i < first + count; i++) {
        BookKey key = ordered_key(i);
        ASSERT_EQ(btree_delete(dbh, &key), 0) << i << ": " << BookStatusText;
        model->erase(key_bytes(key));
    }
}

} // namespace

TEST(BookBtree, FirstKeyAndPresentKey) {
    std::string base = scratch_book("first");
    DbHandle *dbh = fresh_book(base, 16);
    ASSERT_NE(dbh, nullptr);
    BookKey key = ordered_key(7);
    BookRecord record = record_of(7);
    EXPECT_EQ(btree_add_or_merge(dbh, &key, &record, 12, nullptr), 1);
    EXPECT_EQ(dbh->data_free, 16u);
    BtreePage *page = btree_alloc_page(dbh);
    EXPECT_EQ(btree_search(dbh, &key, page), 0);
    EXPECT_EQ(page->data_offsets[0], 4u);
    EXPECT_EQ(page->offset, 26u);
    // Present, no callback: nothing changes.
    BookRecord other = record_of(8);
    EXPECT_EQ(btree_add_or_merge(dbh, &key, &other, 12, nullptr), 0);
    EXPECT_EQ(dbh->data_free, 16u);
    BookRecord stored;
    ASSERT_EQ(book_read_record(dbh, 4, &stored), 0);
    EXPECT_TRUE(same_record(stored, record));
    // Absent keys on either side.
    BookKey below = ordered_key(6), above = ordered_key(8);
    EXPECT_EQ(btree_search(dbh, &below, page), BtreeAbsent);
    EXPECT_EQ(btree_search(dbh, &above, page), BtreeAbsent);
    btree_free_page(page);
    ASSERT_EQ(book_close(dbh), 0);
    EXPECT_EQ(read_file(data_path(base)).size(), 16u);
}

// 186 keys in ascending order split the root leaf: the new root comes
// first at next_free, then the new right page.
TEST(BookBtree, FirstSplitKnownAnswer) {
    std::string base = scratch_book("split");
    DbHandle *dbh = fresh_book(base, 16);
    ASSERT_NE(dbh, nullptr);
    for (uint64_t i = 0; i < 186; i++) {
        BookKey key = ordered_key(i);
        BookRecord record = record_of(i);
        ASSERT_EQ(btree_add_or_merge(dbh, &key, &record, 12, nullptr), 1);
    }
    ASSERT_EQ(book_close(dbh), 0);
    std::vector<uint8_t> index = read_file(index_path(base)), data = read_file(data_path(base));
    EXPECT_EQ(u32_at(index, 18), 3369u);  // root
    EXPECT_EQ(u32_at(index, 22), 10055u); // next free
    EXPECT_EQ(index.size(), 10055u);
    EXPECT_EQ(u32_at(data, 0), 2236u);
    EXPECT_EQ(data.size(), 2236u);
    RawPage root = raw_page(index, 3369), left = raw_page(index, 26), right = raw_page(index, 6712);
    EXPECT_EQ(root.count, 1u);
    EXPECT_EQ(root.leaf, 0);
    EXPECT_EQ(root.keys[0], key_bytes(ordered_key(92)));
    EXPECT_EQ(root.children, (std::vector<uint32_t>{26, 6712}));
    EXPECT_EQ(u32_at(index, 3369 + 2603), 4u + 12 * 92);
    EXPECT_EQ(left.count, 92u);
    EXPECT_EQ(left.keys.back(), key_bytes(ordered_key(91)));
    EXPECT_EQ(right.count, 93u);
    EXPECT_EQ(right.keys.front(), key_bytes(ordered_key(93)));
    // Unused slots are zero: no child slot of a leaf and none past the count.
    for (uint32_t i = 0; i < 186; i++)
        EXPECT_EQ(u32_at(index, 26 + 1859 + 4 * i), 0u);
    for (uint32_t i = 2; i < 186; i++)
        EXPECT_EQ(u32_at(index, 3369 + 1859 + 4 * i), 0u);
}

// A merge changes the cached copy of a record that has not been written
// yet, and reads a written one back into the cache.
TEST(BookBtree, MergeIntoCachedAndStoredRecords) {
    std::string base = scratch_book("merge");
    DbHandle *dbh = fresh_book(base, 16);
    ASSERT_NE(dbh, nullptr);
    BookKey key = ordered_key(1);
    BookRecord first = {1, 2, 3, 10, 0, 5, 0x80, 0}, win = {1, 0, 0, 20, 0, 6, 1, 0};
    ASSERT_EQ(btree_add_or_merge(dbh, &key, &first, 12, nullptr), 1);
    ASSERT_EQ(btree_add_or_merge(dbh, &key, &win, 12, merge_book_records), 0);
    EXPECT_EQ(dbh->records.count, 1);
    ASSERT_EQ(book_commit(dbh), 0);
    BookRecord want = {2, 2, 3, 20, 0, 6, 0x81, 0};
    std::vector<uint8_t> data = read_file(data_path(base));
    BookRecord on_disk;
    book_decode_record(&data[4], &on_disk);
    EXPECT_TRUE(same_record(on_disk, want));
    // Now only in the file: the merge reads it, and the flush writes it back.
    EXPECT_EQ(dbh->records.count, 0);
    ASSERT_EQ(btree_add_or_merge(dbh, &key, &win, 12, merge_book_records), 0);
    ASSERT_EQ(book_close(dbh), 0);
    data = read_file(data_path(base));
    book_decode_record(&data[4], &on_disk);
    want.white_wins = 3;
    EXPECT_TRUE(same_record(on_disk, want));
    EXPECT_EQ(data.size(), 16u);
}

TEST(BookBtree, MergeBookRecords) {
    struct Case {
        const char *what;
        BookRecord stored, incoming, want;
    };
    const Case cases[] = {
        {"counters add, flags OR, deeper analysis taken",
         {10, 20, 30, 5, 1, 3, 0x80, 9},
         {1, 2, 3, -7, 2, 4, 0x01, 0},
         {11, 22, 33, -7, 2, 4, 0x81, 9}},
        {"equal depth replaces",
         {0, 0, 0, 5, 0, 4, 0, 0},
         {0, 0, 0, 8, 0, 4, 0, 0},
         {0, 0, 0, 8, 0, 4, 0, 0}},
        {"shallower analysis kept",
         {0, 0, 0, 5, 0, 9, 0, 0},
         {0, 0, 0, 8, 0, 4, 0, 0},
         {0, 0, 0, 5, 0, 9, 0, 0}},
        {"locked analysis kept",
         {0, 0, 0, 5, 0, 1, 4, 0},
         {0, 0, 0, 8, 0, 9, 0, 0},
         {0, 0, 0, 5, 0, 1, 4, 0}},
        {"lock coming in keeps the old analysis",
         {0, 0, 0, 5, 0, 1, 0, 0},
         {0, 0, 0, 8, 0, 9, 4, 0},
         {0, 0, 0, 5, 0, 1, 4, 0}},
        {"counters held at 65535",
         {65535, 65000, 1, 0, 0, 0, 0, 0},
         {1, 600, 65535, 0, 0, 0, 8, 0},
         {65535, 65535, 65535, 0, 0, 0, 8, 0}},
    };
    for (const Case &c : cases) {
        BookRecord stored = c.stored;
        merge_book_records(&c.incoming, 12, &stored, 12);
        EXPECT_TRUE(same_record(stored, c.want)) << c.what;
    }
}

TEST(BookBtree, DeleteOnlyKeyOfRootLeaf) {
    std::string base = scratch_book("delete1");
    DbHandle *dbh = fresh_book(base, 16);
    ASSERT_NE(dbh, nullptr);
    BookKey key = ordered_key(3);
    BookRecord record = record_of(3);
    ASSERT_EQ(btree_add_or_merge(dbh, &key, &record, 12, nullptr), 1);
    ASSERT_EQ(book_commit(dbh), 0);
    EXPECT_EQ(btree_delete(dbh, &key), 0);
    EXPECT_EQ(btree_delete(dbh, &key), -1);
    EXPECT_EQ(check_tree(dbh, BookModel()), "");
    EXPECT_EQ(dbh->fheader.root, 26u);
    ASSERT_EQ(book_close(dbh), 0);
    // The record stays in the record file.
    EXPECT_EQ(read_file(data_path(base)).size(), 16u);
    EXPECT_EQ(u32_at(read_file(index_path(base)), 26 + 4), 0u);
}

// Each way of restoring the fill, on trees of leaves made to measure by
// the bulk load. 372 keys give a root of 2 keys over leaves of 124, 123
// and 123 (keys 0-123, 125-247, 249-371).
TEST(BookBtree, DeleteRestoresFill) {
    struct Case {
        const char *what;
        uint64_t n;
        std::vector<std::pair<uint64_t, uint64_t>> deletes; // first key, count
        std::vector<uint32_t> want;                         // children's key counts after
    };
    const Case cases[] = {
        {"both siblings could lend: the left one does", 372, {{125, 32}}, {123, 92, 123}},
        {"the first child borrows from the right", 372, {{0, 33}}, {92, 122, 123}},
        {"the right sibling is merged into the page", 372, {{125, 31}, {0, 33}}, {184, 123}},
        {"the last child is merged into its left sibling", 372, {{125, 31}, {249, 32}}, {124, 184}},
        // 186 keys: a root of one key over leaves of 93 and 92.
        {"the two children of a one-key root merge into the new root", 186, {{0, 2}}, {}},
    };
    for (const Case &c : cases) {
        std::string base = scratch_book("fill");
        BookModel model;
        DbHandle *dbh = ordered_book(base, c.n, &model);
        ASSERT_NE(dbh, nullptr) << c.what;
        for (auto [first, count] : c.deletes)
            delete_keys(dbh, &model, first, count);
        EXPECT_EQ(child_counts(dbh), c.want) << c.what;
        EXPECT_EQ(check_tree(dbh, model), "") << c.what;
        ASSERT_EQ(book_close(dbh), 0);
        dbh = book_open(base.c_str(), 1, BookLockShared);
        ASSERT_NE(dbh, nullptr);
        EXPECT_EQ(check_tree(dbh, model), "") << c.what;
        book_close(dbh);
    }
}

// A key of an inner page gives way to its predecessor, the last key of the
// rightmost leaf of its left subtree.
TEST(BookBtree, DeleteKeyOfInnerPage) {
    std::string base = scratch_book("inner");
    BookModel model;
    DbHandle *dbh = ordered_book(base, 372, &model);
    ASSERT_NE(dbh, nullptr);
    delete_keys(dbh, &model, 124, 1); // the root's first key
    BtreePage *root = btree_alloc_page(dbh);
    ASSERT_EQ(btree_read_page(dbh, root, dbh->fheader.root), 0);
    EXPECT_EQ(key_bytes(root->keys[0]), key_bytes(ordered_key(123)));
    btree_free_page(root);
    EXPECT_EQ(child_counts(dbh), (std::vector<uint32_t>{123, 123, 123}));
    EXPECT_EQ(check_tree(dbh, model), "");
    book_close(dbh);
}

// Deletions that empty a height-3 tree from the left merge pages up to the
// root, which gives way until a leaf is left.
TEST(BookBtree, MergesUpToTheRoot) {
    std::string base = scratch_book("shrink");
    BookModel model;
    const uint64_t n = 34596;
    DbHandle *dbh = ordered_book(base, n, &model);
    ASSERT_NE(dbh, nullptr);
    TreeShape shape;
    ASSERT_EQ(check_tree(dbh, model, &shape), "");
    ASSERT_EQ(shape.height, 3);
    std::vector<int> heights{3};
    std::mt19937 rng(15);
    std::vector<uint64_t> order(n);
    for (uint64_t i = 0; i < n; i++)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (uint64_t i = 0; i < n; i++) {
        BookKey key = ordered_key(order[i]);
        ASSERT_EQ(btree_delete(dbh, &key), 0) << i << ": " << BookStatusText;
        model.erase(key_bytes(key));
        if (i % 2000 == 0 || model.size() < 200) {
            ASSERT_EQ(check_tree(dbh, model, &shape), "") << i;
            if (shape.height != heights.back()) heights.push_back(shape.height);
        }
    }
    EXPECT_EQ(heights, (std::vector<int>{3, 2, 1}));
    ASSERT_EQ(book_close(dbh), 0);
    dbh = book_open(base.c_str(), 1, BookLockShared);
    ASSERT_NE(dbh, nullptr);
    EXPECT_EQ(check_tree(dbh, BookModel()), "");
    book_close(dbh);
}

namespace {

// Lets the files grow at most to limit bytes; writes past it fail.
struct GrowthLimit {
    struct rlimit old_limit;
    void (*old_handler)(int);
    explicit GrowthLimit(uint64_t limit) {
        getrlimit(RLIMIT_FSIZE, &old_limit);
        struct rlimit l = old_limit;
        l.rlim_cur = limit;
        old_handler = signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~GrowthLimit() {
        setrlimit(RLIMIT_FSIZE, &old_limit);
        signal(SIGXFSZ, old_handler);
    }
};

// A committed book of 3000 scattered keys, opened with sets sets.
DbHandle *committed_book(const std::string &base, int sets, BookModel *model) {
    DbHandle *dbh = fresh_book(base, sets);
    if (dbh == nullptr) return nullptr;
    model->clear();
    if (!add_keys(dbh, 0, 3000, model)) return nullptr;
    return book_commit(dbh) == 0 ? dbh : nullptr;
}

} // namespace

// A write that fails (the files may grow no further) fails the operation.
// Failing before the operation changed anything leaves the book as it was,
// earlier changes included; failing in the middle of its changes undoes
// everything since the last commit. Either way the handle stays sound and
// the book on disk is a commit.
TEST(BookBtree, FailedWriteLeavesASoundBook) {
    for (uint32_t room : {1u, 2u, 3u, 5u, 8u, 13u}) {
        std::string base = scratch_book("full");
        BookModel committed;
        DbHandle *dbh = committed_book(base, 1, &committed);
        ASSERT_NE(dbh, nullptr);
        BookModel model = committed;
        std::mt19937 rng(room);
        int result = 0;
        std::string text;
        {
            GrowthLimit limit(read_file(index_path(base)).size() + room * P);
            for (uint64_t i = 3000; i < 40000 && result >= 0; i++) {
                if (rng() % 3 == 0) {
                    BookKey key = scattered_key(rng() % i);
                    result = btree_delete(dbh, &key);
                    if (result == 0) model.erase(key_bytes(key));
                    result = result == -1 ? 0 : result;
                } else {
                    BookKey key = scattered_key(i);
                    BookRecord record = record_of(i);
                    result = btree_add_or_merge(dbh, &key, &record, 12, nullptr);
                    if (result == 1) model[key_bytes(key)] = record;
                }
            }
            text = BookStatusText;
        }
        EXPECT_LT(result, 0) << room;
        EXPECT_NE(text.find("File too large"), std::string::npos) << text;
        bool undone = text.find("undone") != std::string::npos;
        const BookModel &want = undone ? committed : model;
        EXPECT_EQ(check_tree(dbh, want), "") << room << ": " << text;
        EXPECT_EQ(book_close(dbh), 0) << BookStatusText;
        dbh = book_open(base.c_str(), 16, BookLockShared);
        ASSERT_NE(dbh, nullptr) << BookStatusText;
        EXPECT_EQ(check_tree(dbh, want), "") << room;
        book_close(dbh);
        EXPECT_FALSE(file_exists(journal_path(base).c_str()));
    }
}

// A commit that cannot write undoes the changes since the last commit.
TEST(BookBtree, FailedCommitUndoesTheChanges) {
    std::string base = scratch_book("nocommit");
    BookModel committed;
    DbHandle *dbh = committed_book(base, 1024, &committed);
    ASSERT_NE(dbh, nullptr);
    ASSERT_TRUE(add_keys(dbh, 3000, 3000));
    {
        GrowthLimit limit(read_file(index_path(base)).size());
        EXPECT_EQ(book_commit(dbh), -1);
    }
    EXPECT_EQ(BookStatus, BookFailed);
    EXPECT_NE(std::string(BookStatusText).find("undone"), std::string::npos) << BookStatusText;
    EXPECT_EQ(check_tree(dbh, committed), "");
    EXPECT_EQ(book_close(dbh), 0);
    dbh = book_open(base.c_str(), 16, BookLockShared);
    ASSERT_NE(dbh, nullptr) << BookStatusText;
    EXPECT_EQ(check_tree(dbh, committed), "");
    book_close(dbh);
}
