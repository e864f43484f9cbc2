// What book administration does to a whole book or one of its records: the
// record of a move, the page walk of "stats" and the record-file walk of
// "clear".
#include <cstring>

#include "book/book.h"
#include "platform/platform.h"

// Records read at a time by the walk of "clear".
constexpr uint32_t ClearBlockRecords = 1024;

static int clear_mark(BookRecord *r, int mark);

int book_read_move_record(DbHandle *dbh, BookRecord *record) {
    std::memset(record, 0, sizeof *record);
    BookKey key = book_move_key();
    BtreePage page;
    int index = btree_search(dbh, &key, &page);
    if (index == BtreeAbsent) return 0;
    if (index < 0) return -1;
    return book_read_record(dbh, page.data_offsets[index], record) == 0 ? 1 : -1;
}

int count_pages_recursive(DbHandle *dbh, const BtreePage *page, int depth, int *num_entries,
                          int *num_pages) {
    *num_pages += 1;
    *num_entries += static_cast<int>(page->count);
    if (page->leaf) return 0;
    // A sound tree is never this deep: a deeper walk follows a loop.
    if (depth >= BtreeMaxDepth) {
        book_set_status(BookDamaged, "%s: the tree is deeper than %d pages", dbh->index_name,
                        BtreeMaxDepth);
        return -1;
    }
    BtreePage *child = btree_alloc_page(dbh);
    if (child == nullptr) {
        book_set_status(BookFailed, "%s: out of memory", dbh->index_name);
        return -1;
    }
    int result = 0;
    for (uint32_t i = 0; i <= page->count && result == 0; i++) {
        if (btree_read_page(dbh, child, page->children[i]) != 0 ||
            count_pages_recursive(dbh, child, depth + 1, num_entries, num_pages) != 0)
            result = -1;
    }
    btree_free_page(child);
    return result;
}

int print_book_stats(DbHandle *dbh) {
    int num_entries = 0, num_pages = 0;
    BtreePage *root = btree_alloc_page(dbh);
    if (root == nullptr) {
        book_set_status(BookFailed, "%s: out of memory", dbh->index_name);
        return -1;
    }
    int result = btree_read_page(dbh, root, dbh->fheader.root) == 0
                     ? count_pages_recursive(dbh, root, 1, &num_entries, &num_pages)
                     : -1;
    btree_free_page(root);
    if (result != 0) return -1;
    printf("\n\t*** DB stats ***\n");
    printf("\tnum_entries: %8d\n", num_entries);
    printf("\tnum_pages:   %8d\n", num_pages);
    printf("\tfill ratio:  %8.2f %%\n\n",
           num_entries * 100.0 / num_pages * (1.0 / dbh->fheader.page_size));
    fflush(stdout);
    return 0;
}

// Takes the mark of "clear" away from a record; 1 when it was set.
static int clear_mark(BookRecord *r, int mark) {
    switch (mark) {
    case ClearNags:
        if ((r->flags & BookNagMask) == 0) return 0;
        r->flags &= static_cast<uint8_t>(~BookNagMask);
        return 1;
    case ClearAnalysis:
        if (r->acd == 0) return 0;
        r->acd = 0;
        r->ce = 0;
        return 1;
    case ClearLearning:
        if ((r->flags & BookLearnedLoss) == 0) return 0;
        r->flags &= static_cast<uint8_t>(~BookLearnedLoss);
        return 1;
    default:
        return 0;
    }
}

// Every record counts, also those no key points to any more. The changed
// ones go through the record cache, so the walk itself writes nothing that
// the next commit does not cover.
int clear_book_marks(DbHandle *dbh, int mark) {
    book_clear_status();
    if (book_check_writable(dbh) != 0 || flush_record_cache(dbh) != 0) return -1;
    static uint8_t block[ClearBlockRecords * BookRecordSize];
    uint32_t offset = BookFirstRecord;
    while (offset + BookRecordSize <= dbh->data_free) {
        uint32_t want = (dbh->data_free - offset) / BookRecordSize;
        if (want > ClearBlockRecords) want = ClearBlockRecords;
        int64_t got = file_read_at(dbh->data_file, block, want * BookRecordSize, offset);
        if (got < 0) {
            book_set_io_status("cannot read", dbh->data_name);
            return -1;
        }
        uint32_t n = static_cast<uint32_t>(got) / BookRecordSize;
        for (uint32_t i = 0; i < n; i++) {
            BookRecord r;
            book_decode_record(block + i * BookRecordSize, &r);
            if (clear_mark(&r, mark) &&
                btree_cache_record(dbh, offset + i * BookRecordSize, &r, BookRecordSize) != 0)
                return -1;
        }
        // The record file ends before data_free: nothing more to walk.
        if (n < want) break;
        offset += n * BookRecordSize;
    }
    return 0;
}
