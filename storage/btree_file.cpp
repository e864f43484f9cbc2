// Book files and the database handle: opening, creating, committing and
// closing a book, its header and its lock.
//
// How a handle moves between the states that storage.h names:
//   book_open             closed -> read-only (a shared lock, or files that
//                         may not be written) or unchanged (the book alone);
//                         a journal found beside the files is rolled back
//                         first, or the open refused;
//   create_book_database  closed -> unchanged: the files of an empty book
//                         are written under temporary names, synced and
//                         renamed into place, the index file last and never
//                         over one, so a crash leaves no book or a whole one;
//   a change              unchanged -> changed (a page stored, a record
//                         cached, a byte written);
//   book_commit           changed -> committing -> unchanged at the new
//                         commit (also when the journal's removal, which
//                         makes it, cannot be synced: reported, but the
//                         files hold it), or, when it fails before, rolled
//                         back: unchanged at the last commit, or failed;
//   book_rollback         changed -> unchanged, or failed when the files
//                         cannot be restored;
//   book_set_lock         unchanged <-> read-only (to shared commits first);
//   book_close            commits a changed handle, rolls a failed one back
//                         once more -> closed.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "storage/storage_internal.h"

constexpr int StatusTextSize = 1024;
constexpr int MaxCacheSets = 1 << 16;
constexpr int NameBufferSize = BookNameMax + 5;
constexpr int TempSuffixSize = 8; // ".XXXXXX" and the terminator
constexpr int RetryMs = 10;       // between two tries of a waiting open

int BookStatus = BookOk;
char BookStatusText[StatusTextSize] = "";

// The three file names of a book.
struct BookNames {
    char index[NameBufferSize];
    char data[NameBufferSize];
    char journal[NameBufferSize];
};

static int form_names(const char *base, BookNames *names);
static int read_header(int fd, const char *name, FileHeader *h);
static int read_data_free(int fd, const char *name, uint32_t *data_free);
static int check_root(DbHandle *dbh);
static int lock_kind(int lock_mode);
static int write_new_file(char *pattern, const uint8_t *bytes, size_t length);
static int open_book_file(const char *name, int *read_only);
static void set_missing_index_status(const BookNames *names);
static int open_index_file(const BookNames *names, int lock_mode, int *read_only);
static int open_data_file(const char *index_name, const char *name, int *read_only);
static int recover(int index_fd, int data_fd, const BookNames *names, int lock_mode, int read_only);
static DbHandle *new_handle(int index_fd, int data_fd, const BookNames *names,
                            const FileHeader *header, uint32_t data_free, int sets, int lock_mode,
                            int read_only);
static int write_new_book(const BookNames *names);
static int sync_both(DbHandle *dbh);
static int commit_steps(DbHandle *dbh);
static void release_handle(DbHandle *dbh);

void book_set_status(int status, const char *format, ...) {
    BookStatus = status;
    va_list args;
    va_start(args, format);
    vsnprintf(BookStatusText, StatusTextSize, format, args);
    va_end(args);
}

void book_clear_status() {
    BookStatus = BookOk;
    BookStatusText[0] = '\0';
}

void book_set_io_status(const char *what, const char *file_name) {
    book_set_status(BookFailed, "%s: %s: %s", file_name, what, strerror(errno));
}

void book_encode_record(const BookRecord *record, uint8_t *bytes) {
    put_u16(bytes, record->white_wins);
    put_u16(bytes + 2, record->black_wins);
    put_u16(bytes + 4, record->draws);
    put_u16(bytes + 6, static_cast<uint16_t>(record->ce));
    bytes[8] = record->bm;
    bytes[9] = record->acd;
    bytes[10] = record->flags;
    bytes[11] = record->pad;
}

void book_decode_record(const uint8_t *bytes, BookRecord *record) {
    record->white_wins = get_u16(bytes);
    record->black_wins = get_u16(bytes + 2);
    record->draws = get_u16(bytes + 4);
    record->ce = static_cast<int16_t>(get_u16(bytes + 6));
    record->bm = bytes[8];
    record->acd = bytes[9];
    record->flags = bytes[10];
    record->pad = bytes[11];
}

// The three file names of a book: base.ind, then the index file's name with
// its last three letters replaced by bin and by jnl.
static int form_names(const char *base, BookNames *names) {
    size_t length = strlen(base);
    if (length == 0 || length > static_cast<size_t>(BookNameMax)) {
        book_set_status(BookFailed, "book name of %zu characters (1 to %d allowed)", length,
                        BookNameMax);
        return -1;
    }
    snprintf(names->index, NameBufferSize, "%s.ind", base);
    snprintf(names->data, NameBufferSize, "%s.bin", base);
    snprintf(names->journal, NameBufferSize, "%s.jnl", base);
    return 0;
}

void book_encode_header(const FileHeader *h, uint8_t *bytes) {
    put_u32(bytes, h->magic);
    bytes[4] = h->reserved_byte;
    bytes[5] = h->key_size;
    put_u32(bytes + 6, h->data_size);
    put_u32(bytes + 10, h->reserved_word);
    put_u32(bytes + 14, h->page_size);
    put_u32(bytes + 18, h->root);
    put_u32(bytes + 22, h->next_free);
}

// Reads and checks the index file's header against the layout this engine
// writes and the file's length.
static int read_header(int fd, const char *name, FileHeader *h) {
    uint8_t bytes[BookHeaderSize];
    int64_t size = file_size(fd);
    if (size < 0) {
        book_set_io_status("cannot read the size", name);
        return -1;
    }
    if (size < BookHeaderSize || file_read_at(fd, bytes, BookHeaderSize, 0) != BookHeaderSize) {
        book_set_status(BookDamaged, "%s: shorter than the %d-byte header", name, BookHeaderSize);
        return -1;
    }
    h->magic = get_u32(bytes);
    h->reserved_byte = bytes[4];
    h->key_size = bytes[5];
    h->data_size = get_u32(bytes + 6);
    h->reserved_word = get_u32(bytes + 10);
    h->page_size = get_u32(bytes + 14);
    h->root = get_u32(bytes + 18);
    h->next_free = get_u32(bytes + 22);
    if (h->magic != BookMagic) {
        book_set_status(BookDamaged, "%s: not a book index file (magic number %08X)", name,
                        h->magic);
    } else if (h->key_size != BookKeySize) {
        book_set_status(BookDamaged, "%s: key size %u, not %d", name, h->key_size, BookKeySize);
    } else if (h->data_size == 0) {
        book_set_status(BookDamaged, "%s: records of varying size are not supported", name);
    } else if (h->data_size != BookRecordSize) {
        book_set_status(BookDamaged, "%s: record size %u, not %d", name, h->data_size,
                        BookRecordSize);
    } else if (h->page_size != BtreePageSize) {
        book_set_status(BookDamaged, "%s: page size %u, not %d", name, h->page_size, BtreePageSize);
    } else if (h->next_free < BookFirstPage + BtreePageBytes ||
               (h->next_free - BookFirstPage) % BtreePageBytes != 0 ||
               h->next_free > static_cast<uint64_t>(size)) {
        book_set_status(BookDamaged,
                        "%s: next free page %u is no page boundary inside the file of %lld bytes",
                        name, h->next_free, static_cast<long long>(size));
    } else if (h->root < BookFirstPage || (h->root - BookFirstPage) % BtreePageBytes != 0 ||
               h->root >= h->next_free) {
        book_set_status(BookDamaged, "%s: root %u is no page of the file", name, h->root);
    } else {
        return 0;
    }
    return -1;
}

static int read_data_free(int fd, const char *name, uint32_t *data_free) {
    uint8_t bytes[4];
    int64_t size = file_size(fd);
    if (size < 0) {
        book_set_io_status("cannot read the size", name);
        return -1;
    }
    if (size < 4 || file_read_at(fd, bytes, 4, 0) != 4) {
        book_set_status(BookDamaged, "%s: shorter than 4 bytes", name);
        return -1;
    }
    *data_free = get_u32(bytes);
    if (*data_free < BookFirstRecord || (*data_free - BookFirstRecord) % BookRecordSize != 0 ||
        *data_free > static_cast<uint64_t>(size)) {
        book_set_status(BookDamaged,
                        "%s: data_free %u is no record boundary inside the file of %lld bytes",
                        name, *data_free, static_cast<long long>(size));
        return -1;
    }
    return 0;
}

// Reads the root page once, so that a book whose root is damaged is
// refused at open.
static int check_root(DbHandle *dbh) {
    BtreePage *page = btree_alloc_page(dbh);
    if (page == nullptr) {
        book_set_status(BookFailed, "%s: out of memory", dbh->index_name);
        return -1;
    }
    int r = btree_read_page(dbh, page, dbh->fheader.root);
    btree_free_page(page);
    return r;
}

static int lock_kind(int lock_mode) {
    return lock_mode == BookLockExclusive ? FileLockExclusive : FileLockShared;
}

// Opens a book file for reading and writing or, once *read_only holds a
// reason or when the file may not be written, for reading only (the reason
// of the refused read-write open goes to *read_only). -1 with errno.
static int open_book_file(const char *name, int *read_only) {
    if (*read_only != 0) return file_open_read(name);
    int fd = file_open_rw(name);
    if (fd >= 0 || !file_write_denied(errno)) return fd;
    const int denied = errno;
    fd = file_open_read(name);
    if (fd >= 0) *read_only = denied;
    return fd;
}

// A book whose index file is gone is missing only when its record file is
// gone too: a new book made over a record file would replace its records.
static void set_missing_index_status(const BookNames *names) {
    if (file_exists(names->data) == 0)
        book_set_status(BookMissing, "%s: no such file", names->index);
    else
        book_set_status(BookDamaged, "%s: the index file is missing beside the record file %s",
                        names->index, names->data);
}

// Opens the index file and takes the lock asked for (a shared one when the
// file opens for reading only); -1 (BookStatus) on failure.
static int open_index_file(const BookNames *names, int lock_mode, int *read_only) {
    const char *name = names->index;
    int fd = open_book_file(name, read_only);
    if (fd < 0) {
        if (errno == ENOENT)
            set_missing_index_status(names);
        else
            book_set_io_status("cannot open", name);
        return -1;
    }
    if (file_lock(fd, lock_kind(*read_only != 0 ? BookLockShared : lock_mode)) != 0) {
        if (errno == EAGAIN)
            book_set_status(BookInUse, "%s: in use by another process", name);
        else
            book_set_io_status("cannot lock", name);
        file_close(fd);
        return -1;
    }
    return fd;
}

// Opens the record file: without it the book is damaged, never missing.
static int open_data_file(const char *index_name, const char *name, int *read_only) {
    int fd = open_book_file(name, read_only);
    if (fd < 0) {
        if (errno == ENOENT)
            book_set_status(BookDamaged, "%s: the record file %s is missing", index_name, name);
        else
            book_set_io_status("cannot open", name);
    }
    return fd;
}

// Undoes an interrupted change when a journal is there; a reader needs the
// book alone while it writes, and a read-only book cannot be rolled back.
static int recover(int index_fd, int data_fd, const BookNames *names, int lock_mode,
                   int read_only) {
    if (file_exists(names->journal) == 0) return 0;
    if (read_only != 0) {
        book_set_status(BookDamaged,
                        "%s: journal of an interrupted change, which cannot be rolled back "
                        "while the book is read-only (%s); the book is not opened",
                        names->journal, strerror(read_only));
        return -1;
    }
    if (lock_mode == BookLockShared && file_lock(index_fd, FileLockExclusive) != 0) {
        book_set_status(BookInUse, "%s: in use by another process", names->index);
        return -1;
    }
    if (journal_recover(index_fd, data_fd, names->journal, names->index, names->data) != 0)
        return -1;
    if (lock_mode == BookLockShared && file_lock(index_fd, FileLockShared) != 0) {
        book_set_io_status("cannot lock", names->index);
        return -1;
    }
    return 0;
}

// A handle for the open files, with its caches; none on memory.
static DbHandle *new_handle(int index_fd, int data_fd, const BookNames *names,
                            const FileHeader *header, uint32_t data_free, int sets, int lock_mode,
                            int read_only) {
    DbHandle *dbh = static_cast<DbHandle *>(std::calloc(1, sizeof(DbHandle)));
    if (dbh == nullptr) {
        book_set_status(BookFailed, "%s: out of memory", names->index);
        return nullptr;
    }
    dbh->fheader = *header;
    dbh->committed_header = *header;
    dbh->index_file = index_fd;
    dbh->data_file = data_fd;
    dbh->data_free = data_free;
    dbh->committed_data_free = data_free;
    dbh->lock_mode = lock_mode;
    dbh->read_only = read_only;
    dbh->journal.fd = -1;
    snprintf(dbh->index_name, NameBufferSize, "%s", names->index);
    snprintf(dbh->data_name, NameBufferSize, "%s", names->data);
    snprintf(dbh->journal_name, NameBufferSize, "%s", names->journal);
    if (create_page_cache(dbh, static_cast<uint32_t>(sets)) != 0 ||
        skiplist_create(&dbh->records, 4) != 0 || journal_init(dbh) != 0) {
        book_set_status(BookFailed, "%s: out of memory", names->index);
        release_handle(dbh);
        return nullptr;
    }
    return dbh;
}

// 1. The index file, locked as asked. 2. The record file; a book that may
// not be written is only read, under a shared lock. 3. An interrupted
// change undone. 4. Header and data_free checked. 5. The handle, and the
// root read once so that a book whose root is damaged is refused here.
DbHandle *book_open(const char *base, int sets, int lock_mode) {
    book_clear_status();
    BookNames names;
    if (form_names(base, &names) != 0) return nullptr;
    if (sets < 1 || sets > MaxCacheSets || (sets & (sets - 1)) != 0 ||
        (lock_mode != BookLockShared && lock_mode != BookLockExclusive)) {
        book_set_status(BookFailed, "%s: bad cache size %d or lock kind %d", names.index, sets,
                        lock_mode);
        return nullptr;
    }
    int read_only = 0;
    int index_fd = open_index_file(&names, lock_mode, &read_only);
    if (index_fd < 0) return nullptr;
    const int index_read_only = read_only;
    int data_fd = open_data_file(names.index, names.data, &read_only);
    if (data_fd >= 0 && read_only != 0 && index_read_only == 0 && lock_mode == BookLockExclusive &&
        file_lock(index_fd, FileLockShared) != 0) {
        book_set_io_status("cannot lock", names.index);
        file_close(data_fd);
        data_fd = -1;
    }
    if (read_only != 0) lock_mode = BookLockShared;
    FileHeader header;
    uint32_t data_free = 0;
    DbHandle *dbh = nullptr;
    if (data_fd >= 0 && recover(index_fd, data_fd, &names, lock_mode, read_only) == 0 &&
        read_header(index_fd, names.index, &header) == 0 &&
        read_data_free(data_fd, names.data, &data_free) == 0)
        dbh = new_handle(index_fd, data_fd, &names, &header, data_free, sets, lock_mode, read_only);
    if (dbh == nullptr) {
        if (data_fd >= 0) file_close(data_fd);
        file_close(index_fd);
        return nullptr;
    }
    if (check_root(dbh) != 0) {
        release_handle(dbh);
        return nullptr;
    }
    return dbh;
}

// Writes bytes to a new file named from pattern and syncs it; the file
// descriptor is closed again. 0, or -1 with the file removed.
static int write_new_file(char *pattern, const uint8_t *bytes, size_t length) {
    int fd = file_create_unique(pattern);
    if (fd < 0) return -1;
    int r = file_write_at(fd, bytes, length, 0) == 0 && file_sync(fd) == 0 ? 0 : -1;
    int saved = errno;
    file_close(fd);
    if (r != 0) {
        file_remove(pattern);
        errno = saved;
    }
    return r;
}

// Writes the files of an empty book under temporary names and renames them
// into place, the index file last and never over an existing one, so that
// a crash leaves either no book or a whole empty one.
static int write_new_book(const BookNames *names) {
    FileHeader header;
    std::memset(&header, 0, sizeof header);
    header.magic = BookMagic;
    header.key_size = BookKeySize;
    header.data_size = BookRecordSize;
    header.page_size = BtreePageSize;
    header.root = BookFirstPage;
    header.next_free = BookFirstPage + BtreePageBytes;
    uint8_t index_bytes[BookHeaderSize + BtreePageBytes];
    BtreePage root;
    std::memset(&root, 0, sizeof root);
    root.leaf = 1;
    book_encode_header(&header, index_bytes);
    encode_page(&root, index_bytes + BookHeaderSize);
    uint8_t data_bytes[4];
    put_u32(data_bytes, BookFirstRecord);

    char index_temp[NameBufferSize + TempSuffixSize], data_temp[NameBufferSize + TempSuffixSize];
    snprintf(index_temp, sizeof index_temp, "%s.XXXXXX", names->index);
    snprintf(data_temp, sizeof data_temp, "%s.XXXXXX", names->data);
    if (write_new_file(data_temp, data_bytes, sizeof data_bytes) != 0) {
        book_set_io_status("cannot create", names->data);
        return -1;
    }
    if (write_new_file(index_temp, index_bytes, sizeof index_bytes) != 0) {
        book_set_io_status("cannot create", names->index);
        file_remove(data_temp);
        return -1;
    }
    if (file_rename(data_temp, names->data) != 0) {
        book_set_io_status("cannot create", names->data);
        file_remove(data_temp);
        file_remove(index_temp);
        return -1;
    }
    if (file_rename_new(index_temp, names->index) != 0) {
        if (errno == EEXIST)
            book_set_status(BookFailed, "%s: already exists", names->index);
        else
            book_set_io_status("cannot create", names->index);
        file_remove(index_temp);
        return -1;
    }
    if (file_sync_directory(names->index) != 0) {
        book_set_io_status("cannot sync the directory of", names->index);
        return -1;
    }
    return 0;
}

DbHandle *create_book_database(const char *base) {
    book_clear_status();
    BookNames names;
    if (form_names(base, &names) != 0) return nullptr;
    int exists = file_exists(names.index);
    if (exists != 0) {
        if (exists > 0)
            book_set_status(BookFailed, "%s: already exists", names.index);
        else
            book_set_io_status("cannot look for", names.index);
        return nullptr;
    }
    if (file_exists(names.data) != 0) {
        set_missing_index_status(&names);
        return nullptr;
    }
    printf("Setting page size to %d entries\n", BtreePageSize);
    fflush(stdout);
    // A journal left by a book that is gone would be applied to the new one.
    if (file_remove(names.journal) != 0) {
        book_set_io_status("cannot remove", names.journal);
        return nullptr;
    }
    if (write_new_book(&names) != 0) return nullptr;
    return book_open(base, BookAdminCacheSets, BookLockExclusive);
}

// Puts both files on stable storage.
static int sync_both(DbHandle *dbh) {
    if (file_sync(dbh->index_file) != 0) {
        book_set_io_status("cannot sync", dbh->index_name);
        return -1;
    }
    if (file_sync(dbh->data_file) != 0) {
        book_set_io_status("cannot sync", dbh->data_name);
        return -1;
    }
    return 0;
}

// 1. Save every committed byte that the commit overwrites, note the new
// header and data_free, and sync the journal once. 2. Write the dirty pages
// and cached records. 3. Sync both files. 4. Write the header and
// data_free. 5. Sync again. 6. Remove the journal: from here on the book on
// disk is the new one; what lies past it is cut off.
static int commit_steps(DbHandle *dbh) {
    uint8_t header[BookHeaderSize], data_free[4];
    book_encode_header(&dbh->fheader, header);
    put_u32(data_free, dbh->data_free);
    for (uint32_t w = 0; w < dbh->cache_ways; w++) {
        for (uint32_t s = 0; s < dbh->cache_sets; s++) {
            const CacheSlot *slot = &dbh->cache[w][s];
            if (slot->dirty &&
                journal_save(dbh, BookIndexFile, slot->page->offset, BtreePageBytes) != 0)
                return -1;
        }
    }
    for (SkipNode *n = dbh->records.header->forward[0]; n != nullptr; n = n->forward[0]) {
        if (journal_save(dbh, BookDataFile, get_u32(n->key), BookRecordSize) != 0) return -1;
    }
    if (journal_save(dbh, BookIndexFile, 0, BookHeaderSize) != 0 ||
        journal_save(dbh, BookDataFile, 0, 4) != 0 ||
        journal_note_commit(dbh, header, dbh->data_free) != 0 || journal_sync(dbh) != 0)
        return -1;
    if (page_cache_write_dirty(dbh) != 0 || flush_record_cache(dbh) != 0 || sync_both(dbh) != 0)
        return -1;
    if (book_write_at(dbh, BookIndexFile, header, BookHeaderSize, 0) != 0 ||
        book_write_at(dbh, BookDataFile, data_free, 4, 0) != 0 || sync_both(dbh) != 0)
        return -1;
    return journal_finish(dbh);
}

int book_commit(DbHandle *dbh) {
    book_clear_status();
    if (dbh->failed) {
        book_set_status(BookFailed, "%s: unusable after an earlier failure", dbh->index_name);
        return -1;
    }
    if (!dbh->changed) return 0;
    if (book_check_writable(dbh) != 0) return -1;
    const int steps = commit_steps(dbh);
    if (steps < 0) {
        book_abandon_changes(dbh);
        return -1;
    }
    // Made, also when its journal's removal could not be synced: the
    // handle goes on from what the files hold.
    dbh->committed_header = dbh->fheader;
    dbh->committed_data_free = dbh->data_free;
    dbh->changed = 0;
    return steps == 0 ? 0 : -1;
}

int book_rollback(DbHandle *dbh) {
    int r = journal_roll_back(dbh);
    page_cache_forget(dbh);
    skiplist_clear(&dbh->records);
    dbh->fheader = dbh->committed_header;
    dbh->data_free = dbh->committed_data_free;
    dbh->changed = 0;
    dbh->failed = r != 0;
    return r;
}

void book_abandon_changes(DbHandle *dbh) {
    char reason[StatusTextSize];
    int status = BookStatus;
    snprintf(reason, sizeof reason, "%s", BookStatusText);
    if (book_rollback(dbh) == 0)
        book_set_status(status, "%s; the changes since the last commit are undone", reason);
    else
        book_set_status(status, "%s; the book is restored at its next open", reason);
}

int book_check_writable(DbHandle *dbh) {
    if (dbh->failed) {
        book_set_status(BookFailed, "%s: unusable after an earlier failure", dbh->index_name);
        return -1;
    }
    if (dbh->read_only != 0) {
        book_set_status(BookFailed, "%s: the book is read-only (%s)", dbh->index_name,
                        strerror(dbh->read_only));
        return -1;
    }
    if (dbh->lock_mode != BookLockExclusive) {
        book_set_status(BookFailed, "%s: opened for reading only", dbh->index_name);
        return -1;
    }
    return 0;
}

int book_set_lock(DbHandle *dbh, int lock_mode) {
    book_clear_status();
    if (lock_mode == dbh->lock_mode) return 0;
    if (lock_mode == BookLockExclusive && dbh->read_only != 0) return book_check_writable(dbh);
    if (lock_mode == BookLockShared && book_commit(dbh) != 0) return -1;
    if (file_lock(dbh->index_file, lock_kind(lock_mode)) != 0) {
        if (errno == EAGAIN)
            book_set_status(BookInUse, "%s: in use by another process", dbh->index_name);
        else
            book_set_io_status("cannot lock", dbh->index_name);
        return -1;
    }
    dbh->lock_mode = lock_mode;
    return 0;
}

static void release_handle(DbHandle *dbh) {
    page_cache_release(dbh);
    skiplist_destroy(&dbh->records);
    skiplist_destroy(&dbh->sorter.list);
    journal_release(dbh);
    file_close(dbh->data_file);
    file_close(dbh->index_file);
    std::free(dbh);
}

DbHandle *book_open_waiting(const char *base, int sets, int lock_mode, int wait_ms) {
    const uint32_t start = tick_count_ms();
    for (;;) {
        DbHandle *dbh = book_open(base, sets, lock_mode);
        if (dbh != nullptr || BookStatus != BookInUse) return dbh;
        if (tick_count_ms() - start >= static_cast<uint32_t>(wait_ms)) return nullptr;
        sleep_ms(RetryMs);
    }
}

int book_close(DbHandle *dbh) {
    book_clear_status();
    if (dbh == nullptr) return 0;
    int result = 0;
    if (dbh->failed) {
        // Whatever the failure left on disk is undone now, or at the next
        // open when the files still cannot be written.
        journal_roll_back(dbh);
        book_set_status(BookFailed, "%s: the changes since the last commit are lost",
                        dbh->index_name);
        result = -1;
    } else if (dbh->changed && book_commit(dbh) != 0) {
        result = -1;
    }
    int status = BookStatus;
    char reason[StatusTextSize];
    snprintf(reason, sizeof reason, "%s", BookStatusText);
    release_handle(dbh);
    book_set_status(status, "%s", reason);
    return result;
}
