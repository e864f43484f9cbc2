// Damaged books: files cut short, bytes flipped in the header and in pages,
// child offsets into the header, past the end or back up the tree. Every
// one is refused or fails its operations with a message naming the file;
// nothing crashes, hangs or reads out of bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "book/book.h"
#include "tests/unit/book_support.h"

namespace {

constexpr uint32_t P = BtreePageBytes;
using Bytes = std::vector<uint8_t>;

uint32_t u32_at(const Bytes &b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void put_u32_at(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A sound book of n bulk-loaded keys, kept as the bytes of its two files.
struct SoundBook {
    std::string base;
    BookModel model;
    Bytes index, data;
};

void make_sound_book(SoundBook *book, const char *name, uint64_t n) {
    book->base = scratch_book(name);
    book->model.clear();
    for (uint64_t i = 0; i < n; i++)
        book->model[key_bytes(scattered_key(i))] = record_of(i);
    std::string pairs = book->base + ".pairs";
    write_pairs(pairs, book->model);
    DbHandle *dbh = fresh_book(book->base, 16);
    ASSERT_NE(dbh, nullptr);
    testing::internal::CaptureStdout();
    ASSERT_EQ(btree_bulk_load(dbh, pairs.c_str()), 0);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(book_close(dbh), 0);
    std::remove(pairs.c_str());
    book->index = read_file(index_path(book->base));
    book->data = read_file(data_path(book->base));
}

// What using a damaged book showed.
struct Use {
    bool refused = false; // the open failed
    bool failed = false;  // an operation failed
    std::string message;  // the first failure's text
};

// A failure must be a damaged book (or a failure that follows from one)
// with a message naming one of the book's files.
void note_failure(Use *use, const std::string &base) {
    EXPECT_TRUE(BookStatus == BookDamaged || BookStatus == BookFailed) << BookStatus;
    std::string text = BookStatusText;
    EXPECT_NE(text.find(base), std::string::npos) << text;
    if (use->message.empty()) use->message = text;
}

// Writes the damaged files, then opens the book and uses it every way:
// searches for every key and some absent ones, a walk of the whole tree,
// additions and deletions, and a close.
Use use_damaged(const SoundBook &book, const Bytes &index, const Bytes &data) {
    Use use;
    write_file(index_path(book.base), index);
    write_file(data_path(book.base), data);
    DbHandle *dbh = book_open(book.base.c_str(), 1, BookLockExclusive);
    if (dbh == nullptr) {
        use.refused = true;
        note_failure(&use, book.base);
        return use;
    }
    BtreePage *page = btree_alloc_page(dbh);
    uint64_t i = 0;
    for (const auto &entry : book.model) {
        BookKey key = key_of(entry.first);
        if (btree_search(dbh, &key, page) == BtreeFailed) {
            use.failed = true;
            note_failure(&use, book.base);
        }
        if (++i % 4 == 0) {
            BookKey absent = scattered_key(1000000 + i);
            if (btree_search(dbh, &absent, page) == BtreeFailed) {
                use.failed = true;
                note_failure(&use, book.base);
            }
        }
    }
    btree_free_page(page);
    BookModel seen;
    if (!read_whole_tree(dbh, &seen)) use.failed = true;
    for (uint64_t k = 0; k < 60; k++) {
        BookKey added = scattered_key(2000000 + k);
        BookRecord record = record_of(k);
        if (btree_add_or_merge(dbh, &added, &record, 12, merge_book_records) < 0) {
            use.failed = true;
            note_failure(&use, book.base);
        }
        BookKey gone = scattered_key(k * 37);
        if (btree_delete(dbh, &gone) == -2) {
            use.failed = true;
            note_failure(&use, book.base);
        }
    }
    book_close(dbh);
    return use;
}

} // namespace

// Cut files are refused at open: next free page or data_free lies past the
// end.
TEST(BookDamage, CutFiles) {
    SoundBook book;
    make_sound_book(&book, "cut", 3000);
    std::mt19937 rng(11);
    for (int trial = 0; trial < 30; trial++) {
        Bytes index = book.index, data = book.data;
        bool cut_index = trial % 2 == 0;
        if (cut_index)
            index.resize(rng() % index.size());
        else
            data.resize(rng() % data.size());
        Use use = use_damaged(book, index, data);
        EXPECT_TRUE(use.refused) << (cut_index ? "index" : "data") << " cut, trial " << trial;
        EXPECT_EQ(BookStatus, BookDamaged);
    }
}

// A flipped header byte is refused, or (the reserved bytes, a root or next
// free page that is still a page) leaves a book that fails cleanly.
TEST(BookDamage, FlippedHeaderBytes) {
    SoundBook book;
    make_sound_book(&book, "header", 3000);
    std::mt19937 rng(12);
    for (int at = 0; at < BookHeaderSize; at++) {
        for (int trial = 0; trial < 3; trial++) {
            Bytes index = book.index;
            index[at] ^= static_cast<uint8_t>(1 + rng() % 255);
            use_damaged(book, index, book.data);
        }
    }
    // A root moved to another page of the tree: a sound-looking book that
    // is missing keys; nothing may break.
    Bytes index = book.index;
    put_u32_at(index, 18, 26 + P);
    use_damaged(book, index, book.data);
}

// Random bytes flipped anywhere in the pages.
TEST(BookDamage, FlippedPageBytes) {
    SoundBook book;
    make_sound_book(&book, "pages", 3000);
    std::mt19937 rng(13);
    for (int trial = 0; trial < 150; trial++) {
        Bytes index = book.index;
        int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; f++) {
            size_t at = BookHeaderSize + rng() % (index.size() - BookHeaderSize);
            index[at] ^= static_cast<uint8_t>(1 << (rng() % 8));
        }
        use_damaged(book, index, book.data);
        if (HasFatalFailure()) return;
    }
}

// Targeted damage of a tree of height 3, each found and named.
TEST(BookDamage, BadOffsetsAndCounts) {
    SoundBook book;
    make_sound_book(&book, "offsets", 34596);
    const uint32_t root = u32_at(book.index, 18), next_free = u32_at(book.index, 22);
    ASSERT_EQ(book.index[root + 8], 0);
    const uint32_t inner = u32_at(book.index, root + 1859); // first child of the root
    ASSERT_EQ(book.index[inner + 8], 0);
    const uint32_t leaf = u32_at(book.index, inner + 1859);
    ASSERT_EQ(book.index[leaf + 8], 1);
    struct Case {
        const char *what;
        std::function<void(Bytes &index, Bytes &data)> damage;
        const char *text;
    };
    const Case cases[] = {
        {"a child in the header", [&](Bytes &i, Bytes &) { put_u32_at(i, inner + 1859, 10); },
         "no page"},
        {"a child of 0", [&](Bytes &i, Bytes &) { put_u32_at(i, inner + 1859 + 4, 0); }, "no page"},
        {"a child past the end", [&](Bytes &i, Bytes &) { put_u32_at(i, inner + 1859, next_free); },
         "no page"},
        {"a child far past the end",
         [&](Bytes &i, Bytes &) { put_u32_at(i, root + 1859, 0xFFFFFFF0u); }, "no page"},
        {"a child off a page boundary",
         [&](Bytes &i, Bytes &) { put_u32_at(i, inner + 1859, leaf + 1); }, "no page"},
        {"a child back up the tree", [&](Bytes &i, Bytes &) { put_u32_at(i, inner + 1859, root); },
         "deeper than"},
        {"a child that is its own page",
         [&](Bytes &i, Bytes &) { put_u32_at(i, inner + 1859 + 8, inner); }, "deeper than"},
        {"too many keys", [&](Bytes &i, Bytes &) { put_u32_at(i, leaf + 4, 300); }, "holds 300"},
        {"a leaf flag of 7", [&](Bytes &i, Bytes &) { i[inner + 8] = 7; }, "leaf flag 7"},
        {"keys out of order",
         [&](Bytes &i, Bytes &) {
             std::swap_ranges(i.begin() + leaf + 9, i.begin() + leaf + 19, i.begin() + leaf + 19);
         },
         "out of order"},
        {"a record past data_free",
         [&](Bytes &i, Bytes &d) { put_u32_at(i, leaf + 2603, u32_at(d, 0)); }, "no record"},
        {"a record off its boundary", [&](Bytes &i, Bytes &) { put_u32_at(i, leaf + 2603, 9); },
         "no record"},
        {"data_free cut below the records",
         [&](Bytes &, Bytes &d) { put_u32_at(d, 0, u32_at(d, 0) - 12 * 5000); }, "no record"},
    };
    for (const Case &c : cases) {
        Bytes index = book.index, data = book.data;
        c.damage(index, data);
        Use use = use_damaged(book, index, data);
        EXPECT_TRUE(use.refused || use.failed) << c.what;
        EXPECT_NE(use.message.find(c.text), std::string::npos) << c.what << ": " << use.message;
        if (HasFatalFailure()) return;
    }
}
