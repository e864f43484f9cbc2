// Crash safety: a child process changes a book in batches with a commit
// after each and is killed with SIGKILL at random moments; every reopen
// must find a sound book equal to the last committed batch. Journals cut
// short or followed by garbage are rolled back as far as they are whole.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "book/book.h"
#include "platform/platform.h"
#include "tests/unit/book_support.h"

namespace {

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
    for (size_t cut : {0u, 1u, 13u, 27u}) {
        std::vector<uint8_t> head(28, 0);
        const uint8_t start[8] = {0x5A, 0x4A, 0x4E, 0x4C, 1, 0, 0, 0};
        std::memcpy(head.data(), start, sizeof start);
        head.resize(cut);
        write_file(journal_path(base), head);
        expect_committed(base, committed, "cut journal header");
    }
}
