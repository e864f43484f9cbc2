// Rollback journal of an open book. Before the first overwrite since the
// last commit of any byte that existed at that commit, the old bytes go to
// "<name>.jnl" and are synced; a commit removes the journal, and opening a
// book that still has one restores the old bytes and cuts both files to
// their old lengths. The journal starts with those lengths, then holds
// entries of old bytes, each with a checksum, so a torn tail (a crash while
// an entry was written) is recognised and ignored: its overwrite never
// happened.
//
// When the journal is synced and when it goes:
// - it is made at the first save after a commit; its entries are synced,
//   and its directory entry once, before the first write of a book byte
//   that they hold the old value of (book_write_at, a record flush, a
//   commit); entries for bytes not yet overwritten may wait;
// - it is removed only when both files hold a whole state on stable
//   storage: after a commit's last sync (its removal is the commit), or
//   after a rollback restored the old bytes, cut both files and synced
//   them. Both removals sync the directory.
//
// A journal is applied only to the files it was made for. It records the
// index file's header and the record file's data_free as the last commit
// left them, and a commit notes the header and data_free it is about to
// write before it writes them; whatever the moment of a crash, the files
// then show one of the two, and they are at least as long as the journal
// says. A journal that matches neither (one of another book, or one left
// beside files restored from a backup) is refused and changes nothing.
//
// Journal header (58 bytes): magic "ZJNL", version 2, index file length
// (uint64), record file length (uint64), the index file's 26-byte header
// and data_free (uint32) at the last commit, CRC-32 of the 54 bytes before
// it. Entry: file (uint32, 0 index, 1 record, 2 the commit's own header and
// data_free), offset (uint64), length (uint32), CRC-32 of those 16 bytes
// and the data, then length bytes.
//
// Version 1 journals (28 bytes: magic, version, the two lengths, CRC-32)
// recorded no states. One is rolled back when the files show the state it
// saved: the header and data_free of its saved blocks where it holds them,
// else a header whose next free page ends the recorded index length and a
// data_free inside the recorded record length (what every commit of that
// version left); any other is refused.
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "storage/storage_internal.h"

constexpr uint32_t JournalMagic = 0x4C4E4A5Au; // "ZJNL"
constexpr uint32_t JournalVersion = 2;
constexpr uint32_t OldJournalVersion = 1;
constexpr int JournalHeaderSize = 58;
constexpr int OldJournalHeaderSize = 28;
constexpr int EntryHeaderSize = 20;
constexpr uint32_t CommitEntry = 2;           // the file field of a commit's entry
constexpr int StateSize = BookHeaderSize + 4; // a header and data_free
// Largest entry: a record-file block or a page, whichever is longer.
constexpr uint32_t MaxEntryData = JournalBlock > static_cast<uint32_t>(BtreePageBytes)
                                      ? JournalBlock
                                      : static_cast<uint32_t>(BtreePageBytes);
// Bits of the saved-block maps: the header and every page a 4 GB index
// file can hold; every block of a 4 GB record file.
constexpr uint32_t IndexMapBits = 2 + (0xFFFFFFFFu - BookHeaderSize) / BtreePageBytes;
constexpr uint32_t DataMapBits = 1 + 0xFFFFFFFFu / JournalBlock;

// What a journal's header says: its version, where its entries begin, the
// lengths of both files at the last commit and, from version 2, their
// state then.
struct JournalView {
    uint32_t version;
    int64_t size;
    int64_t entries;
    uint64_t lengths[2];
    uint8_t found[StateSize];
};

// The state the files show now, and what the walk of the entries learnt
// of it: whether a commit's entry shows the same header and data_free, and
// whether the saved blocks that hold the header and data_free (the first
// of each) show them.
struct StateMatch {
    uint8_t now[StateSize];
    uint64_t sizes[2];
    int commit_header, commit_data_free;
    int header_saved, saved_header;
    int data_free_saved, saved_data_free;
};

// Kinds of journal header.
constexpr int JournalTorn = 0;    // cut short by a crash before any book write
constexpr int JournalWhole = 1;   // a header this engine reads
constexpr int JournalUnknown = 2; // a version this engine cannot read

static uint32_t crc32_update(uint32_t crc, const uint8_t *bytes, size_t length);
static int read_journal_header(int jfd, JournalView *v);
static uint32_t read_entry(int jfd, const JournalView *v, int64_t at, uint8_t *head, uint8_t *data);
static void note_entry(const uint8_t *head, const uint8_t *data, StateMatch *m);
static int read_state_now(int index_fd, int data_fd, StateMatch *m);
static int journal_belongs(const JournalView *v, const StateMatch *m);
static int apply_entries(int jfd, const JournalView *v, const int *fds, const char *const *names);
static int journal_create(DbHandle *dbh);
static int append_entry(DbHandle *dbh, uint32_t file, uint64_t offset, const uint8_t *bytes,
                        uint32_t length);
static int save_block(DbHandle *dbh, int file, uint64_t start, uint64_t end);
static void index_block_range(uint64_t offset, uint64_t end, uint64_t *first, uint64_t *last);
static void block_bounds(int file, uint64_t block, uint64_t *start, uint64_t *end);
static void trim_file(int fd, uint64_t length);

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

// Reads and checks the journal's header. A header cut short or failing its
// checksum was being written when the process died, before any book write
// (every write waits for it to be synced).
static int read_journal_header(int jfd, JournalView *v) {
    uint8_t head[JournalHeaderSize];
    std::memset(v, 0, sizeof *v);
    v->size = file_size(jfd);
    int64_t got = v->size < 0 ? -1 : file_read_at(jfd, head, JournalHeaderSize, 0);
    if (got < 8 || get_u32(head) != JournalMagic) return JournalTorn;
    v->version = get_u32(head + 4);
    int size = v->version == JournalVersion      ? JournalHeaderSize
               : v->version == OldJournalVersion ? OldJournalHeaderSize
                                                 : 0;
    if (size == 0) return JournalUnknown;
    if (got < size || crc32_update(0, head, size - 4) != get_u32(head + size - 4))
        return JournalTorn;
    v->entries = size;
    v->lengths[0] = get_u64(head + 8);
    v->lengths[1] = get_u64(head + 16);
    if (v->version == JournalVersion) std::memcpy(v->found, head + 24, StateSize);
    return JournalWhole;
}

// Reads the entry at at into head and data; its data length, or 0 when no
// whole, sound entry is there (the torn tail).
static uint32_t read_entry(int jfd, const JournalView *v, int64_t at, uint8_t *head,
                           uint8_t *data) {
    if (at + EntryHeaderSize > v->size ||
        file_read_at(jfd, head, EntryHeaderSize, static_cast<uint64_t>(at)) != EntryHeaderSize)
        return 0;
    uint32_t file = get_u32(head);
    uint64_t offset = get_u64(head + 4);
    uint32_t length = get_u32(head + 12);
    if (file == CommitEntry) {
        if (v->version != JournalVersion || offset != 0 || length != StateSize) return 0;
    } else if (file > 1 || length == 0 || length > MaxEntryData || offset > v->lengths[file] ||
               length > v->lengths[file] - offset) {
        return 0;
    }
    if (at + EntryHeaderSize + static_cast<int64_t>(length) > v->size ||
        file_read_at(jfd, data, length, static_cast<uint64_t>(at + EntryHeaderSize)) !=
            static_cast<int64_t>(length))
        return 0;
    uint32_t crc = crc32_update(crc32_update(0, head, 16), data, length);
    return crc == get_u32(head + 16) ? length : 0;
}

// Compares what an entry knows of a state of the files with the state now.
static void note_entry(const uint8_t *head, const uint8_t *data, StateMatch *m) {
    uint32_t file = get_u32(head);
    uint64_t offset = get_u64(head + 4);
    uint32_t length = get_u32(head + 12);
    const uint8_t *now_free = m->now + BookHeaderSize;
    if (file == CommitEntry) {
        m->commit_header |= std::memcmp(data, m->now, BookHeaderSize) == 0;
        m->commit_data_free |= std::memcmp(data + BookHeaderSize, now_free, 4) == 0;
    } else if (offset == 0 && file == BookIndexFile && length >= BookHeaderSize &&
               !m->header_saved) {
        m->header_saved = 1;
        m->saved_header = std::memcmp(data, m->now, BookHeaderSize) == 0;
    } else if (offset == 0 && file == BookDataFile && length >= 4 && !m->data_free_saved) {
        m->data_free_saved = 1;
        m->saved_data_free = std::memcmp(data, now_free, 4) == 0;
    }
}

// The first bytes of both files and their lengths, as they are now.
static int read_state_now(int index_fd, int data_fd, StateMatch *m) {
    std::memset(m, 0, sizeof *m);
    int64_t index_size = file_size(index_fd), data_size = file_size(data_fd);
    if (index_size < 0 || data_size < 0 || file_read_at(index_fd, m->now, BookHeaderSize, 0) < 0 ||
        file_read_at(data_fd, m->now + BookHeaderSize, 4, 0) < 0)
        return -1;
    m->sizes[0] = static_cast<uint64_t>(index_size);
    m->sizes[1] = static_cast<uint64_t>(data_size);
    return 0;
}

// 1 when the files are in a state the journal was made for: at least as
// long as at the last commit, with the header and data_free of that commit
// or of the commit under way.
static int journal_belongs(const JournalView *v, const StateMatch *m) {
    if (m->sizes[0] < v->lengths[0] || m->sizes[1] < v->lengths[1]) return 0;
    const uint8_t *now_free = m->now + BookHeaderSize;
    int header, data_free;
    if (v->version == JournalVersion) {
        header = m->commit_header || std::memcmp(v->found, m->now, BookHeaderSize) == 0;
        data_free = m->commit_data_free || std::memcmp(v->found + BookHeaderSize, now_free, 4) == 0;
    } else {
        header = m->header_saved ? m->saved_header : get_u32(m->now + 22) == v->lengths[0];
        data_free = m->data_free_saved ? m->saved_data_free : get_u32(now_free) <= v->lengths[1];
    }
    return header && data_free;
}

// Restores the whole entries of the journal. 0, or -1 when a restoring
// write failed.
static int apply_entries(int jfd, const JournalView *v, const int *fds, const char *const *names) {
    uint8_t head[EntryHeaderSize];
    uint8_t data[MaxEntryData];
    for (int64_t at = v->entries;;) {
        uint32_t length = read_entry(jfd, v, at, head, data);
        if (length == 0) return 0;
        uint32_t file = get_u32(head);
        if (file != CommitEntry && file_write_at(fds[file], data, length, get_u64(head + 4)) != 0) {
            book_set_io_status("cannot restore from the journal", names[file]);
            return -1;
        }
        at += EntryHeaderSize + length;
    }
}

int journal_recover(int index_fd, int data_fd, const char *journal_name, const char *index_name,
                    const char *data_name) {
    int present = file_exists(journal_name);
    if (present == 0) return 0;
    int jfd = present < 0 ? -1 : file_open_read(journal_name);
    if (jfd < 0) {
        book_set_io_status("cannot read the journal", journal_name);
        return -1;
    }
    // 1. The header; a torn one means that nothing is to be restored.
    JournalView v;
    int kind = read_journal_header(jfd, &v);
    if (kind == JournalUnknown) {
        book_set_status(BookDamaged,
                        "%s: journal of version %u, which this engine cannot read: not applied, "
                        "nothing changed",
                        journal_name, v.version);
        file_close(jfd);
        return -1;
    }
    if (kind == JournalWhole) {
        // 2. The journal must belong to the files as they are.
        StateMatch m;
        if (read_state_now(index_fd, data_fd, &m) != 0) {
            book_set_io_status("cannot read", index_name);
            file_close(jfd);
            return -1;
        }
        uint8_t head[EntryHeaderSize];
        uint8_t data[MaxEntryData];
        for (int64_t at = v.entries;;) {
            uint32_t length = read_entry(jfd, &v, at, head, data);
            if (length == 0) break;
            note_entry(head, data, &m);
            at += EntryHeaderSize + length;
        }
        if (!journal_belongs(&v, &m)) {
            book_set_status(BookDamaged,
                            "%s: journal of other files than %s and %s (another book, or an "
                            "earlier state of this one): not applied, nothing changed; remove "
                            "it to use the book as it stands",
                            journal_name, index_name, data_name);
            file_close(jfd);
            return -1;
        }
        // 3. The old bytes back, and both files cut to their old lengths.
        const int fds[2] = {index_fd, data_fd};
        const char *const names[2] = {index_name, data_name};
        if (apply_entries(jfd, &v, fds, names) != 0) {
            file_close(jfd);
            return -1;
        }
        for (int f = 0; f < 2; f++) {
            if (file_truncate(fds[f], v.lengths[f]) != 0 || file_sync(fds[f]) != 0) {
                book_set_io_status("cannot restore from the journal", names[f]);
                file_close(jfd);
                return -1;
            }
        }
    }
    // 4. The journal goes: the files are the book of the last commit.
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

// Creates the journal with the committed lengths, header and data_free;
// synced by journal_sync.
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
    book_encode_header(&dbh->committed_header, head + 24);
    put_u32(head + 24 + BookHeaderSize, dbh->committed_data_free);
    put_u32(head + JournalHeaderSize - 4, crc32_update(0, head, JournalHeaderSize - 4));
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

// Appends an entry of length bytes for file and offset to the journal.
static int append_entry(DbHandle *dbh, uint32_t file, uint64_t offset, const uint8_t *bytes,
                        uint32_t length) {
    BookJournal *j = &dbh->journal;
    uint8_t entry[EntryHeaderSize + MaxEntryData];
    put_u32(entry, file);
    put_u64(entry + 4, offset);
    put_u32(entry + 12, length);
    std::memcpy(entry + EntryHeaderSize, bytes, length);
    put_u32(entry + 16, crc32_update(crc32_update(0, entry, 16), bytes, length));
    if (file_write_at(j->fd, entry, EntryHeaderSize + length, j->end) != 0) {
        book_set_io_status("cannot write the journal", dbh->journal_name);
        return -1;
    }
    j->end += EntryHeaderSize + length;
    j->synced = 0;
    return 0;
}

// Appends the committed bytes [start, end) of file to the journal.
static int save_block(DbHandle *dbh, int file, uint64_t start, uint64_t end) {
    uint8_t block[MaxEntryData];
    uint32_t length = static_cast<uint32_t>(end - start);
    int fd = file == BookIndexFile ? dbh->index_file : dbh->data_file;
    const char *name = file == BookIndexFile ? dbh->index_name : dbh->data_name;
    if (file_read_at(fd, block, length, start) != length) {
        book_set_status(BookDamaged, "%s: cannot read back %u bytes at %llu", name, length,
                        static_cast<unsigned long long>(start));
        return -1;
    }
    return append_entry(dbh, static_cast<uint32_t>(file), start, block, length);
}

int journal_note_commit(DbHandle *dbh, const uint8_t *header, uint32_t data_free) {
    if (dbh->journal.fd < 0 && journal_create(dbh) != 0) return -1;
    uint8_t state[StateSize];
    std::memcpy(state, header, BookHeaderSize);
    put_u32(state + BookHeaderSize, data_free);
    return append_entry(dbh, CommitEntry, 0, state, StateSize);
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

// Cuts a file that is longer than length back to it. Bytes past the next
// free page or record belong to no state of the book; a failure leaves
// them, harmless, for the next commit.
static void trim_file(int fd, uint64_t length) {
    int64_t size = file_size(fd);
    if (size > 0 && static_cast<uint64_t>(size) > length) file_truncate(fd, length);
}

int journal_finish(DbHandle *dbh) {
    BookJournal *j = &dbh->journal;
    int result = 0;
    if (j->fd >= 0) {
        file_close(j->fd);
        j->fd = -1;
        if (file_remove(dbh->journal_name) != 0) {
            book_set_io_status("cannot remove the journal", dbh->journal_name);
            return -1;
        }
        // The commit is made: the files hold it and no journal undoes it.
        // Only a power cut may bring the journal's name back, which then
        // rolls the book back to the commit before, a whole state too.
        if (file_sync_directory(dbh->journal_name) != 0) {
            book_set_status(BookFailed,
                            "%s: cannot sync the directory of: %s; the changes are saved, but a "
                            "power cut may undo them",
                            dbh->journal_name, std::strerror(errno));
            result = JournalRemovedUnsynced;
        }
    }
    // Only now, with no journal that could need the old bytes: what lies
    // past the committed tree and records (the pages and records of a tree
    // that a rebuild replaced) goes.
    trim_file(dbh->index_file, dbh->fheader.next_free);
    trim_file(dbh->data_file, dbh->data_free);
    // Bytes past the committed lengths belong to no state, so a length
    // that cannot be read may be taken as the committed one.
    int64_t index_length = file_size(dbh->index_file);
    int64_t data_length = file_size(dbh->data_file);
    if (index_length < 0) index_length = dbh->fheader.next_free;
    if (data_length < 0) data_length = dbh->data_free;
    std::memset(j->index_saved, 0, j->index_blocks / 8 + 1);
    std::memset(j->data_saved, 0, j->data_blocks / 8 + 1);
    j->index_blocks = 0;
    j->data_blocks = 0;
    j->synced = 1;
    j->index_length = static_cast<uint64_t>(index_length);
    j->data_length = static_cast<uint64_t>(data_length);
    return result;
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
