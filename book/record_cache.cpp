// The record write cache: records written since the last flush, kept in a
// skip list keyed by their record-file offset as its 4 bytes in file order
// (so they are written in byte order of those bytes, not numeric order).
// Every reader of a record looks here before the record file.
#include <cstring>

#include "book/book_db.h"
#include "platform/platform.h"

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

// The committed blocks under the records are saved first and synced once,
// then every record is written; the cache is emptied only when all were.
int flush_record_cache(DbHandle *dbh) {
    SkipList *list = &dbh->records;
    if (list->count == 0) return 0;
    for (SkipNode *n = list->header->forward[0]; n != nullptr; n = n->forward[0]) {
        if (journal_save(dbh, BookDataFile, get_u32(n->key), BookRecordSize) != 0) return -1;
    }
    if (journal_sync(dbh) != 0) return -1;
    uint8_t bytes[BookRecordSize];
    for (SkipNode *n = list->header->forward[0]; n != nullptr; n = n->forward[0]) {
        book_encode_record(&n->data, bytes);
        if (book_write_at(dbh, BookDataFile, bytes, BookRecordSize, get_u32(n->key)) != 0)
            return -1;
    }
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
