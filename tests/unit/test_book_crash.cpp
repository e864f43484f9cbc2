// Crash safety of the book. A change (commits of random changes, a rebuild
// by bulk load, a build, an import, the rollback of a journal) is run once
// with its file calls traced and then again for every call k, ended there
// by a crash: the process killed, or a power cut that loses the writes not
// yet synced. Every reopen must find the book of the last commit before
// call k, whose end is the removal of the journal. The same calls failing
// instead leave the last commit too, and the change says that it failed.
// Journals cut short or followed by garbage are rolled back as far as they
// are whole; a commit stopped at any of its steps rolls back; a journal
// that does not belong to the files is never applied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "book/book.h"
#include "platform/platform.h"
#include "tests/unit/book_support.h"
#include "tests/unit/fault_support.h"
#include "tests/unit/import_support.h"

namespace {

constexpr uint32_t P = BtreePageBytes;
constexpr uint64_t KeySpace = 8000;
// Pairs in the run list of a build: for the games of games_file, several
// runs and two merge passes.
constexpr int32_t ShortRunList = 300;

// Applies batch b of ops random additions, merges and deletions to model
// and, when dbh is given, to the book. 0, or -1 when the book refused.
int change_keys(DbHandle *dbh, BookModel *model, uint64_t b, int ops) {
    std::mt19937_64 rng(b * 7919 + 17);
    for (int op = 0; op < ops; op++) {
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

// A fresh random set of keys for batch b, as a bulk load would store it.
BookModel loaded_keys(uint64_t b, uint64_t count) {
    std::mt19937_64 rng(b * 104729 + 5);
    BookModel loaded;
    for (uint64_t i = 0; i < count; i++) {
        uint64_t k = rng() % KeySpace;
        loaded[key_bytes(scattered_key(k))] = record_of(k + b);
    }
    return loaded;
}

// What a change does to the book at base: it opens the book, changes and
// commits it, and closes it. 0 when all of it went well; else why says
// what failed.
using ChangeRun = std::function<int(std::string *why)>;

// A change to be crashed at every call: the files it starts from, the
// files of the book's last commit before it (the same, but for a journal
// left by a crash), its run and the book after each of its commits, the
// first being the book it starts from.
struct Change {
    std::string what;
    BookFiles start, committed;
    ChangeRun run;
    std::vector<BookModel> commits;
    std::string directory; // where it runs, when it makes files there (a build)
};

// The book at base, reopened after a crash or a failure that left commits
// of the change on disk: no journal left beside it and, for none, the
// files it started from, byte for byte; else the tree of that commit.
void expect_commit(const std::string &base, const Change &change, int commits,
                   const std::string &where) {
    SCOPED_TRACE(change.what + ", " + where + ", commits " + std::to_string(commits));
    DbHandle *dbh = book_open(base.c_str(), 16, BookLockExclusive);
    ASSERT_NE(dbh, nullptr) << BookStatusText;
    EXPECT_EQ(file_exists(journal_path(base).c_str()), 0);
    if (commits > 0) {
        EXPECT_EQ(check_tree(dbh, change.commits[commits]), "");
    }
    ASSERT_EQ(book_close(dbh), 0) << BookStatusText;
    if (!change.directory.empty()) {
        EXPECT_EQ(build_leftovers(change.directory), "");
    }
    if (commits == 0) {
        const BookFiles now = book_files(base);
        EXPECT_TRUE(now.index == change.committed.index && now.data == change.committed.data)
            << "not the files of the last commit";
    }
}

// Runs the change to its end, traced: it must succeed, with one removal of
// the journal for each of its commits, and leave its last commit.
CallTrace trace_change(const std::string &base, const Change &change) {
    put_book_files(base, change.start);
    std::string why;
    CallTrace trace = trace_file_calls([&] { return change.run(&why); });
    EXPECT_EQ(trace.result, 0) << change.what << ": " << why;
    const int commits = static_cast<int>(change.commits.size()) - 1;
    EXPECT_EQ(removals_before(trace, static_cast<int>(trace.calls.size()) + 1), commits)
        << change.what;
    expect_commit(base, change, commits, "run to its end");
    return trace;
}

// The failures the running test has had so far.
int failures_so_far() {
    return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// Crashes the change at each of its calls under each crash model; the
// first call that goes wrong under a model ends its loop.
void crash_at_every_call(const std::string &base, const Change &change) {
    const CallTrace trace = trace_change(base, change);
    const int calls = static_cast<int>(trace.calls.size());
    for (const CrashModel &model : CrashModels) {
        const int failures = failures_so_far();
        for (int k = 1; k <= calls && failures_so_far() == failures; k++) {
            put_book_files(base, change.start);
            const int status = run_crashed_at([&] { return change.run(nullptr); }, k, model.crash);
            const std::string where = std::string(model.name) + " at call " + std::to_string(k) +
                                      " of " + std::to_string(calls);
            ASSERT_EQ(status, CrashedStatus) << change.what << ", " << where;
            expect_commit(base, change, removals_before(trace, k), where);
        }
    }
}

// Fails each call of the change, once and from there on: the change must
// say that it failed, unless what failed could do no harm, and the book
// must be the last commit it made, or its last commit when it says that
// all went well. The first call that goes wrong ends its loop.
void fail_at_every_call(const std::string &base, const Change &change) {
    const CallTrace trace = trace_change(base, change);
    const int calls = static_cast<int>(trace.calls.size());
    const int last = static_cast<int>(change.commits.size()) - 1;
    for (bool every : {false, true}) {
        const int failures = failures_so_far();
        for (int k = 1; k <= calls && failures_so_far() == failures; k++) {
            put_book_files(base, change.start);
            std::string why;
            int result;
            {
                FailingCall failing(k, every);
                result = change.run(&why);
            }
            const int commits = removals_before(trace, k);
            const std::string where =
                std::string(every ? "every call failing from call " : "failing call ") +
                std::to_string(k) + " of " + std::to_string(calls);
            if (commits < last) {
                EXPECT_NE(result, 0) << change.what << ", " << where << ": said nothing";
            }
            if (result != 0) {
                EXPECT_NE(why, "") << change.what << ", " << where;
            }
            expect_commit(base, change, result == 0 ? last : commits, where);
        }
    }
}

// Keeps what failed, the book's status text, and returns result.
int failed(std::string *why, int result) {
    if (why != nullptr) *why = BookStatusText;
    return result;
}

// After a failed change, as its callers do: keeps what failed, undoes the
// changes since the last commit and closes the book; returns result.
int abandoned(DbHandle *dbh, std::string *why, int result) {
    failed(why, result);
    book_rollback(dbh);
    book_close(dbh);
    return result;
}

// A book at base of the keys of model, committed; its files.
BookFiles book_of(const std::string &base, const BookModel &model) {
    remove_book(base);
    DbHandle *dbh = nullptr;
    std::string out;
    with_output_kept([&] { return (dbh = create_book_database(base.c_str())) != nullptr; }, &out);
    EXPECT_NE(dbh, nullptr) << BookStatusText;
    if (dbh == nullptr) return {};
    for (const auto &[bytes, record] : model) {
        BookKey key = key_of(bytes);
        EXPECT_EQ(btree_add_or_merge(dbh, &key, &record, 12, nullptr), 1);
    }
    EXPECT_EQ(book_close(dbh), 0);
    return book_files(base);
}

// Batches of random changes, each committed, through a page cache of sets
// sets: 1 writes pages as they are evicted, long before the commit.
Change commits_of_batches(const std::string &base, const char *what, int sets,
                          const std::vector<uint64_t> &batches, int ops) {
    Change change;
    change.what = what;
    BookModel model = loaded_keys(1, 3000);
    change.start = change.committed = book_of(base, model);
    change.commits.push_back(model);
    for (uint64_t b : batches) {
        change_keys(nullptr, &model, b, ops);
        change.commits.push_back(model);
    }
    change.run = [base, sets, batches, ops](std::string *why) {
        DbHandle *dbh = book_open(base.c_str(), sets, BookLockExclusive);
        if (dbh == nullptr) return failed(why, 2);
        BookModel scratch;
        for (uint64_t b : batches) {
            if (change_keys(dbh, &scratch, b, ops) != 0 || book_commit(dbh) != 0)
                return abandoned(dbh, why, 3);
        }
        return book_close(dbh) == 0 ? 0 : failed(why, 4);
    };
    return change;
}

// A rebuild: changes made and not committed, then a bulk load of other
// keys, which commits them first.
Change rebuild(const std::string &base) {
    Change change;
    change.what = "a rebuild after uncommitted changes";
    BookModel model = loaded_keys(2, 3000);
    change.start = change.committed = book_of(base, model);
    change.commits.push_back(model);
    change_keys(nullptr, &model, 3, 40);
    change.commits.push_back(model);
    const BookModel loaded = loaded_keys(4, 5000);
    change.commits.push_back(loaded);
    const std::string pairs = base + ".pairs";
    write_pairs(pairs, loaded);
    change.run = [base, pairs](std::string *why) {
        DbHandle *dbh = book_open(base.c_str(), 16, BookLockExclusive);
        if (dbh == nullptr) return failed(why, 2);
        BookModel scratch;
        std::string out;
        if (change_keys(dbh, &scratch, 3, 40) != 0 ||
            with_output_kept([&] { return btree_bulk_load(dbh, pairs.c_str()); }, &out) != 0)
            return abandoned(dbh, why, 3);
        return book_close(dbh) == 0 ? 0 : failed(why, 4);
    };
    return change;
}

// Runs what with the working directory dir and its output kept; what it
// returns, with its output in *out.
int in_directory(const std::string &dir, std::string *out, const std::function<int()> &what) {
    char old[4096];
    if (getcwd(old, sizeof old) == nullptr || chdir(dir.c_str()) != 0) return -1;
    const int result = with_output_kept(what, out);
    return chdir(old) == 0 ? result : -1;
}

// A change whose end is known only by running it: run once on its start,
// the book it leaves is its last commit.
void add_last_commit(const std::string &base, Change *change) {
    put_book_files(base, change->start);
    std::string why;
    ASSERT_EQ(change->run(&why), 0) << change->what << ": " << why;
    change->commits.push_back(book_model(base));
}

// The rollback of what a crash left of change: the journal as full as it
// gets, the crash having come just before the commit's removal of it.
Change rollback(const std::string &base, const Change &change) {
    Change undo;
    undo.what = "the rollback of " + change.what;
    const CallTrace trace = trace_file_calls([&] {
        put_book_files(base, change.start);
        return change.run(nullptr);
    });
    int removal = 1;
    while (removals_before(trace, removal + 1) == 0)
        removal++;
    put_book_files(base, change.start);
    EXPECT_EQ(run_crashed_at([&] { return change.run(nullptr); }, removal, CrashKeepsWrites),
              CrashedStatus);
    undo.start = book_files(base);
    EXPECT_FALSE(undo.start.journal.empty());
    undo.committed = change.committed;
    undo.commits = {change.commits[0], change.commits[0]};
    undo.run = [base](std::string *why) {
        DbHandle *dbh = book_open(base.c_str(), 16, BookLockExclusive);
        if (dbh == nullptr) return failed(why, 2);
        return book_close(dbh) == 0 ? 0 : failed(why, 4);
    };
    return undo;
}

// A file of random games in dir to build or import.
std::string games_file(const std::string &dir, const char *name, int games) {
    const std::string pgn = dir + "/" + name;
    write_text(pgn, random_games(games, 30, 31, false));
    return pgn;
}

// What a change that reads games does with the book and the file of
// games: 0 when it went well.
using GamesWork = std::function<int(DbHandle *dbh, const char *pgn)>;

// A change that reads games: work reads the file name of random games
// (games of them) in dir, with dir as the working directory, into a book
// of other keys (loaded_keys of batch seed) opened with a cache of sets
// sets.
Change reading_games(const std::string &base, const std::string &dir, const char *what,
                     uint64_t seed, const char *name, int games, int sets, const GamesWork &work) {
    Change change;
    change.what = what;
    const BookModel model = loaded_keys(seed, 3000);
    change.start = change.committed = book_of(base, model);
    change.commits.push_back(model);
    const std::string pgn = games_file(dir, name, games);
    change.run = [base, dir, pgn, sets, work](std::string *why) {
        DbHandle *dbh = book_open(base.c_str(), sets, BookLockExclusive);
        if (dbh == nullptr) return failed(why, 2);
        std::string out;
        const int result = in_directory(dir, &out, [&] { return work(dbh, pgn.c_str()); });
        if (result != 0) {
            if (why != nullptr) *why = out;
            book_close(dbh);
            return 3;
        }
        return book_close(dbh) == 0 ? 0 : failed(why, 4);
    };
    add_last_commit(base, &change);
    return change;
}

// A build of games into a book of other keys, with a run list short enough
// for several runs and merge passes.
Change build(const std::string &base, const std::string &dir) {
    Change change = reading_games(
        base, dir, "a build", 5, "build.pgn", 60, 64, [](DbHandle *dbh, const char *pgn) {
            RunListLimit = ShortRunList;
            const int result = book_build(dbh, pgn, DefaultPlyLimit, DefaultWinPercent);
            RunListLimit = DefaultRunListLimit;
            return result;
        });
    change.directory = dir;
    return change;
}

// An import of games through a small cache, whose evictions write pages
// while the games are read.
Change import(const std::string &base, const std::string &dir) {
    return reading_games(base, dir, "an import", 6, "import.pgn", 12, 4,
                         [](DbHandle *dbh, const char *pgn) {
                             const int result = import_pgn_games(dbh, pgn, DefaultPlyLimit);
                             return result == ImportDone ? 0 : 1;
                         });
}

// The changes crashed and failed at every call, each in a test of its own:
// commits of random changes through a small cache, whose evictions write
// pages between the commits, and with every change written at its commit;
// two commits in a row; a rebuild that commits the changes before it
// first; a build, whose run files have no names, so that nothing of them
// may outlive it; an import; the rollback of a journal, which the next
// open does all the same.
struct ChangeKind {
    const char *name;
    Change (*make)(const std::string &base, const std::string &dir);
};
const ChangeKind ChangeKinds[] = {
    {"SmallCache",
     [](const std::string &base, const std::string &) {
         return commits_of_batches(base, "changes through a small cache", 1, {11}, 150);
     }},
    {"WrittenAtTheCommit",
     [](const std::string &base, const std::string &) {
         return commits_of_batches(base, "changes written at the commit", 64, {12}, 300);
     }},
    {"TwoCommits",
     [](const std::string &base, const std::string &) {
         return commits_of_batches(base, "two commits in a row", 1, {13, 14}, 60);
     }},
    {"Rebuild", [](const std::string &base, const std::string &) { return rebuild(base); }},
    {"Build", build},
    {"Import", import},
    {"Rollback",
     [](const std::string &base, const std::string &) {
         return rollback(base,
                         commits_of_batches(base, "changes through a small cache", 1, {11}, 150));
     }},
};

void PrintTo(const ChangeKind &kind, std::ostream *os) {
    *os << kind.name;
}

// Every test here works on books in memory with syncs skipped: what it
// checks is what a crash or a failure leaves behind, and it must not wait
// on a busy disk.
class BookCrash : public testing::Test {
    MemoryScratch scratch;
    SyncsSkipped skipped;
};

// The same for the change of the test's kind, made in base and dir.
class BookCrashOf : public testing::TestWithParam<ChangeKind> {
    MemoryScratch scratch;
    SyncsSkipped skipped;

  protected:
    Change change() {
        base = scratch_book("crash");
        dir = scratch_directory("crash");
        return GetParam().make(base, dir);
    }
    std::string base, dir;
};

} // namespace

TEST_P(BookCrashOf, EveryCall) {
    const Change c = change();
    crash_at_every_call(base, c);
}

TEST_P(BookCrashOf, EveryCallFailing) {
    const Change c = change();
    fail_at_every_call(base, c);
}

std::string kind_name(const testing::TestParamInfo<ChangeKind> &param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Changes, BookCrashOf, testing::ValuesIn(ChangeKinds), kind_name);

namespace {

// A committed book of 4000 keys and the same book after a child changed it
// without committing and died: both files written past the commit and a
// journal beside them.
void crashed_book(const std::string &base, BookModel *committed) {
    DbHandle *dbh = fresh_book(base, 1);
    ASSERT_NE(dbh, nullptr);
    committed->clear();
    add_keys(dbh, 0, 4000, committed);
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
TEST_F(BookCrash, TornJournalTail) {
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
TEST_F(BookCrash, TornJournalHeader) {
    std::string base = scratch_book("tornhead");
    DbHandle *dbh = fresh_book(base, 16);
    ASSERT_NE(dbh, nullptr);
    BookModel committed;
    add_keys(dbh, 0, 500, &committed);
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
Bytes state_of(const BookFiles &b) {
    Bytes state(30);
    std::copy(b.index.begin(), b.index.begin() + 26, state.begin());
    std::copy(b.data.begin(), b.data.begin() + 4, state.begin() + 26);
    return state;
}

// A journal made for the book old: version 2 records its lengths and its
// state, version 1 only its lengths.
Bytes journal_of(uint32_t version, const BookFiles &old, const std::vector<Entry> &entries) {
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
std::vector<Entry> overwritten_blocks(const BookFiles &old, const BookFiles &now,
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
    add_keys(dbh, first, n, model);
    ASSERT_EQ(book_close(dbh), 0);
}

// Both opens refuse the book with a message naming the journal, and not a
// byte of the three files changes.
void expect_refused(const std::string &base, const char *what) {
    const BookFiles before = book_files(base);
    const Bytes journal = read_file(journal_path(base));
    for (int lock : {BookLockShared, BookLockExclusive}) {
        EXPECT_EQ(book_open(base.c_str(), 16, lock), nullptr) << what;
        EXPECT_EQ(BookStatus, BookDamaged) << what;
        EXPECT_NE(std::string(BookStatusText).find(journal_path(base)), std::string::npos)
            << what << ": " << BookStatusText;
    }
    const BookFiles after = book_files(base);
    EXPECT_TRUE(after.index == before.index) << what;
    EXPECT_TRUE(after.data == before.data) << what;
    EXPECT_TRUE(read_file(journal_path(base)) == journal) << what;
}

} // namespace

// A journal is never applied to files it was not made for, however sound
// its checksums: one of another book, one left beside a backup of an
// earlier state, or an old one beside the files of a later commit.
TEST_F(BookCrash, JournalOfOtherFilesIsRefused) {
    const std::string base = scratch_book("foreign"), other = scratch_book("foreign_other");
    BookModel model, crashed;
    // A crash journal of this book (made for its 4000 keys), and the files
    // that crashed beside it.
    crashed_book(base, &crashed);
    const Bytes crash_journal = read_file(journal_path(base));
    const BookFiles crash_files = book_files(base);
    // A crash journal of another book.
    crashed_book(other, &model);
    const Bytes other_journal = read_file(journal_path(other));
    remove_book(other);
    // A sound book of other keys, and an empty one.
    keys_book(other, 50000, 3000, &model);
    const BookFiles sound = book_files(other);
    keys_book(other, 0, 0, &model);
    const BookFiles empty = book_files(other);
    remove_book(other);
    // The book this journal came from, before (1000 of its keys) and
    // after its commits (4000 keys and 500 more).
    keys_book(other, 0, 1000, &model);
    const BookFiles earlier = book_files(other);
    remove_book(other);
    put_book_files(base, crash_files); // with crash_journal
    BookModel later = book_model(base);
    ASSERT_EQ(later.size(), 4000u);
    DbHandle *dbh = book_open(base.c_str(), 16, BookLockExclusive);
    ASSERT_NE(dbh, nullptr);
    add_keys(dbh, 20000, 500, &later);
    ASSERT_EQ(book_close(dbh), 0);
    const BookFiles after = book_files(base);

    Bytes unknown = journal_of(2, sound, {});
    unknown[4] = 3;
    struct Case {
        const char *what;
        BookFiles files;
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
        put_book_files(base, c.files);
        write_file(journal_path(base), c.journal);
        expect_refused(base, c.what);
    }
    // The later commit is still whole once the stale journal is gone.
    put_book_files(base, after); // no journal
    EXPECT_TRUE(same_model(book_model(base), later));
}

// A commit interrupted at any of its steps rolls back to the book before
// it, byte for byte: before the new header was written, between the
// header and data_free, and after both (the journal still there). So do
// the journals of the version before, which recorded no states, as far as
// they show the files to be theirs; the others are refused.
TEST_F(BookCrash, InterruptedCommitRollsBack) {
    const std::string base = scratch_book("interrupted");
    BookModel model;
    keys_book(base, 0, 4000, &model);
    const BookFiles before = book_files(base);
    DbHandle *dbh = book_open(base.c_str(), 16, BookLockExclusive);
    ASSERT_NE(dbh, nullptr);
    add_keys(dbh, 4000, 3000);
    ASSERT_EQ(book_close(dbh), 0);
    const BookFiles committed = book_files(base);
    ASSERT_FALSE(state_of(before) == state_of(committed));
    // The files with the new pages and records and the old header or
    // data_free, or both.
    BookFiles old_header = committed, old_data_free = committed, unwritten = committed;
    std::copy(before.index.begin(), before.index.begin() + 26, old_header.index.begin());
    std::copy(before.data.begin(), before.data.begin() + 4, old_data_free.data.begin());
    std::copy(before.index.begin(), before.index.begin() + 26, unwritten.index.begin());
    std::copy(before.data.begin(), before.data.begin() + 4, unwritten.data.begin());
    const std::vector<Entry> no_note = overwritten_blocks(before, committed, true),
                             changes = overwritten_blocks(before, committed, false);
    std::vector<Entry> commit = no_note;
    commit.push_back({2, 0, state_of(committed)});
    struct Case {
        const char *what;
        BookFiles files;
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
        put_book_files(base, c.files);
        write_file(journal_path(base), c.journal);
        if (!c.rolled_back) {
            expect_refused(base, c.what);
            continue;
        }
        dbh = book_open(base.c_str(), 16, BookLockShared);
        ASSERT_NE(dbh, nullptr) << c.what << ": " << BookStatusText;
        EXPECT_EQ(check_tree(dbh, model), "") << c.what;
        book_close(dbh);
        const BookFiles now = book_files(base);
        EXPECT_TRUE(now.index == before.index) << c.what;
        EXPECT_TRUE(now.data == before.data) << c.what;
        EXPECT_FALSE(file_exists(journal_path(base).c_str())) << c.what;
    }
}

// Once the journal is removed the commit is made, even when the removal
// cannot be synced: the handle goes on from the new commit (not from the
// one before it, which the files no longer hold), and the failure is told.
TEST_F(BookCrash, UnsyncedJournalRemovalKeepsTheCommit) {
    std::string base = scratch_book("unsynced");
    BookModel model = loaded_keys(7, 2000);
    const BookFiles start = book_of(base, model);
    BookModel changed = model;
    change_keys(nullptr, &changed, 21, 200);
    // The call that syncs the directory after the journal's removal.
    int k = 0;
    {
        put_book_files(base, start);
        DbHandle *dbh = book_open(base.c_str(), 16, BookLockExclusive);
        ASSERT_NE(dbh, nullptr) << BookStatusText;
        BookModel ignored;
        ASSERT_EQ(change_keys(dbh, &ignored, 21, 200), 0);
        const CallTrace trace = trace_file_calls([&] { return book_commit(dbh); });
        ASSERT_EQ(trace.result, 0) << BookStatusText;
        book_close(dbh);
        const auto removal = std::find(trace.calls.begin(), trace.calls.end(), FileRemoveCall);
        ASSERT_NE(removal, trace.calls.end());
        ASSERT_NE(removal + 1, trace.calls.end());
        ASSERT_EQ(removal[1], FileSyncDirectoryCall);
        k = static_cast<int>(removal - trace.calls.begin()) + 2;
    }
    put_book_files(base, start);
    DbHandle *dbh = book_open(base.c_str(), 16, BookLockExclusive);
    ASSERT_NE(dbh, nullptr) << BookStatusText;
    BookModel ignored;
    ASSERT_EQ(change_keys(dbh, &ignored, 21, 200), 0);
    {
        FailingCall failing(k, false);
        EXPECT_EQ(book_commit(dbh), -1);
    }
    const std::string why = BookStatusText;
    EXPECT_NE(why.find("power cut"), std::string::npos) << why;
    EXPECT_EQ(check_tree(dbh, changed), "");
    change_keys(nullptr, &changed, 22, 100);
    ASSERT_EQ(change_keys(dbh, &ignored, 22, 100), 0);
    EXPECT_EQ(book_close(dbh), 0) << BookStatusText;
    dbh = book_open(base.c_str(), 16, BookLockShared);
    ASSERT_NE(dbh, nullptr) << BookStatusText;
    EXPECT_EQ(check_tree(dbh, changed), "");
    book_close(dbh);
    EXPECT_FALSE(file_exists(journal_path(base).c_str()));
}
