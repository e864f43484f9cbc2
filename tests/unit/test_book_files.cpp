// Book files and the database handle: the bytes of a new book, why an open
// fails, locks between handles, the page cache's sets and ways, the record
// write cache's order and flush, books that may not be written, and the
// generator that opens leave alone.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "book/book.h"
#include "platform/platform.h"
#include "storage/storage_internal.h"
#include "tests/unit/book_support.h"

namespace {

constexpr uint32_t P = BtreePageBytes;

// Creates and closes a new book; the page-size line goes to standard output.
void create_empty_book(const std::string &base) {
    testing::internal::CaptureStdout();
    DbHandle *dbh = create_book_database(base.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(dbh, nullptr) << BookStatusText;
    EXPECT_EQ(out, "Setting page size to 185 entries\n");
    ASSERT_EQ(book_close(dbh), 0) << BookStatusText;
}

uint32_t u32_at(const std::vector<uint8_t> &b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void put_u32_at(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

TEST(BookFiles, EmptyBookBytes) {
    std::string base = scratch_book("empty");
    create_empty_book(base);
    std::vector<uint8_t> index = read_file(index_path(base));
    ASSERT_EQ(index.size(), 3369u);
    const std::vector<uint8_t> header = {0x00, 0xFF, 0x00, 0xFF, 0x00, 0x0A, 0x0C, 0x00, 0x00,
                                         0x00, 0x00, 0x00, 0x00, 0x00, 0xB9, 0x00, 0x00, 0x00,
                                         0x1A, 0x00, 0x00, 0x00, 0x29, 0x0D, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(index.begin(), index.begin() + 26), header);
    // An empty leaf at 26: count 0, leaf flag 1, every other byte 0.
    std::vector<uint8_t> leaf(P, 0);
    leaf[8] = 1;
    EXPECT_EQ(std::vector<uint8_t>(index.begin() + 26, index.end()), leaf);
    EXPECT_EQ(read_file(data_path(base)), (std::vector<uint8_t>{4, 0, 0, 0}));
    EXPECT_FALSE(file_exists(journal_path(base).c_str()));

    // Opening and closing again writes nothing.
    DbHandle *dbh = book_open(base.c_str(), BookPlayCacheSets, BookLockShared);
    ASSERT_NE(dbh, nullptr) << BookStatusText;
    EXPECT_EQ(book_close(dbh), 0);
    EXPECT_EQ(read_file(index_path(base)), index);
    EXPECT_EQ(read_file(data_path(base)).size(), 4u);
}

TEST(BookFiles, CreateNeverReplacesABook) {
    std::string base = scratch_book("exists");
    create_empty_book(base);
    DbHandle *dbh = book_open(base.c_str(), 1, BookLockExclusive);
    ASSERT_NE(dbh, nullptr);
    BookKey key = ordered_key(1);
    BookRecord record = record_of(1);
    ASSERT_EQ(btree_add_or_merge(dbh, &key, &record, 12, nullptr), 1);
    ASSERT_EQ(book_close(dbh), 0);
    std::vector<uint8_t> index = read_file(index_path(base)), data = read_file(data_path(base));

    testing::internal::CaptureStdout();
    EXPECT_EQ(create_book_database(base.c_str()), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(BookStatus, BookFailed);
    EXPECT_NE(std::string(BookStatusText).find("already exists"), std::string::npos);
    EXPECT_EQ(read_file(index_path(base)), index);
    EXPECT_EQ(read_file(data_path(base)), data);
}

// A new book is an ordinary file of the user's: the umask decides who may
// read it, not the private mode of a temporary file.
TEST(BookFiles, NewBookTakesTheUmaskPermissions) {
    std::string base = scratch_book("modes");
    const mode_t old_mask = umask(022);
    create_empty_book(base);
    umask(old_mask);
    struct stat st;
    ASSERT_EQ(stat(index_path(base).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(stat(data_path(base).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A record rewritten straight through the write gate (as the record-file
// walks may do) is part of the next commit, not rolled back at the reopen.
TEST(BookFiles, DirectWriteIsCommitted) {
    std::string base = scratch_book("direct");
    create_empty_book(base);
    DbHandle *dbh = book_open(base.c_str(), 1, BookLockExclusive);
    ASSERT_NE(dbh, nullptr);
    BookKey key = ordered_key(1);
    BookRecord record = record_of(1);
    ASSERT_EQ(btree_add_or_merge(dbh, &key, &record, 12, nullptr), 1);
    ASSERT_EQ(book_commit(dbh), 0) << BookStatusText;
    uint8_t bytes[BookRecordSize];
    BookRecord changed = record_of(2);
    book_encode_record(&changed, bytes);
    ASSERT_EQ(book_write_at(dbh, BookDataFile, bytes, sizeof bytes, BookFirstRecord), 0);
    ASSERT_EQ(book_close(dbh), 0) << BookStatusText;
    EXPECT_FALSE(file_exists(journal_path(base).c_str()));

    dbh = book_open(base.c_str(), 1, BookLockShared);
    ASSERT_NE(dbh, nullptr) << BookStatusText;
    BookRecord read_back;
    ASSERT_EQ(book_read_record(dbh, BookFirstRecord, &read_back), 0);
    EXPECT_TRUE(same_record(read_back, changed));
    EXPECT_EQ(book_close(dbh), 0);
}

// A journal left behind by a book that was removed must not touch a new
// book of the same name.
TEST(BookFiles, CreateRemovesAnOrphanJournal) {
    std::string base = scratch_book("orphan");
    write_file(journal_path(base), std::vector<uint8_t>(100, 0x5A));
    create_empty_book(base);
    EXPECT_FALSE(file_exists(journal_path(base).c_str()));
    EXPECT_EQ(read_file(index_path(base)).size(), 3369u);
}

// A book is missing only when both files are; either file alone is a
// damaged book, which neither an open nor a creation touches.
TEST(BookFiles, OnlyABookWithoutEitherFileIsMissing) {
    std::string base = scratch_book("nobook");
    EXPECT_EQ(book_open(base.c_str(), BookPlayCacheSets, BookLockShared), nullptr);
    EXPECT_EQ(BookStatus, BookMissing);
    EXPECT_NE(std::string(BookStatusText).find(index_path(base)), std::string::npos);

    create_empty_book(base);
    std::remove(data_path(base).c_str());
    EXPECT_EQ(book_open(base.c_str(), BookPlayCacheSets, BookLockShared), nullptr);
    EXPECT_EQ(BookStatus, BookDamaged);
    EXPECT_NE(std::string(BookStatusText).find(".bin"), std::string::npos) << BookStatusText;
    EXPECT_EQ(read_file(index_path(base)).size(), 3369u);

    // The record file of a book whose index file is gone.
    remove_book(base);
    const std::vector<uint8_t> records = {28, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0,  0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    write_file(data_path(base), records);
    for (int lock : {BookLockShared, BookLockExclusive}) {
        EXPECT_EQ(book_open(base.c_str(), BookAdminCacheSets, lock), nullptr);
        EXPECT_EQ(BookStatus, BookDamaged);
        std::string text = BookStatusText;
        EXPECT_NE(text.find(index_path(base)), std::string::npos) << text;
        EXPECT_NE(text.find(data_path(base)), std::string::npos) << text;
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(create_book_database(base.c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(BookStatus, BookDamaged);
    EXPECT_NE(std::string(BookStatusText).find("missing beside"), std::string::npos);
    EXPECT_EQ(read_file(data_path(base)), records);
    EXPECT_FALSE(file_exists(index_path(base).c_str()));
}

TEST(BookFiles, NameAndArgumentsChecked) {
    std::string long_name(252, 'x');
    EXPECT_EQ(book_open(long_name.c_str(), 256, BookLockShared), nullptr);
    EXPECT_EQ(BookStatus, BookFailed);
    EXPECT_EQ(create_book_database(long_name.c_str()), nullptr);
    EXPECT_EQ(BookStatus, BookFailed);
    std::string base = scratch_book("args");
    create_empty_book(base);
    EXPECT_EQ(book_open(base.c_str(), 3, BookLockShared), nullptr);
    EXPECT_EQ(BookStatus, BookFailed);
    EXPECT_EQ(book_open(base.c_str(), 256, 7), nullptr);
    EXPECT_EQ(BookStatus, BookFailed);
}

// Every damage of the header or the root is refused with a message naming
// the file and what is wrong, nothing printed and both files untouched.
TEST(BookFiles, DamagedHeaderRefused) {
    using Bytes = std::vector<uint8_t>;
    struct Case {
        const char *what;
        std::function<void(Bytes &index, Bytes &data)> damage;
        const char *text;
    };
    const Case cases[] = {
        {"index shorter than the header", [](Bytes &i, Bytes &) { i.resize(25); }, "shorter than"},
        {"magic", [](Bytes &i, Bytes &) { i[1] = 0xFE; }, "not a book index file"},
        {"key size", [](Bytes &i, Bytes &) { i[5] = 8; }, "key size 8"},
        {"varying record size", [](Bytes &i, Bytes &) { put_u32_at(i, 6, 0); }, "varying size"},
        {"record size", [](Bytes &i, Bytes &) { put_u32_at(i, 6, 16); }, "record size 16"},
        {"page size", [](Bytes &i, Bytes &) { put_u32_at(i, 14, 184); }, "page size 184"},
        {"root off a page boundary", [](Bytes &i, Bytes &) { put_u32_at(i, 18, 27); }, "root 27"},
        {"root in the header", [](Bytes &i, Bytes &) { put_u32_at(i, 18, 0); }, "root 0"},
        {"root at next free", [](Bytes &i, Bytes &) { put_u32_at(i, 18, 26 + P); }, "root"},
        {"next free past the end", [](Bytes &i, Bytes &) { put_u32_at(i, 22, 26 + 2 * P); },
         "next free"},
        {"next free off a boundary", [](Bytes &i, Bytes &) { put_u32_at(i, 22, 3000); },
         "next free"},
        {"index cut inside the root", [](Bytes &i, Bytes &) { i.resize(3000); }, "next free"},
        {"record file too short", [](Bytes &, Bytes &d) { d.resize(3); }, "shorter than 4"},
        {"data_free off a record", [](Bytes &, Bytes &d) { put_u32_at(d, 0, 5); }, "data_free 5"},
        {"data_free past the end", [](Bytes &, Bytes &d) { put_u32_at(d, 0, 16); }, "data_free 16"},
        {"root with too many keys", [](Bytes &i, Bytes &) { put_u32_at(i, 26 + 4, 186); },
         "holds 186 keys"},
        {"root leaf flag", [](Bytes &i, Bytes &) { i[26 + 8] = 2; }, "leaf flag 2"},
        {"root pointing at a missing record", [](Bytes &i, Bytes &) { put_u32_at(i, 26 + 4, 1); },
         "no record"},
    };
    std::string base = scratch_book("header");
    create_empty_book(base);
    const Bytes good_index = read_file(index_path(base)), good_data = read_file(data_path(base));
    for (const Case &c : cases) {
        Bytes index = good_index, data = good_data;
        c.damage(index, data);
        write_file(index_path(base), index);
        write_file(data_path(base), data);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        DbHandle *dbh = book_open(base.c_str(), BookPlayCacheSets, BookLockExclusive);
        std::string printed = testing::internal::GetCapturedStdout();
        printed += testing::internal::GetCapturedStderr();
        EXPECT_EQ(dbh, nullptr) << c.what;
        if (dbh != nullptr) book_close(dbh);
        EXPECT_EQ(BookStatus, BookDamaged) << c.what;
        std::string text = BookStatusText;
        EXPECT_NE(text.find(c.text), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(text.find(base), std::string::npos) << c.what << ": " << text;
        EXPECT_EQ(printed, "") << c.what;
        EXPECT_EQ(read_file(index_path(base)), index) << c.what;
        EXPECT_EQ(read_file(data_path(base)), data) << c.what;
    }
    // The reserved fields carry nothing.
    Bytes index = good_index;
    index[4] = 0x77;
    put_u32_at(index, 10, 0xDEADBEEF);
    write_file(index_path(base), index);
    write_file(data_path(base), good_data);
    DbHandle *dbh = book_open(base.c_str(), BookPlayCacheSets, BookLockShared);
    EXPECT_NE(dbh, nullptr) << BookStatusText;
    book_close(dbh);
}

// Readers share a book; a writer has it alone. A reader's failed request for
// the book alone keeps its shared lock.
TEST(BookFiles, LocksBetweenHandles) {
    std::string base = scratch_book("locks");
    create_empty_book(base);
    const char *b = base.c_str();
    DbHandle *writer = book_open(b, 1, BookLockExclusive);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(book_open(b, 1, BookLockShared), nullptr);
    EXPECT_EQ(BookStatus, BookInUse);
    EXPECT_NE(std::string(BookStatusText).find("in use"), std::string::npos);
    EXPECT_EQ(book_open(b, 1, BookLockExclusive), nullptr);
    EXPECT_EQ(BookStatus, BookInUse);
    book_close(writer);

    DbHandle *reader1 = book_open(b, 1, BookLockShared);
    DbHandle *reader2 = book_open(b, 1, BookLockShared);
    ASSERT_NE(reader1, nullptr);
    ASSERT_NE(reader2, nullptr);
    EXPECT_EQ(book_open(b, 1, BookLockExclusive), nullptr);
    EXPECT_EQ(BookStatus, BookInUse);
    // A reader cannot change the book.
    BookKey key = ordered_key(5);
    BookRecord record = record_of(5);
    EXPECT_EQ(btree_add_or_merge(reader1, &key, &record, 12, nullptr), -1);
    EXPECT_EQ(BookStatus, BookFailed);
    EXPECT_EQ(btree_delete(reader1, &key), -2);
    // The upgrade fails while the other reader holds the book, and the
    // reader still keeps writers out.
    EXPECT_EQ(book_set_lock(reader1, BookLockExclusive), -1);
    EXPECT_EQ(BookStatus, BookInUse);
    book_close(reader2);
    EXPECT_EQ(book_open(b, 1, BookLockExclusive), nullptr);
    EXPECT_EQ(book_set_lock(reader1, BookLockExclusive), 0);
    EXPECT_EQ(btree_add_or_merge(reader1, &key, &record, 12, nullptr), 1);
    // Back to shared commits the change first.
    EXPECT_EQ(book_set_lock(reader1, BookLockShared), 0);
    DbHandle *other = book_open(b, 1, BookLockShared);
    ASSERT_NE(other, nullptr);
    BtreePage *page = btree_alloc_page(other);
    EXPECT_EQ(btree_search(other, &key, page), 0);
    btree_free_page(page);
    book_close(other);
    book_close(reader1);
}

// Pages of one set share the four ways; the way arrays are in one recency
// order for all sets, so a load in another set changes which slot of this
// set is evicted next.
TEST(BookFiles, PageCacheWaysAcrossSets) {
    std::string base = scratch_book("cache");
    create_empty_book(base);
    DbHandle *dbh = book_open(base.c_str(), 256, BookLockExclusive);
    ASSERT_NE(dbh, nullptr);
    // Pages that no tree links to are enough for the cache: 5 pages of set 0
    // and one of set 1.
    BtreePage *page = btree_alloc_page(dbh);
    for (int j = 1; j <= 4 * 256; j++) {
        std::memset(page, 0, sizeof *page);
        page->leaf = 1;
        ASSERT_EQ(btree_store_page(dbh, page), 0);
        ASSERT_EQ(page->offset, 26 + j * P);
    }
    ASSERT_EQ(book_close(dbh), 0);
    dbh = book_open(base.c_str(), 256, BookLockExclusive);
    ASSERT_NE(dbh, nullptr);
    auto set0 = [](int k) { return 26 + k * 256 * P; };
    auto cached = [&](uint32_t offset) {
        uint32_t set = (offset / P) & 255;
        for (int w = 0; w < 4; w++)
            if (dbh->cache[w][set].page->offset == offset) return w;
        return -1;
    };
    // The open read the root (set 0). Three more pages of set 0 fill its ways.
    for (int k = 1; k <= 3; k++)
        ASSERT_EQ(btree_read_page(dbh, page, set0(k)), 0);
    EXPECT_EQ(cached(set0(3)), 0);
    EXPECT_EQ(cached(set0(0)), 3);
    // A load in set 1 moves the root's way array to the front...
    ASSERT_EQ(btree_read_page(dbh, page, 26 + P), 0);
    EXPECT_EQ(cached(set0(0)), 0);
    // ...so a fifth page of set 0 evicts page 1, the least recently moved.
    ASSERT_EQ(btree_read_page(dbh, page, set0(4)), 0);
    EXPECT_GE(cached(set0(0)), 0);
    EXPECT_EQ(cached(set0(1)), -1);
    EXPECT_EQ(cached(set0(4)), 0);
    // A hit moves its way array to the front.
    ASSERT_EQ(btree_read_page(dbh, page, set0(2)), 0);
    EXPECT_EQ(cached(set0(2)), 0);

    // A dirty page is written when it is evicted, before any commit, and
    // the journal then holds its old bytes.
    ASSERT_EQ(btree_read_page(dbh, page, set0(3)), 0);
    page->count = 0;
    page->reserved = 0x01020304;
    ASSERT_EQ(btree_store_page(dbh, page), 0);
    EXPECT_EQ(u32_at(read_file(index_path(base)), set0(3)), 0u);
    for (int k : {0, 1, 2, 4})
        ASSERT_EQ(btree_read_page(dbh, page, set0(k)), 0);
    EXPECT_EQ(cached(set0(3)), -1);
    EXPECT_EQ(u32_at(read_file(index_path(base)), set0(3)), 0x01020304u);
    EXPECT_TRUE(file_exists(journal_path(base).c_str()));
    // Undoing the uncommitted change restores the old page.
    ASSERT_EQ(book_rollback(dbh), 0);
    EXPECT_EQ(u32_at(read_file(index_path(base)), set0(3)), 0u);
    EXPECT_FALSE(file_exists(journal_path(base).c_str()));
    btree_free_page(page);
    book_close(dbh);
}

// The write cache sorts by the offset's bytes in file order, low byte
// first: 256 (00 01 00 00) comes before 255 (FF 00 00 00).
TEST(BookFiles, RecordCacheOrderIsByteOrder) {
    SkipList list;
    ASSERT_EQ(skiplist_create(&list, 4), 0);
    const uint32_t offsets[] = {255, 256, 1, 0x01000000, 0x00010000};
    for (uint32_t o : offsets) {
        uint8_t key[4] = {static_cast<uint8_t>(o), static_cast<uint8_t>(o >> 8),
                          static_cast<uint8_t>(o >> 16), static_cast<uint8_t>(o >> 24)};
        BookRecord r = record_of(o);
        ASSERT_EQ(skiplist_insert(&list, key, &r, 12, nullptr), 0);
    }
    std::vector<uint32_t> order;
    for (SkipNode *n = list.header->forward[0]; n != nullptr; n = n->forward[0])
        order.push_back(n->key[0] | n->key[1] << 8 | n->key[2] << 16 |
                        static_cast<uint32_t>(n->key[3]) << 24);
    EXPECT_EQ(order, (std::vector<uint32_t>{0x01000000, 0x00010000, 256, 1, 255}));
    EXPECT_EQ(list.count, 5);
    // An offset already cached keeps its record unless a callback merges.
    uint8_t key[4] = {0xFF, 0, 0, 0};
    BookRecord other = record_of(99);
    ASSERT_EQ(skiplist_insert(&list, key, &other, 12, nullptr), 0);
    EXPECT_EQ(list.count, 5);
    EXPECT_TRUE(same_record(skiplist_find(&list, key)->data, record_of(255)));
    skiplist_destroy(&list);
}

// A cache of 50000 records is written out before the next one comes in; the
// records land at their offsets in file byte order.
TEST(BookFiles, RecordCacheFlushesWhenFull) {
    std::string base = scratch_book("flush");
    create_empty_book(base);
    DbHandle *dbh = book_open(base.c_str(), 1, BookLockExclusive);
    ASSERT_NE(dbh, nullptr);
    for (uint32_t i = 0; i < 50000; i++) {
        BookRecord r = record_of(i);
        ASSERT_EQ(btree_cache_record(dbh, 4 + 12 * i, &r, 12), 0);
    }
    dbh->data_free = 4 + 12 * 50001;
    EXPECT_EQ(dbh->records.count, 50000);
    EXPECT_EQ(read_file(data_path(base)).size(), 4u);
    BookRecord last = record_of(50000);
    ASSERT_EQ(btree_cache_record(dbh, 4 + 12 * 50000, &last, 12), 0);
    EXPECT_EQ(dbh->records.count, 1);
    std::vector<uint8_t> data = read_file(data_path(base));
    ASSERT_EQ(data.size(), 4u + 12 * 50000);
    for (uint32_t i : {0u, 1u, 255u, 256u, 49999u}) {
        BookRecord r;
        book_decode_record(&data[4 + 12 * i], &r);
        EXPECT_TRUE(same_record(r, record_of(i))) << i;
    }
    // Readers see the cached record before it reaches the file.
    BookRecord r;
    ASSERT_EQ(book_read_record(dbh, 4 + 12 * 50000, &r), 0);
    EXPECT_TRUE(same_record(r, last));
    EXPECT_EQ(book_read_record(dbh, 4 + 12 * 50001, &r), -1);
    EXPECT_EQ(book_read_record(dbh, 5, &r), -1);
    EXPECT_EQ(BookStatus, BookDamaged);
    ASSERT_EQ(book_close(dbh), 0);
    EXPECT_EQ(read_file(data_path(base)).size(), 4u + 12 * 50001);
}

TEST(BookFiles, KeysAndRecordsAreLittleEndian) {
    BookKey key = book_make_key(0x1234, 0x0102030405060708ull);
    const uint8_t want_key[10] = {0x34, 0x12, 8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(key.bytes, want_key, 10), 0);
    BookRecord r = {0x0102, 0x0304, 0x0506, -2, 7, 8, 0x89, 0};
    uint8_t bytes[12];
    book_encode_record(&r, bytes);
    const uint8_t want[12] = {2, 1, 4, 3, 6, 5, 0xFE, 0xFF, 7, 8, 0x89, 0};
    EXPECT_EQ(std::memcmp(bytes, want, 12), 0);
    BookRecord back;
    book_decode_record(bytes, &back);
    EXPECT_TRUE(same_record(back, r));
}

// The book's random choice draws from the generator seeded once at
// start-up: an open, a creation or a record cache drawing levels leaves
// its sequence alone, so a test's fixed seed holds across them.
TEST(BookFiles, OpenLeavesTheGeneratorAlone) {
    std::string base = scratch_book("seed");
    create_empty_book(base);
    seed_random15(12345);
    const int first = random15(), second = random15();
    seed_random15(12345);
    DbHandle *dbh = book_open(base.c_str(), 1, BookLockShared);
    ASSERT_NE(dbh, nullptr);
    EXPECT_EQ(random15(), first);
    book_close(dbh);
    remove_book(base);
    testing::internal::CaptureStdout();
    dbh = create_book_database(base.c_str());
    testing::internal::GetCapturedStdout();
    ASSERT_NE(dbh, nullptr);
    EXPECT_EQ(random15(), second);
    book_close(dbh);
}

// Seeds of starts a moment apart differ, and so do the first numbers drawn
// after them: over 200 seeds taken a few microseconds apart (as by starts
// within one clock second) the first draw takes well over a hundred values.
TEST(BookFiles, ProcessSeedsDiffer) {
    std::set<uint32_t> seeds;
    std::set<int> first_draws;
    for (int i = 0; i < 200; i++) {
        uint32_t seed = process_random_seed();
        seeds.insert(seed);
        seed_random15(seed);
        first_draws.insert(random15());
        usleep(5);
    }
    EXPECT_EQ(seeds.size(), 200u);
    EXPECT_GT(first_draws.size(), 150u);
    // A process started at the same moment differs by its id.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fflush(stdout);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        uint32_t seed = process_random_seed();
        _exit(write(fds[1], &seed, sizeof seed) == sizeof seed ? 0 : 1);
    }
    uint32_t parent = process_random_seed(), child = 0;
    ASSERT_EQ(read(fds[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    waitpid(pid, nullptr, 0);
    close(fds[0]);
    close(fds[1]);
    EXPECT_NE(parent, child);
}

// A book whose files may not be written (permissions, a read-only file
// system, an immutable file) opens for reading, under a shared lock
// whatever the lock asked: reading works and other readers share it, every
// change is refused with a message, and the files stay byte for byte. With
// a journal beside it the book cannot be rolled back and is not opened.
TEST(BookFiles, ReadOnlyBookIsReadNotChanged) {
    for (int error : {EACCES, EROFS, EPERM})
        EXPECT_EQ(file_write_denied(error), 1) << error;
    for (int error : {ENOENT, EISDIR, EIO, EMFILE})
        EXPECT_EQ(file_write_denied(error), 0) << error;

    std::string base = scratch_book("readonly");
    std::string pairs = base + ".pairs";
    DbHandle *dbh = fresh_book(base, 16);
    ASSERT_NE(dbh, nullptr);
    BookModel model;
    ASSERT_TRUE(add_keys(dbh, 0, 400, &model));
    ASSERT_EQ(book_close(dbh), 0);
    write_pairs(pairs, model);
    const std::vector<uint8_t> index = read_file(index_path(base)),
                               data = read_file(data_path(base));
    struct Change {
        const char *what;
        std::function<int(DbHandle *)> run;
        int refused;
    };
    const BookKey key = scattered_key(7), absent = scattered_key(9999);
    const BookRecord record = record_of(1);
    const Change changes[] = {
        {"merge",
         [&](DbHandle *h) { return btree_add_or_merge(h, &key, &record, 12, merge_book_records); },
         -1},
        {"insert",
         [&](DbHandle *h) { return btree_add_or_merge(h, &absent, &record, 12, nullptr); }, -1},
        {"delete", [&](DbHandle *h) { return btree_delete(h, &key); }, -2},
        {"clear", [](DbHandle *h) { return clear_book_marks(h, ClearNags); }, -1},
        {"bulk load",
         [&](DbHandle *h) {
             testing::internal::CaptureStdout();
             int r = btree_bulk_load(h, pairs.c_str());
             testing::internal::GetCapturedStdout();
             return r;
         },
         -1},
        {"the book alone", [](DbHandle *h) { return book_set_lock(h, BookLockExclusive); }, -1},
    };
    {
        WriteDenied denied(base);
        if (!denied.skip.empty()) GTEST_SKIP() << denied.skip;
        for (int lock : {BookLockShared, BookLockExclusive}) {
            SCOPED_TRACE(lock);
            dbh = book_open(base.c_str(), 16, lock);
            ASSERT_NE(dbh, nullptr) << BookStatusText;
            EXPECT_EQ(dbh->read_only, EACCES);
            EXPECT_EQ(dbh->lock_mode, BookLockShared);
            EXPECT_EQ(check_tree(dbh, model), "");
            testing::internal::CaptureStdout();
            EXPECT_EQ(print_book_stats(dbh), 0);
            EXPECT_NE(testing::internal::GetCapturedStdout().find("num_entries:      400"),
                      std::string::npos);
            DbHandle *reader = book_open(base.c_str(), 1, BookLockShared);
            EXPECT_NE(reader, nullptr) << BookStatusText;
            book_close(reader);
            for (const Change &c : changes) {
                EXPECT_EQ(c.run(dbh), c.refused) << c.what;
                EXPECT_EQ(BookStatus, BookFailed) << c.what;
                EXPECT_NE(std::string(BookStatusText).find("read-only"), std::string::npos)
                    << c.what << ": " << BookStatusText;
            }
            EXPECT_EQ(check_tree(dbh, model), "");
            EXPECT_EQ(book_close(dbh), 0) << BookStatusText;
        }
    }
    EXPECT_EQ(read_file(index_path(base)), index);
    EXPECT_EQ(read_file(data_path(base)), data);
    EXPECT_FALSE(file_exists(journal_path(base).c_str()));

    // A journal of an interrupted change beside it.
    const std::vector<uint8_t> journal(100, 0x5A);
    write_file(journal_path(base), journal);
    {
        WriteDenied denied(base);
        for (int lock : {BookLockShared, BookLockExclusive}) {
            EXPECT_EQ(book_open(base.c_str(), 16, lock), nullptr);
            EXPECT_EQ(BookStatus, BookDamaged);
            std::string text = BookStatusText;
            EXPECT_NE(text.find(journal_path(base)), std::string::npos) << text;
            EXPECT_NE(text.find("read-only"), std::string::npos) << text;
        }
    }
    EXPECT_EQ(read_file(index_path(base)), index);
    EXPECT_EQ(read_file(data_path(base)), data);
    EXPECT_EQ(read_file(journal_path(base)), journal);
    std::remove(pairs.c_str());
}
