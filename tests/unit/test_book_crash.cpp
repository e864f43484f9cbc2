// Crash safety: a child process changes a book in batches with a commit
// after each and is killed with SIGKILL at random moments; every reopen
// must find a sound book equal to the last committed batch. Journals cut
// short or followed by garbage are rolled back as far as they are whole; a
// commit stopped at any of its steps rolls back; a journal that does not
// belong to the files is never applied.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "book/book.h"
#include "platform/platform.h"
#include "tests/unit/book_support.h"

namespace {

constexpr uint32_t P = BtreePageBytes;
constexpr uint64_t KeySpace = 8000;
constexpr int OpsPerBatch = 400;
constexpr int Rounds = 60;
constexpr int MaxDelayMs = 90;

// Messages from the child: it has read the book and starts changing it, a
// commit begins, a commit is done.
enum : uint32_t { ChildReady = 0, CommitBegins = 1, CommitDone = 2 };

// Applies batch b to model and, when dbh is given, to the book: every
// seventh batch is a bulk load of a fresh random set of keys, the others
// random additions, merges and deletions. 0, or -1 when the book refused.
int apply_batch(DbHandle *dbh, BookModel *model, uint64_t b, const std::string &pairs) {
    std::mt19937_64 rng(b * 7919 + 17);
    if (b % 7 == 6) {
        BookModel loaded;
        uint64_t count = rng() % 6000;
        for (uint64_t i = 0; i < count; i++) {
            uint64_t k = rng() % KeySpace;
            loaded[key_bytes(scattered_key(k))] = record_of(k + b);
        }
        *model = loaded;
        if (dbh == nullptr) return 0;
        write_pairs(pairs, loaded);
        return btree_bulk_load(dbh, pairs.c_str()) == 0 ? 0 : -1;
    }
    for (int op = 0; op < OpsPerBatch; op++) {
        uint64_t k = rng() % KeySpace;
        BookKey key = scattered_key(k);
        KeyBytes bytes = key_bytes(key);
        auto found = model->find(bytes);
        if (rng() % 100 < 60) {
            BookRecord record = record_of(k + b);
            if (dbh != nullptr &&
                btree_add_or_merge(dbh, &key, &record, 12, merge_book_records) < 0)
                return -1;
            if (found == model->end()) {
                (*model)[bytes] = record;
            } else {
                merge_book_records(&record, 12, &found->second, 12);
            }
        } else {
            if (dbh != nullptr && btree_delete(dbh, &key) == -2) return -1;
            if (found != model->end()) model->erase(found);
        }
    }
    return 0;
}

void tell(int fd, uint32_t what, uint64_t b) {
    uint32_t message[2] = {what, static_cast<uint32_t>(b)};
    if (write(fd, message, sizeof message) != static_cast<ssize_t>(sizeof message)) _exit(4);
}

// The child: opens the book and runs batches from first on until killed.
[[noreturn]] void run_child(const std::string &base, uint64_t first, int fd) {
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(7);
    DbHandle *dbh = book_open(base.c_str(), 1, BookLockExclusive);
    if (dbh == nullptr) _exit(2);
    BookModel model;
    if (!read_whole_tree(dbh, &model)) _exit(3);
    tell(fd, ChildReady, 0);
    std::string pairs = base + ".pairs";
    for (uint64_t b = first;; b++) {
        if (apply_batch(dbh, &model, b, pairs) != 0) _exit(5);
        tell(fd, CommitBegins, b);
        if (book_commit(dbh) != 0) _exit(6);
        tell(fd, CommitDone, b);
    }
}

} // namespace

TEST(BookCrash, KilledAtRandomMoments) {
    std::string base = scratch_book("crash");
    DbHandle *dbh = fresh_book(base, 1);
    ASSERT_NE(dbh, nullptr);
    ASSERT_EQ(book_close(dbh), 0);
    std::mt19937 rng(4321);
    BookModel committed; // the book after batch last
    int64_t last = -1;
    int rolled_back = 0;
    for (int round = 0; round < Rounds; round++) {
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        fflush(stdout);
        fflush(stderr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(pipe_fds[0]);
            run_child(base, static_cast<uint64_t>(last + 1), pipe_fds[1]);
        }
        close(pipe_fds[1]);
        // The delay counts from the first change: reading the book back
        // takes long on a slow or loaded machine, and a kill before any
        // change tests nothing.
        uint32_t ready[2];
        ASSERT_EQ(read(pipe_fds[0], ready, sizeof ready), static_cast<ssize_t>(sizeof ready));
        ASSERT_EQ(ready[0], ChildReady);
        usleep(1000 * (rng() % MaxDelayMs));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself, status " << status;
        // What the child reported before it died.
        int64_t done = last, begun = last;
        uint32_t message[2];
        while (read(pipe_fds[0], message, sizeof message) == static_cast<ssize_t>(sizeof message)) {
            if (message[0] == CommitDone)
                done = message[1];
            else
                begun = message[1];
        }
        close(pipe_fds[0]);
        // The models of the commit done and of one begun but unconfirmed.
        BookModel after_done = committed, after_begun;
        for (int64_t b = last + 1; b <= done; b++)
            apply_batch(nullptr, &after_done, static_cast<uint64_t>(b), "");
        bool maybe_next = begun > done;
        if (maybe_next) {
            after_begun = after_done;
            apply_batch(nullptr, &after_begun, static_cast<uint64_t>(begun), "");
        }
        rolled_back += file_exists(journal_path(base).c_str()) == 1;
        dbh = book_open(base.c_str(), 16, BookLockExclusive);
        ASSERT_NE(dbh, nullptr) << "round " << round << ": " << BookStatusText;
        EXPECT_FALSE(file_exists(journal_path(base).c_str()));
        BookModel found;
        ASSERT_TRUE(read_whole_tree(dbh, &found)) << BookStatusText;
        if (maybe_next && same_model(found, after_begun)) {
            done = begun;
            after_done = after_begun;
        }
        ASSERT_EQ(check_tree(dbh, after_done), "")
            << "round " << round << ", last commit " << done << (maybe_next ? " or the next" : "");
        ASSERT_EQ(book_close(dbh), 0);
        committed = after_done;
        last = done;
    }
    std::remove((base + ".pairs").c_str());
    // The kills must have reached the book while it was being changed.
    EXPECT_GT(last, 10);
    EXPECT_GT(rolled_back, 0);
}

namespace {

// A committed book of 4000 keys and the same book after a child changed it
// without committing and died: both files written past the commit and a
// journal beside them.
void crashed_book(const std::string &base, BookModel *committed) {
    DbHandle *dbh = fresh_book(base, 1);
    ASSERT_NE(dbh, nullptr);
    committed->clear();
    for (uint64_t i = 0; i < 4000; i++) {
        BookKey key = scattered_key(i);
        BookRecord record = record_of(i);
        ASSERT_EQ(btree_add_or_merge(dbh, &key, &record, 12, nullptr), 1);
        (*committed)[key_bytes(key)] = record;
    }
    ASSERT_EQ(book_close(dbh), 0);
    fflush(stdout);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        DbHandle *child = book_open(base.c_str(), 1, BookLockExclusive);
        for (uint64_t i = 0; child != nullptr && i < 4000; i++) {
            BookKey key = scattered_key(i % 3 == 0 ? i : 10000 + i);
            BookRecord record = record_of(i);
            btree_add_or_merge(child, &key, &record, 12, merge_book_records);
            if (i == 2000) flush_record_cache(child);
        }
        _exit(0);
    }
    int status;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_TRUE(file_exists(journal_path(base).c_str()));
}

void expect_committed(const std::string &base, const BookModel &committed, const char *what) {
    DbHandle *dbh = book_open(base.c_str(), 16, BookLockShared);
    ASSERT_NE(dbh, nullptr) << what << ": " << BookStatusText;
    EXPECT_EQ(check_tree(dbh, committed), "") << what;
    book_close(dbh);
    EXPECT_FALSE(file_exists(journal_path(base).c_str())) << what;
}

} // namespace

// Garbage after the last whole entry (an entry torn by the crash, or bytes
// that fail the checksum) is ignored; the whole entries are rolled back.
TEST(BookCrash, TornJournalTail) {
    std::string base = scratch_book("torn");
    BookModel committed;
    crashed_book(base, &committed);
    const std::vector<uint8_t> index = read_file(index_path(base)),
                               data = read_file(data_path(base)),
                               journal = read_file(journal_path(base));
    struct Case {
        const char *what;
        std::vector<uint8_t> tail;
    };
    std::vector<uint8_t> bad_entry(20 + 100, 0);
    bad_entry[12] = 100; // an index-file entry of 100 bytes at offset 0 with a wrong checksum
    const Case cases[] = {
        {"nothing after the entries", {}},
        {"half an entry header", {1, 0, 0, 0, 0x1A, 0}},
        {"an entry that fails its checksum", bad_entry},
        {"an entry longer than the journal",
         {0, 0, 0, 0, 26, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 1, 2, 3, 4, 9, 9, 9, 9, 9, 9}},
    };
    for (const Case &c : cases) {
        write_file(index_path(base), index);
        write_file(data_path(base), data);
        std::vector<uint8_t> torn = journal;
        torn.insert(torn.end(), c.tail.begin(), c.tail.end());
        write_file(journal_path(base), torn);
        expect_committed(base, committed, c.what);
    }
}

// A journal whose own header is not whole was cut before any book write.
TEST(BookCrash, TornJournalHeader) {
    std::string base = scratch_book("tornhead");
    DbHandle *dbh = fresh_book(base, 16);
    ASSERT_NE(dbh, nullptr);
    BookModel committed;
    for (uint64_t i = 0; i < 500; i++) {
        BookKey key = scattered_key(i);
        BookRecord record = record_of(i);
        ASSERT_EQ(btree_add_or_merge(dbh, &key, &record, 12, nullptr), 1);
        committed[key_bytes(key)] = record;
    }
    ASSERT_EQ(book_close(dbh), 0);
    // Headers of this version (58 bytes) and of the one before (28).
    for (uint8_t version : {2, 1}) {
        for (size_t cut : {0u, 1u, 13u, version == 2 ? 57u : 27u}) {
            std::vector<uint8_t> head(58, 0);
            const uint8_t start[8] = {0x5A, 0x4A, 0x4E, 0x4C, version, 0, 0, 0};
            std::memcpy(head.data(), start, sizeof start);
            head.resize(cut);
            write_file(journal_path(base), head);
            expect_committed(base, committed, "cut journal header");
        }
    }
}

namespace {

using Bytes = std::vector<uint8_t>;

// Both files of a book.
struct BookBytes {
    Bytes index, data;
};

BookBytes book_bytes(const std::string &base) {
    return {read_file(index_path(base)), read_file(data_path(base))};
}

void write_book_bytes(const std::string &base, const BookBytes &b) {
    write_file(index_path(base), b.index);
    write_file(data_path(base), b.data);
}

// The journal's format, written here from its description: CRC-32 of the
// standard reflected polynomial, little-endian fields.
uint32_t crc32_of(const uint8_t *bytes, size_t length, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < length; i++) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; k++)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

void append_u32(Bytes &b, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void append_u64(Bytes &b, uint64_t v) {
    append_u32(b, static_cast<uint32_t>(v));
    append_u32(b, static_cast<uint32_t>(v >> 32));
}

// An entry: file 0 (index), 1 (records) or 2 (the state a commit is about
// to write), its offset and bytes.
struct Entry {
    uint32_t file;
    uint64_t offset;
    Bytes bytes;
};

// The header and data_free of a book's files, as a commit entry holds them.
Bytes state_of(const BookBytes &b) {
    Bytes state(30);
    std::copy(b.index.begin(), b.index.begin() + 26, state.begin());
    std::copy(b.data.begin(), b.data.begin() + 4, state.begin() + 26);
    return state;
}

// A journal made for the book old: version 2 records its lengths and its
// state, version 1 only its lengths.
Bytes journal_of(uint32_t version, const BookBytes &old, const std::vector<Entry> &entries) {
    Bytes j;
    append_u32(j, 0x4C4E4A5A);
    append_u32(j, version);
    append_u64(j, old.index.size());
    append_u64(j, old.data.size());
    if (version == 2) {
        Bytes state = state_of(old);
        j.insert(j.end(), state.begin(), state.end());
    }
    append_u32(j, crc32_of(j.data(), j.size()));
    for (const Entry &e : entries) {
        Bytes head;
        append_u32(head, e.file);
        append_u64(head, e.offset);
        append_u32(head, static_cast<uint32_t>(e.bytes.size()));
        append_u32(head, crc32_of(e.bytes.data(), e.bytes.size(), crc32_of(head.data(), 16)));
        j.insert(j.end(), head.begin(), head.end());
        j.insert(j.end(), e.bytes.begin(), e.bytes.end());
    }
    return j;
}

// The old bytes of every block of old that now overwrote: the header and
// each page of the index file, each 4096 bytes of the record file, within
// old's lengths. with_states: also the blocks that hold the header and
// data_free (a commit saves them; changes before a commit do not).
std::vector<Entry> overwritten_blocks(const BookBytes &old, const BookBytes &now,
                                      bool with_states) {
    std::vector<Entry> entries;
    auto block = [&](uint32_t file, const Bytes &a, const Bytes &b, size_t start, size_t end) {
        end = std::min(end, a.size());
        if (start >= end) return;
        if (!with_states && start == 0) return;
        if (b.size() >= end && std::equal(a.begin() + start, a.begin() + end, b.begin() + start))
            return;
        entries.push_back({file, start, Bytes(a.begin() + start, a.begin() + end)});
    };
    for (size_t at = 26; at < old.index.size(); at += P)
        block(0, old.index, now.index, at, at + P);
    for (size_t at = 0; at < old.data.size(); at += 4096)
        block(1, old.data, now.data, at, at + 4096);
    block(0, old.index, now.index, 0, 26);
    return entries;
}

// A book of n scattered keys from first on, committed.
void keys_book(const std::string &base, uint64_t first, uint64_t n, BookModel *model) {
    DbHandle *dbh = fresh_book(base, 16);
    ASSERT_NE(dbh, nullptr);
    model->clear();
    for (uint64_t i = first; i < first + n; i++) {
        BookKey key = scattered_key(i);
        BookRecord record = record_of(i);
        ASSERT_EQ(btree_add_or_merge(dbh, &key, &record, 12, nullptr), 1);
        (*model)[key_bytes(key)] = record;
    }
    ASSERT_EQ(book_close(dbh), 0);
}

// Both opens refuse the book with a message naming the journal, and not a
// byte of the three files changes.
void expect_refused(const std::string &base, const char *what) {
    const BookBytes before = book_bytes(base);
    const Bytes journal = read_file(journal_path(base));
    for (int lock : {BookLockShared, BookLockExclusive}) {
        EXPECT_EQ(book_open(base.c_str(), 16, lock), nullptr) << what;
        EXPECT_EQ(BookStatus, BookDamaged) << what;
        EXPECT_NE(std::string(BookStatusText).find(journal_path(base)), std::string::npos)
            << what << ": " << BookStatusText;
    }
    const BookBytes after = book_bytes(base);
    EXPECT_TRUE(after.index == before.index) << what;
    EXPECT_TRUE(after.data == before.data) << what;
    EXPECT_TRUE(read_file(journal_path(base)) == journal) << what;
}

} // namespace

// A journal is never applied to files it was not made for, however sound
// its checksums: one of another book, one left beside a backup of an
// earlier state, or an old one beside the files of a later commit.
TEST(BookCrash, JournalOfOtherFilesIsRefused) {
    const std::string base = scratch_book("foreign"), other = scratch_book("foreign_other");
    BookModel model, crashed;
    // A crash journal of this book (made for its 4000 keys), and the files
    // that crashed beside it.
    crashed_book(base, &crashed);
    const Bytes crash_journal = read_file(journal_path(base));
    const BookBytes crash_files = book_bytes(base);
    // A crash journal of another book.
    crashed_book(other, &model);
    const Bytes other_journal = read_file(journal_path(other));
    remove_book(other);
    // A sound book of other keys, and an empty one.
    keys_book(other, 50000, 3000, &model);
    const BookBytes sound = book_bytes(other);
    keys_book(other, 0, 0, &model);
    const BookBytes empty = book_bytes(other);
    remove_book(other);
    // The book this journal came from, before (1000 of its keys) and
    // after its commits (4000 keys and 500 more).
    keys_book(other, 0, 1000, &model);
    const BookBytes earlier = book_bytes(other);
    remove_book(other);
    write_book_bytes(base, crash_files);
    write_file(journal_path(base), crash_journal);
    BookModel later = book_model(base);
    ASSERT_EQ(later.size(), 4000u);
    DbHandle *dbh = book_open(base.c_str(), 16, BookLockExclusive);
    ASSERT_NE(dbh, nullptr);
    for (uint64_t i = 20000; i < 20500; i++) {
        BookKey key = scattered_key(i);
        BookRecord record = record_of(i);
        ASSERT_EQ(btree_add_or_merge(dbh, &key, &record, 12, nullptr), 1);
        later[key_bytes(key)] = record;
    }
    ASSERT_EQ(book_close(dbh), 0);
    const BookBytes after = book_bytes(base);

    Bytes unknown = journal_of(2, sound, {});
    unknown[4] = 3;
    struct Case {
        const char *what;
        BookBytes files;
        Bytes journal;
    };
    const Case cases[] = {
        {"a journal of an empty book, version 1", sound, journal_of(1, empty, {})},
        {"a journal of an empty book", sound, journal_of(2, empty, {})},
        {"a crash journal of another book", sound, other_journal},
        {"a crash journal beside a backup of an earlier state", earlier, crash_journal},
        {"an old crash journal beside a later commit", after, crash_journal},
        {"a journal of a version to come", sound, unknown},
    };
    for (const Case &c : cases) {
        write_book_bytes(base, c.files);
        write_file(journal_path(base), c.journal);
        expect_refused(base, c.what);
    }
    // The later commit is still whole once the stale journal is gone.
    write_book_bytes(base, after);
    std::remove(journal_path(base).c_str());
    EXPECT_TRUE(same_model(book_model(base), later));
}

// A commit interrupted at any of its steps rolls back to the book before
// it, byte for byte: before the new header was written, between the
// header and data_free, and after both (the journal still there). So do
// the journals of the version before, which recorded no states, as far as
// they show the files to be theirs; the others are refused.
TEST(BookCrash, InterruptedCommitRollsBack) {
    const std::string base = scratch_book("interrupted");
    BookModel model;
    keys_book(base, 0, 4000, &model);
    const BookBytes before = book_bytes(base);
    DbHandle *dbh = book_open(base.c_str(), 16, BookLockExclusive);
    ASSERT_NE(dbh, nullptr);
    for (uint64_t i = 4000; i < 7000; i++) {
        BookKey key = scattered_key(i);
        BookRecord record = record_of(i);
        ASSERT_EQ(btree_add_or_merge(dbh, &key, &record, 12, nullptr), 1);
    }
    ASSERT_EQ(book_close(dbh), 0);
    const BookBytes committed = book_bytes(base);
    ASSERT_FALSE(state_of(before) == state_of(committed));
    // The files with the new pages and records and the old header or
    // data_free, or both.
    BookBytes old_header = committed, old_data_free = committed, unwritten = committed;
    std::copy(before.index.begin(), before.index.begin() + 26, old_header.index.begin());
    std::copy(before.data.begin(), before.data.begin() + 4, old_data_free.data.begin());
    std::copy(before.index.begin(), before.index.begin() + 26, unwritten.index.begin());
    std::copy(before.data.begin(), before.data.begin() + 4, unwritten.data.begin());
    std::vector<Entry> commit = overwritten_blocks(before, committed, true);
    commit.push_back({2, 0, state_of(committed)});
    const std::vector<Entry> no_note = overwritten_blocks(before, committed, true),
                             changes = overwritten_blocks(before, committed, false);
    struct Case {
        const char *what;
        BookBytes files;
        Bytes journal;
        bool rolled_back;
    };
    const Case cases[] = {
        {"before the header", unwritten, journal_of(2, before, commit), true},
        {"between header and data_free", old_data_free, journal_of(2, before, commit), true},
        {"data_free first", old_header, journal_of(2, before, commit), true},
        {"after both", committed, journal_of(2, before, commit), true},
        {"after both, a journal without the note", committed, journal_of(2, before, no_note),
         false},
        {"version 1, before the header", unwritten, journal_of(1, before, no_note), true},
        {"version 1, changes before the commit", unwritten, journal_of(1, before, changes), true},
        {"version 1, after the header", committed, journal_of(1, before, no_note), false},
    };
    for (const Case &c : cases) {
        write_book_bytes(base, c.files);
        write_file(journal_path(base), c.journal);
        if (!c.rolled_back) {
            expect_refused(base, c.what);
            continue;
        }
        dbh = book_open(base.c_str(), 16, BookLockShared);
        ASSERT_NE(dbh, nullptr) << c.what << ": " << BookStatusText;
        EXPECT_EQ(check_tree(dbh, model), "") << c.what;
        book_close(dbh);
        const BookBytes now = book_bytes(base);
        EXPECT_TRUE(now.index == before.index) << c.what;
        EXPECT_TRUE(now.data == before.data) << c.what;
        EXPECT_FALSE(file_exists(journal_path(base).c_str())) << c.what;
    }
}

// A rebuild of a large book killed at random moments: every reopen finds
// the old book or the new one, whole, and never a journal left behind.
TEST(BookCrash, RebuildKilledLeavesTheOldBookOrTheNew) {
    const std::string base = scratch_book("rebuild_kill");
    const std::string old_pairs = base + ".old", new_pairs = base + ".new";
    BookModel old_model, new_model;
    for (uint64_t i = 0; i < 120000; i++)
        old_model[key_bytes(scattered_key(i))] = record_of(i);
    for (uint64_t i = 60000; i < 160000; i++)
        new_model[key_bytes(scattered_key(i))] = record_of(i + 7);
    write_pairs(old_pairs, old_model);
    write_pairs(new_pairs, new_model);
    std::mt19937 rng(99);
    int old_seen = 0, new_seen = 0;
    for (int round = 0; round < 12; round++) {
        DbHandle *dbh = fresh_book(base, 64);
        ASSERT_NE(dbh, nullptr);
        testing::internal::CaptureStdout();
        ASSERT_EQ(btree_bulk_load(dbh, old_pairs.c_str()), 0) << BookStatusText;
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(book_close(dbh), 0);
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        fflush(stdout);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (freopen("/dev/null", "w", stdout) == nullptr) _exit(7);
            DbHandle *child = book_open(base.c_str(), 64, BookLockExclusive);
            if (child == nullptr) _exit(2);
            tell(pipe_fds[1], ChildReady, 0);
            int r = btree_bulk_load(child, new_pairs.c_str()) == 0 && book_close(child) == 0;
            _exit(r ? 0 : 3);
        }
        close(pipe_fds[1]);
        uint32_t ready[2];
        ASSERT_EQ(read(pipe_fds[0], ready, sizeof ready), static_cast<ssize_t>(sizeof ready));
        close(pipe_fds[0]);
        usleep(1000 * (rng() % 250));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) == 0) << status;
        dbh = book_open(base.c_str(), 64, BookLockShared);
        ASSERT_NE(dbh, nullptr) << "round " << round << ": " << BookStatusText;
        EXPECT_FALSE(file_exists(journal_path(base).c_str()));
        BookModel found;
        ASSERT_TRUE(read_whole_tree(dbh, &found)) << BookStatusText;
        const bool is_old = same_model(found, old_model);
        ASSERT_TRUE(is_old || same_model(found, new_model)) << "round " << round;
        ASSERT_EQ(check_tree(dbh, is_old ? old_model : new_model), "") << "round " << round;
        book_close(dbh);
        (is_old ? old_seen : new_seen)++;
    }
    std::remove(old_pairs.c_str());
    std::remove(new_pairs.c_str());
    // Kills before and after the commit (not asserted: it depends on the
    // machine's speed).
    printf("old book %d times, new book %d times\n", old_seen, new_seen);
}
