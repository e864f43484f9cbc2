// The record write cache: records written since the last flush, kept in a
// skip list keyed by their record-file offset as its 4 bytes in file order
// (so they are written in byte order of those bytes, not numeric order).
// Every reader of a record looks here before the record file. A flush
// journals the committed blocks under every cached record first, syncs the
// journal once and only then writes; the cache is emptied only when every
// record was written, so a failed flush loses nothing the cache held.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "storage/storage_internal.h"

// Bytes that one write of a flush covers at most, and the most bytes
// between two cached records that it passes over instead of ending.
constexpr uint32_t FlushSpanBytes = 64 * 1024;
constexpr uint32_t FlushMaxGap = 4096;

// A cached record and its offset, for the flush's order.
struct CachedRecord {
    uint32_t offset;
    const SkipNode *node;
};

static int write_each_record(DbHandle *dbh);
static int write_record_spans(DbHandle *dbh);

void record_offset_key(uint32_t offset, uint8_t *key) {
    put_u32(key, offset);
}

int btree_cache_record(DbHandle *dbh, uint32_t offset, const BookRecord *record, int length) {
    if (dbh->records.count >= BookRecordCacheLimit && flush_record_cache(dbh) != 0) return -1;
    uint8_t key[4];
    record_offset_key(offset, key);
    if (skiplist_insert(&dbh->records, key, record, length, nullptr) != 0) {
        book_set_status(BookFailed, "%s: out of memory", dbh->index_name);
        return -1;
    }
    dbh->changed = 1;
    return 0;
}

// Writes the cached records one by one, in list order.
static int write_each_record(DbHandle *dbh) {
    uint8_t bytes[BookRecordSize];
    for (SkipNode *n = dbh->records.header->forward[0]; n != nullptr; n = n->forward[0]) {
        book_encode_record(&n->data, bytes);
        if (book_write_at(dbh, BookDataFile, bytes, BookRecordSize, get_u32(n->key)) != 0)
            return -1;
    }
    return 0;
}

// Writes the cached records in the order of their offsets, in spans that
// take every cached record near the last: the file bytes between two of
// them are read and written back as they are. A flush then costs a few
// dozen writes instead of one a record, also when the records lie apart
// (an import passing through a book touches records all over its file).
// Without memory for the order they are written one by one.
static int write_record_spans(DbHandle *dbh) {
    const uint32_t count = static_cast<uint32_t>(dbh->records.count);
    CachedRecord *order = static_cast<CachedRecord *>(std::malloc(count * sizeof(CachedRecord)));
    if (order == nullptr) return write_each_record(dbh);
    uint32_t n = 0;
    for (const SkipNode *node = dbh->records.header->forward[0]; node != nullptr;
         node = node->forward[0])
        order[n++] = CachedRecord{get_u32(node->key), node};
    std::sort(order, order + n,
              [](const CachedRecord &a, const CachedRecord &b) { return a.offset < b.offset; });
    // Only bytes the file holds are read back; records past its end are all
    // in the cache.
    const int64_t size = file_size(dbh->data_file);
    const uint64_t file_end = size > 0 ? static_cast<uint64_t>(size) : 0;
    static uint8_t span[FlushSpanBytes];
    int result = 0;
    for (uint32_t i = 0; i < n && result == 0;) {
        // 1. The records of the span.
        const uint32_t start = order[i].offset;
        uint32_t end = start + BookRecordSize, j = i + 1;
        for (; j < n; j++) {
            const uint32_t next = order[j].offset;
            if (next + BookRecordSize - start > FlushSpanBytes) break;
            if (next > end && (next - end > FlushMaxGap || next > file_end)) break;
            end = next + BookRecordSize;
        }
        // 2. The bytes between them as the file holds them, then the records.
        const uint32_t length = end - start;
        if (length > (j - i) * BookRecordSize &&
            file_read_at(dbh->data_file, span, length, start) < 0) {
            book_set_io_status("cannot read", dbh->data_name);
            result = -1;
            break;
        }
        for (uint32_t k = i; k < j; k++)
            book_encode_record(&order[k].node->data, span + (order[k].offset - start));
        result = book_write_at(dbh, BookDataFile, span, length, start);
        i = j;
    }
    std::free(order);
    return result;
}

// The committed blocks under the records are saved first and synced once,
// then every record is written; the cache is emptied only when all were.
int flush_record_cache(DbHandle *dbh) {
    SkipList *list = &dbh->records;
    if (list->count == 0) return 0;
    for (SkipNode *n = list->header->forward[0]; n != nullptr; n = n->forward[0]) {
        if (journal_save(dbh, BookDataFile, get_u32(n->key), BookRecordSize) != 0) return -1;
    }
    if (journal_sync(dbh) != 0 || write_record_spans(dbh) != 0) return -1;
    skiplist_clear(list);
    return 0;
}

int book_read_record(DbHandle *dbh, uint32_t offset, BookRecord *record) {
    if (!book_record_offset_valid(dbh, offset)) {
        book_set_status(BookDamaged, "%s: %u is no record of the file", dbh->data_name, offset);
        return -1;
    }
    uint8_t key[4];
    record_offset_key(offset, key);
    const SkipNode *cached = skiplist_find(&dbh->records, key);
    if (cached != nullptr) {
        *record = cached->data;
        return 0;
    }
    return read_stored_record(dbh, offset, record);
}

int read_stored_record(DbHandle *dbh, uint32_t offset, BookRecord *record) {
    if (!book_record_offset_valid(dbh, offset)) {
        book_set_status(BookDamaged, "%s: %u is no record of the file", dbh->data_name, offset);
        return -1;
    }
    uint8_t bytes[BookRecordSize];
    int64_t got = file_read_at(dbh->data_file, bytes, BookRecordSize, offset);
    if (got != BookRecordSize) {
        if (got < 0)
            book_set_io_status("cannot read", dbh->data_name);
        else
            book_set_status(BookDamaged, "%s: record at %u is cut short", dbh->data_name, offset);
        return -1;
    }
    book_decode_record(bytes, record);
    return 0;
}
