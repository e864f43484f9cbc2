// Book storage: a B-tree of 10-byte keys and 12-byte records in two files,
// with its page cache, record write cache, rollback journal, bulk load and
// the external sort that feeds the bulk load. It knows nothing of chess:
// what a key stands for and how two records of one key are folded together
// are the caller's, handed in as a RecordCallback (and a KeepPredicate for
// the sort's last pass).
//
// A book is two files: "<name>.ind" holds a 26-byte header and the
// B-tree's pages, "<name>.bin" the 12-byte records the pages point to.
// Every value on disk is little-endian and written field by field.
//
// The rules that keep a book whole, whatever moment a crash or a power cut
// picks:
//
// 1. The last commit is the book. Between two commits, changes live in the
//    page cache (dirty pages) and the record write cache, and reach the
//    files when a dirty page is evicted, when the record cache is flushed
//    and at a commit.
// 2. No byte that the last commit holds is overwritten before its old value
//    is in the rollback journal "<name>.jnl" and the journal, its directory
//    entry included, is on stable storage. Bytes past the committed length
//    of a file (new pages, new records) are not journaled: a rollback cuts
//    the files back to their committed lengths.
// 3. A commit journals every committed byte it is about to overwrite and
//    the header and data_free it is about to write, syncs the journal
//    once, writes the dirty pages and records, syncs both files, writes the
//    header and data_free, syncs both files again and then removes the
//    journal. That removal, with its directory sync, is the commit: before
//    it, a reopen rolls the files back to the last commit; after it, the
//    files are the new commit.
// 4. The journal is removed only when both files hold a whole commit: at
//    the end of a commit, or after a rollback (at an open, or of an open
//    handle) has restored the old bytes, cut both files to their old
//    lengths and synced them. A journal found at open is rolled back
//    before the book is read; one that belongs to neither state of the
//    files it sits beside is refused and changes nothing.
// 5. What is read from a file is checked before it is used (the header,
//    data_free, every page, the place of every record): a damaged file is
//    refused with BookDamaged and a message, never trusted. Pages in memory
//    are the engine's own and are asserted in debug builds.
//
// A handle passes through these states (DbHandle below):
//   closed       no handle: book_open or create_book_database makes one;
//   read-only    a shared lock, or files that may not be written
//                (read_only): reads only, every change is refused;
//   unchanged    the book alone (exclusive lock), changed 0: the caches hold
//                clean pages only, no journal exists, the files are the
//                last commit;
//   changed      changed 1: dirty pages, cached records or bytes already
//                written to the files (with the synced journal that holds
//                their old values); reads see the changes;
//   committing   inside book_commit: the journal grows and is synced, the
//                files are written; success leaves the handle unchanged at
//                the new commit, a failure rolls back to the last one;
//   failed       failed 1: a change could be neither finished nor undone;
//                every operation is refused, book_close tries the rollback
//                once more and the next open does it otherwise.
// A tree operation that fails after it began changing the tree rolls back
// to the last commit at once (changed to unchanged, or failed), so no tree
// is ever left half-changed; book_set_lock to shared commits first;
// book_close commits a changed handle, or rolls back a failed one, and
// closes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int BookKeySize = 10;                            // bytes of a BookKey
constexpr int BookRecordSize = 12;                         // bytes of a BookRecord on disk
constexpr int BookPairSize = BookKeySize + BookRecordSize; // a key and its record
constexpr uint32_t BookMagic = 0xFF00FF00u;
constexpr int BookHeaderSize = 26;              // bytes of the index file's header
constexpr int BtreePageSize = 185;              // keys per page
constexpr int BtreeMinFill = BtreePageSize / 2; // least keys of a page other than the root
// Bytes of a page in the index file: count, leaf flag, keys, children, record offsets.
constexpr int BtreePageBytes = 13 + BtreePageSize * (BookKeySize + 8);
constexpr uint32_t BookFirstPage = BookHeaderSize; // the root of a new book
constexpr uint32_t BookFirstRecord = 4;            // after data_free
constexpr int BookRecordCacheLimit = 50000;        // cached records before a flush
constexpr int BookAdminCacheSets = 1024;           // page-cache sets of a writer, and of a new book
constexpr int BookCacheWays = 4;
// No sound tree is this deep (a 4 GB index file holds height 6 at most), so
// a descent that goes further follows a loop of a damaged file.
constexpr int BtreeMaxDepth = 12;
constexpr int BookNameMax = 251; // longest base name

// Lock kinds of book_open and book_set_lock: readers share a book, a writer
// needs it alone.
constexpr int BookLockShared = 1;
constexpr int BookLockExclusive = 2;

// BookStatus values: why the last book call failed.
constexpr int BookOk = 0;
constexpr int BookMissing = 1; // neither book file exists
constexpr int BookDamaged = 2; // the files are no sound book (BookStatusText says what)
constexpr int BookInUse = 3;   // another process holds the lock needed
constexpr int BookFailed = 4;  // memory, an I/O error, a read-only handle, a bad argument

// Results of btree_search beside an index.
constexpr int BtreeAbsent = -1;
constexpr int BtreeFailed = -2;

// A key: 10 bytes that every sorted structure of the storage (pages, the
// run list, run files) compares as unsigned bytes from the first. What they
// hold is the caller's.
struct BookKey {
    uint8_t bytes[BookKeySize];
};

// A record: three counters, an analysis (ce, bm, acd), flags and a pad
// byte, 12 bytes on disk in this order. The storage only stores them; what
// the fields mean and how two records of a key fold together belong to the
// caller.
struct BookRecord {
    uint16_t white_wins;
    uint16_t black_wins;
    uint16_t draws;
    int16_t ce;
    uint8_t bm;
    uint8_t acd;
    uint8_t flags;
    uint8_t pad;
};

// The caller's rule for a key that is stored already: folds a new record
// into the stored one in place; lengths are the records' sizes.
using RecordCallback = void (*)(const BookRecord *new_record, int new_length, BookRecord *stored,
                                int stored_length);
// The caller's rule of the sort's last pass: 1 to keep a record, 0 to drop it.
using KeepPredicate = int (*)(const BookRecord *record);

// The index file's header, as read at open and written at each commit: the
// layout constants, the root page and the place of the next new page.
struct FileHeader {
    uint32_t magic;
    uint8_t reserved_byte;
    uint8_t key_size;
    uint32_t data_size;
    uint32_t reserved_word;
    uint32_t page_size;
    uint32_t root;
    uint32_t next_free;
};

// A page in memory. The slots past the page size hold the one entry too
// many that a page carries between an insertion and its split. offset is
// the page's place in the index file, 0 while it has none. Every routine
// works on pages it owns; a page of the cache is only ever copied.
struct BtreePage {
    uint32_t reserved;
    uint32_t count;
    uint8_t leaf;
    BookKey keys[BtreePageSize + 1];
    uint32_t children[BtreePageSize + 2];
    uint32_t data_offsets[BtreePageSize + 1];
    uint32_t data_sizes[BtreePageSize + 1];
    uint32_t offset;
};

// One slot of the page cache: a page owned by the cache, dirty when it
// differs from the file.
struct CacheSlot {
    BtreePage *page;
    uint8_t dirty;
};

constexpr int SkipListLevels = 32;

// An entry of a skip list: its key (key_size bytes used), a copy of the
// record, and links for levels 0 to level, allocated with the node.
struct SkipNode {
    uint8_t key[BookKeySize];
    BookRecord data;
    int32_t data_length;
    int32_t level;
    SkipNode **forward;
};

// A sorted list of records by key, in ascending byte order, each key once:
// the record write cache (keys are 4-byte record offsets) and the sort's
// run list (10-byte keys).
struct SkipList {
    int32_t max_level;
    int32_t key_size;
    int32_t count;
    SkipNode *header; // no key; SkipListLevels links
};

constexpr int RunBufferPairs = 512;

// A run file of the sort: its name, the open file (-1 once read to its
// end), its size in bytes and the place of the next block to read, a
// buffer of pairs only while the run is written or read (the place of the
// next pair, and the pairs left in it or the room left), the run made
// before it and the run before it in the current merge group. A run waiting
// to be merged holds no buffer, so the runs of a long sort cost little
// memory.
struct RunFile {
    char file_name[20];
    int fd;
    uint64_t size;
    uint64_t position;
    uint8_t *buffer;
    uint8_t *cursor;
    int32_t remaining;
    RunFile *next;
    RunFile *prev;
};

// The external sort of key/record pairs: run files made so far, key and
// record sizes, the run being formed, the node last written to it, and the
// run being written (during a merge, the head of the output runs). The run
// files are made without names in the working directory, so that nothing
// of them outlives the sort; failed is set by the first run file that could
// not be created, written or read (failure says which and why), and the
// sort then stops.
struct RunSorter {
    int32_t run_count;
    int32_t key_size;
    int32_t data_size;
    SkipList list;
    SkipNode *last_written;
    RunFile *current;
    int32_t failed;
    char failure[160];
};

// Rollback journal state of an open book. The lengths are those of both
// files at the last commit; the maps mark the blocks already saved since,
// one bit for the header and each page of the index file, one for each
// JournalBlock bytes of the record file.
struct BookJournal {
    int fd;     // -1 while no journal exists
    int synced; // 1 when everything appended is on stable storage
    int named;  // 1 when its directory entry is too
    uint64_t end;
    uint64_t index_length;
    uint64_t data_length;
    uint8_t *index_saved;
    uint8_t *data_saved;
    uint32_t index_blocks;
    uint32_t data_blocks;
};

// An open book. The header, data_free and the caches are the book as it
// stands; committed_header and committed_data_free the book of the last
// commit. cache holds BookCacheWays way arrays of cache_sets slots each, the
// most recently used first. changed, failed, read_only and lock_mode give
// the handle's state (see the top of this file): read_only is the reason
// (an errno value) why the files may not be written, 0 when they may. play
// is the caller's mark of a handle opened for play; the storage never reads
// it.
struct DbHandle {
    FileHeader fheader;
    int index_file;
    int data_file;
    uint32_t data_free;
    uint32_t cache_sets;
    uint32_t cache_ways;
    CacheSlot *cache[BookCacheWays];
    SkipList records;
    RunSorter sorter;
    int lock_mode;
    int read_only;
    int play;
    int changed; // something differs from the last commit
    int failed;
    FileHeader committed_header;
    uint32_t committed_data_free;
    BookJournal journal;
    BtreePage *cache_pages; // the pages of every slot, one allocation
    char index_name[BookNameMax + 5];
    char data_name[BookNameMax + 5];
    char journal_name[BookNameMax + 5];
};

extern int BookStatus;        // Book* code of the last failure, BookOk after success
extern char BookStatusText[]; // what failed, naming the file; empty after success

// Sets BookStatus and its text (printf-style).
void book_set_status(int status, const char *format, ...) __attribute__((format(printf, 2, 3)));
// BookOk with an empty text.
void book_clear_status();
// Sets BookFailed with the text and the reason in errno.
void book_set_io_status(const char *what, const char *file_name);

// Little-endian fields, as the files store every value.
inline void put_u16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_u32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put_u64(uint8_t *p, uint64_t v) {
    for (int i = 0; i < 8; i++)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t get_u16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t get_u32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t get_u64(const uint8_t *p) {
    return static_cast<uint64_t>(get_u32(p)) | static_cast<uint64_t>(get_u32(p + 4)) << 32;
}

// Serialises a record to its 12 bytes on disk, and back.
void book_encode_record(const BookRecord *record, uint8_t *bytes);
void book_decode_record(const uint8_t *bytes, BookRecord *record);

// ---------------------------------------------------------------------------
// Opening, committing and closing (btree_file.cpp)
// ---------------------------------------------------------------------------

// Opens the book base.ind/base.bin with a page cache of sets sets (a power
// of two) under lock_mode, rolling back an interrupted change first. A book
// whose files may not be written opens for reading only, under a shared
// lock whatever lock_mode asks (read_only says why). None on failure, with
// BookStatus saying why (BookMissing only when neither book file exists)
// and nothing printed; a failed open changes no file.
DbHandle *book_open(const char *base, int sets, int lock_mode);
// book_open, tried again while another process holds the lock needed, for
// up to wait_ms milliseconds.
DbHandle *book_open_waiting(const char *base, int sets, int lock_mode, int wait_ms);
// Creates a new empty book when neither base.ind nor base.bin exists and
// opens it alone with 1024 sets; prints the page size. None on failure
// (BookStatus).
DbHandle *create_book_database(const char *base);
// Commits a writer's changes (or undoes them after a failure), unlocks and
// closes both files and releases the handle. 0, or -1 (BookStatus) when
// the changes since the last commit were lost, or when their commit was
// made but could not be made safe from a power cut (as book_commit).
int book_close(DbHandle *dbh);
// Makes the book on disk equal to the open book: writes dirty pages and
// cached records, syncs, writes the header and data_free, syncs, removes the
// journal. 0, or -1 (BookStatus): with the last commit left on disk, or,
// when the journal is gone but its removal could not be synced, with the
// new commit made and the handle going on from it (BookStatusText says
// that a power cut may undo it).
int book_commit(DbHandle *dbh);
// Converts the handle's lock to shared or exclusive without waiting;
// dropping to shared commits first. 0, or -1 with BookInUse and the old lock
// kept when another process is in the way.
int book_set_lock(DbHandle *dbh, int lock_mode);
// Refuses a change on a handle that may not make one (a failed handle, a
// shared lock, a read-only book), with BookFailed saying why: 0 when it may.
int book_check_writable(DbHandle *dbh);
// Throws away every change since the last commit, on disk and in the
// caches. 0, or -1 when the files could not be restored (the handle fails).
int book_rollback(DbHandle *dbh);

// ---------------------------------------------------------------------------
// Pages and records (page_cache.cpp, record_cache.cpp)
// ---------------------------------------------------------------------------

// Sets up the page cache of sets sets; part of opening. 0, or -1 on memory.
int create_page_cache(DbHandle *dbh, uint32_t sets);
// A page for the caller, zero-filled; none on memory.
BtreePage *btree_alloc_page(DbHandle *dbh);
void btree_free_page(BtreePage *page);
// Copies the used part of src into dst.
void btree_copy_page(DbHandle *dbh, BtreePage *dst, const BtreePage *src);
// Fills dst with the page at offset, through the cache; the page is checked
// when it comes from the file. 0, or -1 (BookStatus) with dst undefined.
int btree_read_page(DbHandle *dbh, BtreePage *dst, uint32_t offset);
// Gives a changed page to the cache, placing it at next_free first when its
// offset is 0. 0, or -1 when a dirty page it evicted could not be written.
int btree_store_page(DbHandle *dbh, BtreePage *page);
// Writes a page at its offset in the index file now (eviction, commit).
int btree_write_page(DbHandle *dbh, const BtreePage *page);

// Puts a record into the record write cache at its record-file offset,
// flushing a full cache first. 0, or -1 (memory, a failed flush).
int btree_cache_record(DbHandle *dbh, uint32_t offset, const BookRecord *record, int length);
// Writes every cached record to the record file and empties the cache.
int flush_record_cache(DbHandle *dbh);
// Reads the record at offset: from the write cache when it is there, else
// from the record file, checked to lie below data_free. 0, or -1.
int book_read_record(DbHandle *dbh, uint32_t offset, BookRecord *record);

// ---------------------------------------------------------------------------
// The tree (btree.cpp, bulk_load.cpp)
// ---------------------------------------------------------------------------

// Index of key in page (on return a copy of the page where it was found),
// or BtreeAbsent (page: the leaf where it would go), or BtreeFailed.
int btree_search(DbHandle *dbh, const BookKey *key, BtreePage *page);
// Inserts key with a copy of record (1), or for a present key lets callback
// update its stored record (0); -1 on failure with nothing changed.
int btree_add_or_merge(DbHandle *dbh, const BookKey *key, const BookRecord *record, int length,
                       RecordCallback callback);
// Removes key: 0, -1 when it is not in the book, -2 on failure (BookStatus).
// Its record stays in the record file.
int btree_delete(DbHandle *dbh, const BookKey *key);

// Replaces the tree by one built from a file of sorted 22-byte key/record
// pairs, rewriting the record file from its start; commits before it
// starts. 0, or -1 with the book as it was at that commit.
int btree_bulk_load(DbHandle *dbh, const char *file_name);
// The same from a file already open for reading, read from its start and
// left open; file_name names it in the messages. A null file fails as a
// missing one does.
int btree_bulk_load_stream(DbHandle *dbh, FILE *file, const char *file_name);

// ---------------------------------------------------------------------------
// Skip lists (skiplist.cpp)
// ---------------------------------------------------------------------------

// Empties list for keys of key_size bytes. 0, or -1 on memory.
int skiplist_create(SkipList *list, int key_size);
// Inserts a copy of key and record; for a key already there calls callback
// (when given) on the stored copy instead. 0, or -1 on memory.
int skiplist_insert(SkipList *list, const uint8_t *key, const BookRecord *record, int length,
                    RecordCallback callback);
// The node of key, or none.
SkipNode *skiplist_find(const SkipList *list, const uint8_t *key);
// Unlinks the first node (the smallest key) and hands it to the caller, who
// releases it; none when the list is empty.
SkipNode *skiplist_take_first(SkipList *list);
// Releases every entry; the list stays usable and empty.
void skiplist_clear(SkipList *list);
// Releases every entry and the header.
void skiplist_destroy(SkipList *list);
void skiplist_free_node(SkipNode *node);

// ---------------------------------------------------------------------------
// External sort (run_sorter.cpp)
//
// A run list of at most RunListLimit pairs writes sorted runs by
// replacement selection; the runs are merged four at a time, pass after
// pass, equal keys folded on the way and, in the last pass, only the
// records the caller's predicate keeps written, into one sorted file for
// the bulk load.
// ---------------------------------------------------------------------------

// Most pairs the run list holds in memory; tests lower it to force many
// runs and merge passes on small inputs.
extern int32_t RunListLimit;
constexpr int32_t DefaultRunListLimit = 100000;
constexpr int RunsPerMerge = 4;

// Sets up an empty run list and the first run file, made without a name in
// the working directory. 0, or -1 (failure says why).
int sorter_create(RunSorter *sorter);
// A new run, named "file%d.tmp" from number (from run_count when number is
// 0; run_count grows either way), open for writing; none on failure.
RunFile *open_run_file(RunSorter *sorter, int number);
// Adds one pair to the run list, folding it into the record of an equal key
// with merge (none keeps the record there), and writes the smallest pair to
// the current run once the list is over its limit. 0, or -1 once a run file
// failed.
int run_generator_add(RunSorter *sorter, const BookKey *key, const BookRecord *record, int length,
                      RecordCallback merge);
// Writes the last run and merges all runs into one, folding equal keys with
// merge and keeping, in the last pass, the records keep accepts. 0 with
// current the sorted file, or -1 with every run file removed.
int merge_run_files(RunSorter *sorter, RecordCallback merge, KeepPredicate keep);
// Closes and removes a run and releases it.
void close_and_remove_run_file(RunFile *run);
// Removes every run file and the run list.
void sorter_release(RunSorter *sorter);
