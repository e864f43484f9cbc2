// Internals that the files of the book storage share: the checks of offsets, the
// journal's gate for every write, and the cache helpers that opening,
// committing and rolling back use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "storage/storage.h"

// Which of the book's two files a write goes to.
constexpr int BookIndexFile = 0;
constexpr int BookDataFile = 1;

// Record-file bytes saved in the journal at a time.
constexpr uint32_t JournalBlock = 4096;

// 1 when offset names a page slot of the index file below next_free.
int book_page_offset_valid(const DbHandle *dbh, uint32_t offset);
// 1 when offset names a whole record below data_free.
int book_record_offset_valid(const DbHandle *dbh, uint32_t offset);
// The record cache's key of a record offset: its 4 bytes in file order.
void record_offset_key(uint32_t offset, uint8_t *key);
// Reads the record at offset from the record file, for a caller that has
// just missed it in the record cache. 0, or -1 (BookStatus).
int read_stored_record(DbHandle *dbh, uint32_t offset, BookRecord *record);

// An operation that failed after it began changing the book undoes every
// change since the last commit, so the tree is never left half-changed; the
// failure's status is kept and the undoing is added to its text.
void book_abandon_changes(DbHandle *dbh);

// Serialises the index file's header to its BookHeaderSize bytes.
void book_encode_header(const FileHeader *h, uint8_t *bytes);
// 1 when a page is sound on its own: within the bounds of a page, its
// records records of the file, its keys in ascending order and, for an
// inner page, its children pages of the file. For the asserts of the pages
// the bulk load builds.
int btree_page_sound(const DbHandle *dbh, const BtreePage *page);
// Serialises a page to its BtreePageBytes bytes in the index file; unused
// slots are zero, so the same tree always gives the same bytes.
void encode_page(const BtreePage *page, uint8_t *bytes);

// Page cache: drops every page without writing it; writes every dirty
// page; releases the cache.
void page_cache_forget(DbHandle *dbh);
int page_cache_write_dirty(DbHandle *dbh);
void page_cache_release(DbHandle *dbh);

// Journal (journal.cpp).
// Rolls back an interrupted change of the open files from the journal
// journal_name and removes it; 0 also when there is none; -1 (BookStatus)
// when the files could not be restored.
int journal_recover(int index_fd, int data_fd, const char *journal_name, const char *index_name,
                    const char *data_name);
// Sets up the journal state of a freshly opened handle: no journal, the
// files' present lengths as the committed ones. 0, or -1 on memory.
int journal_init(DbHandle *dbh);
void journal_release(DbHandle *dbh);
// Saves the bytes of [offset, offset + length) of file that existed at the
// last commit and are not saved yet, block by block, creating the journal
// when there is none. Nothing is on stable storage until journal_sync.
int journal_save(DbHandle *dbh, int file, uint64_t offset, uint64_t length);
// Notes the header and data_free a commit is about to write, so that the
// journal recognises the files also after they were written.
int journal_note_commit(DbHandle *dbh, const uint8_t *header, uint32_t data_free);
// Puts everything saved so far on stable storage.
int journal_sync(DbHandle *dbh);
// After the commit's last sync: removes the journal, which makes the
// commit, then cuts both files to the committed tree and records; the
// files' lengths become the committed ones. 0; -1 (BookStatus) with the
// journal still there, the commit not made; or JournalRemovedUnsynced
// (BookStatus): the commit is made, but its journal's removal could not
// be synced.
constexpr int JournalRemovedUnsynced = 1;
int journal_finish(DbHandle *dbh);
// Rolls an open handle's files back to the last commit and removes the
// journal; 0 also when no journal exists.
int journal_roll_back(DbHandle *dbh);
// The one way bytes reach a book file: the committed bytes it overwrites
// are saved and synced first. 0, or -1 (BookStatus).
int book_write_at(DbHandle *dbh, int file, const void *bytes, size_t length, uint64_t offset);
