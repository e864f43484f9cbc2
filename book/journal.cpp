// Rollback journal of an open book. Before the first overwrite since the
// last commit of any byte that existed at that commit, the old bytes go to
// "<name>.jnl" and are synced; a commit removes the journal, and opening a
// book that still has one restores the old bytes and cuts both files to
// their old lengths. The journal starts with those lengths, then holds
// entries of old bytes, each with a checksum, so a torn tail (a crash while
// an entry was written) is recognised and ignored: its overwrite never
// happened.
//
// Journal header (28 bytes): magic "ZJNL", version 1, index file length
// (uint64), record file length (uint64), CRC-32 of the 24 bytes before it.
// Entry: file (uint32, 0 index, 1 record), offset (uint64), length
// (uint32), CRC-32 of those 16 bytes and the data, then length bytes.
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "book/book_db.h"
#include "platform/platform.h"

constexpr uint32_t JournalMagic = 0x4C4E4A5Au; // "ZJNL"
constexpr uint32_t JournalVersion = 1;
constexpr int JournalHeaderSize = 28;
constexpr int EntryHeaderSize = 20;
// Largest entry: a record-file block or a page, whichever is longer.
constexpr uint32_t MaxEntryData = JournalBlock > static_cast<uint32_t>(BtreePageBytes)
                                      ? JournalBlock
                                      : static_cast<uint32_t>(BtreePageBytes);
// Bits of the saved-block maps: the header and every page a 4 GB index
// file can hold; every block of a 4 GB record file.
constexpr uint32_t IndexMapBits = 2 + (0xFFFFFFFFu - BookHeaderSize) / BtreePageBytes;
constexpr uint32_t DataMapBits = 1 + 0xFFFFFFFFu / JournalBlock;

static uint32_t crc32_update(uint32_t crc, const uint8_t *bytes, size_t length);
static int journal_create(DbHandle *dbh);
static int save_block(DbHandle *dbh, int file, uint64_t start, uint64_t end);
static void index_block_range(uint64_t offset, uint64_t end, uint64_t *first, uint64_t *last);
static void block_bounds(int file, uint64_t block, uint64_t *start, uint64_t *end);

// Standard reflected CRC-32 (polynomial 0xEDB88320), built at compile time.
static constexpr std::array<uint32_t, 256> CrcTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}();

static uint32_t crc32_update(uint32_t crc, const uint8_t *bytes, size_t length) {
    crc = ~crc;
    for (size_t i = 0; i < length; i++)
        crc = CrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Reads entries from the journal at jfd and restores them; stops at the
// first entry that is incomplete or fails its checksum. 0, or -1 when a
// restoring write failed.
static int apply_entries(int jfd, int64_t jsize, const int *fds, const uint64_t *lengths,
                         const char *const *names) {
    uint8_t head[EntryHeaderSize];
    uint8_t data[MaxEntryData];
    int64_t at = JournalHeaderSize;
    while (at + EntryHeaderSize <= jsize) {
        if (file_read_at(jfd, head, EntryHeaderSize, static_cast<uint64_t>(at)) != EntryHeaderSize)
            break;
        uint32_t file = get_u32(head);
        uint64_t offset = get_u64(head + 4);
        uint32_t length = get_u32(head + 12);
        if (file > 1 || length == 0 || length > MaxEntryData || offset > lengths[file] ||
            length > lengths[file] - offset)
            break;
        if (at + EntryHeaderSize + static_cast<int64_t>(length) > jsize) break;
        if (file_read_at(jfd, data, length, static_cast<uint64_t>(at + EntryHeaderSize)) !=
            static_cast<int64_t>(length))
            break;
        uint32_t crc = crc32_update(crc32_update(0, head, 16), data, length);
        if (crc != get_u32(head + 16)) break;
        if (file_write_at(fds[file], data, length, offset) != 0) {
            book_set_io_status("cannot restore from the journal", names[file]);
            return -1;
        }
        at += EntryHeaderSize + length;
    }
    return 0;
}

int journal_recover(int index_fd, int data_fd, const char *journal_name, const char *index_name,
                    const char *data_name) {
    int present = file_exists(journal_name);
    if (present == 0) return 0;
    int jfd = present < 0 ? -1 : file_open_rw(journal_name);
    if (jfd < 0) {
        book_set_io_status("cannot read the journal", journal_name);
        return -1;
    }
    uint8_t head[JournalHeaderSize];
    int64_t jsize = file_size(jfd);
    int whole = jsize >= JournalHeaderSize &&
                file_read_at(jfd, head, JournalHeaderSize, 0) == JournalHeaderSize &&
                get_u32(head) == JournalMagic && get_u32(head + 4) == JournalVersion &&
                crc32_update(0, head, 24) == get_u32(head + 24);
    // A journal without a whole header was cut short before any book write,
    // which always waits for the header to be synced: nothing to restore.
    if (whole) {
        const int fds[2] = {index_fd, data_fd};
        const uint64_t lengths[2] = {get_u64(head + 8), get_u64(head + 16)};
        const char *const names[2] = {index_name, data_name};
        if (apply_entries(jfd, jsize, fds, lengths, names) != 0) {
            file_close(jfd);
            return -1;
        }
        for (int f = 0; f < 2; f++) {
            if (file_truncate(fds[f], lengths[f]) != 0 || file_sync(fds[f]) != 0) {
                book_set_io_status("cannot restore from the journal", names[f]);
                file_close(jfd);
                return -1;
            }
        }
    }
    file_close(jfd);
    if (file_remove(journal_name) != 0 || file_sync_directory(journal_name) != 0) {
        book_set_io_status("cannot remove the journal", journal_name);
        return -1;
    }
    return 0;
}

int journal_init(DbHandle *dbh) {
    BookJournal *j = &dbh->journal;
    j->fd = -1;
    j->synced = 1;
    j->end = 0;
    j->index_saved = static_cast<uint8_t *>(std::calloc(IndexMapBits / 8 + 1, 1));
    j->data_saved = static_cast<uint8_t *>(std::calloc(DataMapBits / 8 + 1, 1));
    if (j->index_saved == nullptr || j->data_saved == nullptr) {
        journal_release(dbh);
        return -1;
    }
    int64_t index_length = file_size(dbh->index_file);
    int64_t data_length = file_size(dbh->data_file);
    if (index_length < 0 || data_length < 0) {
        journal_release(dbh);
        return -1;
    }
    j->index_length = static_cast<uint64_t>(index_length);
    j->data_length = static_cast<uint64_t>(data_length);
    return 0;
}

void journal_release(DbHandle *dbh) {
    BookJournal *j = &dbh->journal;
    if (j->fd >= 0) file_close(j->fd);
    j->fd = -1;
    std::free(j->index_saved);
    std::free(j->data_saved);
    j->index_saved = nullptr;
    j->data_saved = nullptr;
}

// Creates the journal with the committed lengths; synced by journal_sync.
static int journal_create(DbHandle *dbh) {
    BookJournal *j = &dbh->journal;
    int fd = file_create_truncate(dbh->journal_name);
    if (fd < 0) {
        book_set_io_status("cannot create the journal", dbh->journal_name);
        return -1;
    }
    uint8_t head[JournalHeaderSize];
    put_u32(head, JournalMagic);
    put_u32(head + 4, JournalVersion);
    put_u64(head + 8, j->index_length);
    put_u64(head + 16, j->data_length);
    put_u32(head + 24, crc32_update(0, head, 24));
    if (file_write_at(fd, head, JournalHeaderSize, 0) != 0) {
        book_set_io_status("cannot write the journal", dbh->journal_name);
        file_close(fd);
        file_remove(dbh->journal_name);
        return -1;
    }
    j->fd = fd;
    j->end = JournalHeaderSize;
    j->synced = 0;
    j->named = 0;
    j->index_blocks = 0;
    j->data_blocks = 0;
    return 0;
}

// The index file's blocks are the header (block 0) and the pages (page j
// is block j + 1); those that [offset, end) touches are first..last.
static void index_block_range(uint64_t offset, uint64_t end, uint64_t *first, uint64_t *last) {
    *first = offset < BookHeaderSize ? 0 : 1 + (offset - BookHeaderSize) / BtreePageBytes;
    uint64_t e = end - 1;
    *last = e < BookHeaderSize ? 0 : 1 + (e - BookHeaderSize) / BtreePageBytes;
}

static void block_bounds(int file, uint64_t block, uint64_t *start, uint64_t *end) {
    if (file == BookDataFile) {
        *start = block * JournalBlock;
        *end = *start + JournalBlock;
    } else if (block == 0) {
        *start = 0;
        *end = BookHeaderSize;
    } else {
        *start = BookHeaderSize + (block - 1) * BtreePageBytes;
        *end = *start + BtreePageBytes;
    }
}

// Appends the committed bytes [start, end) of file to the journal.
static int save_block(DbHandle *dbh, int file, uint64_t start, uint64_t end) {
    BookJournal *j = &dbh->journal;
    uint8_t entry[EntryHeaderSize + MaxEntryData];
    uint32_t length = static_cast<uint32_t>(end - start);
    int fd = file == BookIndexFile ? dbh->index_file : dbh->data_file;
    const char *name = file == BookIndexFile ? dbh->index_name : dbh->data_name;
    if (file_read_at(fd, entry + EntryHeaderSize, length, start) != length) {
        book_set_status(BookDamaged, "%s: cannot read back %u bytes at %llu", name, length,
                        static_cast<unsigned long long>(start));
        return -1;
    }
    put_u32(entry, static_cast<uint32_t>(file));
    put_u64(entry + 4, start);
    put_u32(entry + 12, length);
    put_u32(entry + 16, crc32_update(crc32_update(0, entry, 16), entry + EntryHeaderSize, length));
    if (file_write_at(j->fd, entry, EntryHeaderSize + length, j->end) != 0) {
        book_set_io_status("cannot write the journal", dbh->journal_name);
        return -1;
    }
    j->end += EntryHeaderSize + length;
    j->synced = 0;
    return 0;
}

int journal_save(DbHandle *dbh, int file, uint64_t offset, uint64_t length) {
    BookJournal *j = &dbh->journal;
    if (j->fd < 0 && journal_create(dbh) != 0) return -1;
    uint64_t committed = file == BookIndexFile ? j->index_length : j->data_length;
    if (length == 0 || offset >= committed) return 0;
    uint64_t end = offset + length < committed ? offset + length : committed;
    uint64_t first, last;
    if (file == BookIndexFile) {
        index_block_range(offset, end, &first, &last);
    } else {
        first = offset / JournalBlock;
        last = (end - 1) / JournalBlock;
    }
    uint8_t *map = file == BookIndexFile ? j->index_saved : j->data_saved;
    for (uint64_t b = first; b <= last; b++) {
        if (map[b / 8] & (1u << (b % 8))) continue;
        uint64_t start, stop;
        block_bounds(file, b, &start, &stop);
        if (stop > committed) stop = committed;
        if (save_block(dbh, file, start, stop) != 0) return -1;
        map[b / 8] |= static_cast<uint8_t>(1u << (b % 8));
        uint32_t *highest = file == BookIndexFile ? &j->index_blocks : &j->data_blocks;
        if (b + 1 > *highest) *highest = static_cast<uint32_t>(b + 1);
    }
    return 0;
}

int journal_sync(DbHandle *dbh) {
    BookJournal *j = &dbh->journal;
    if (j->fd < 0 && journal_create(dbh) != 0) return -1;
    if (j->synced) return 0;
    if (file_sync(j->fd) != 0) {
        book_set_io_status("cannot sync the journal", dbh->journal_name);
        return -1;
    }
    // The journal's name must survive a power cut as well as its bytes; one
    // directory sync per journal does it.
    if (!j->named) {
        if (file_sync_directory(dbh->journal_name) != 0) {
            book_set_io_status("cannot sync the directory of", dbh->journal_name);
            return -1;
        }
        j->named = 1;
    }
    j->synced = 1;
    return 0;
}

int journal_finish(DbHandle *dbh) {
    BookJournal *j = &dbh->journal;
    int64_t index_length = file_size(dbh->index_file);
    int64_t data_length = file_size(dbh->data_file);
    if (index_length < 0 || data_length < 0) {
        book_set_io_status("cannot read the size", dbh->index_name);
        return -1;
    }
    if (j->fd >= 0) {
        file_close(j->fd);
        j->fd = -1;
        if (file_remove(dbh->journal_name) != 0 || file_sync_directory(dbh->journal_name) != 0) {
            book_set_io_status("cannot remove the journal", dbh->journal_name);
            return -1;
        }
    }
    std::memset(j->index_saved, 0, j->index_blocks / 8 + 1);
    std::memset(j->data_saved, 0, j->data_blocks / 8 + 1);
    j->index_blocks = 0;
    j->data_blocks = 0;
    j->synced = 1;
    j->index_length = static_cast<uint64_t>(index_length);
    j->data_length = static_cast<uint64_t>(data_length);
    return 0;
}

int journal_roll_back(DbHandle *dbh) {
    BookJournal *j = &dbh->journal;
    if (j->fd >= 0) file_close(j->fd);
    j->fd = -1;
    // The journal on disk, also one that an earlier attempt failed to apply.
    if (journal_recover(dbh->index_file, dbh->data_file, dbh->journal_name, dbh->index_name,
                        dbh->data_name) != 0)
        return -1;
    std::memset(j->index_saved, 0, j->index_blocks / 8 + 1);
    std::memset(j->data_saved, 0, j->data_blocks / 8 + 1);
    j->index_blocks = 0;
    j->data_blocks = 0;
    j->synced = 1;
    return 0;
}

int book_write_at(DbHandle *dbh, int file, const void *bytes, size_t length, uint64_t offset) {
    if (book_check_writable(dbh) != 0) return -1;
    if (journal_save(dbh, file, offset, length) != 0 || journal_sync(dbh) != 0) return -1;
    // From here the files differ from the last commit: the next commit
    // must make them one again, or a reopen would roll the write back.
    dbh->changed = 1;
    int fd = file == BookIndexFile ? dbh->index_file : dbh->data_file;
    if (file_write_at(fd, bytes, length, offset) != 0) {
        book_set_io_status("cannot write",
                           file == BookIndexFile ? dbh->index_name : dbh->data_name);
        return -1;
    }
    return 0;
}
