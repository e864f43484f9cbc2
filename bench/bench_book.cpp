// Speed of the book database, in the working directory: a bulk load of a
// million sorted pairs, into a new book and over a book that already holds
// as many records (whose rewrite the journal saves first); insertion of
// 200,000 keys in random order through add_or_merge, with one commit at the
// end and with a commit every 1000 keys, and the index file it leaves;
// probes of present and absent keys with a warm page cache and with a cold
// one (a single set, so that nearly every page comes from the file); the
// cost of a commit of one changed record and of one that has nothing to do.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "book/book.h"

static constexpr uint64_t BulkPairs = 1000000;
static constexpr uint64_t InsertKeys = 200000;
static constexpr uint64_t CommitEvery = 1000;
static constexpr int WarmKeys = 100;
static constexpr int Probes = 200000;
static constexpr int SmallCommits = 40;

static const char *const BulkBook = "bench_book_bulk";
static const char *const InsertBook = "bench_book_insert";
static const char *const PairFile = "bench_book.pairs";

static double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A well-mixed 64-bit value of n.
static uint64_t mix(uint64_t n) {
    uint64_t x = n * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    return x ^ (x >> 32);
}

// Keys in byte order of n, with room between them for absent keys.
static BookKey ordered_key(uint64_t n) {
    BookKey key;
    std::memset(key.bytes, 0, sizeof key.bytes);
    for (int i = 0; i < 8; i++)
        key.bytes[i] = static_cast<uint8_t>((2 * n) >> (56 - 8 * i));
    return key;
}

static BookKey scattered_key(uint64_t n) {
    return book_make_key(static_cast<uint16_t>(n), mix(n));
}

static BookRecord record_of(uint64_t n) {
    BookRecord r = {static_cast<uint16_t>(n), static_cast<uint16_t>(n >> 3), 1, 0, 0, 0, 0, 0};
    return r;
}

static void remove_book(const char *base) {
    char name[64];
    for (const char *ext : {".ind", ".bin", ".jnl"}) {
        snprintf(name, sizeof name, "%s%s", base, ext);
        std::remove(name);
    }
}

static DbHandle *new_book(const char *base, int sets) {
    remove_book(base);
    DbHandle *dbh = create_book_database(base);
    if (dbh == nullptr || book_close(dbh) != 0) return nullptr;
    return book_open(base, sets, BookLockExclusive);
}

static long file_bytes(const char *base, const char *ext) {
    char name[64];
    snprintf(name, sizeof name, "%s%s", base, ext);
    FILE *f = fopen(name, "rb");
    if (f == nullptr) return -1;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fclose(f);
    return size;
}

static bool write_pair_file(uint64_t n) {
    FILE *f = fopen(PairFile, "wb");
    if (f == nullptr) return false;
    std::vector<uint8_t> buffer(BookPairSize * 4096);
    for (uint64_t i = 0; i < n; i += 4096) {
        size_t count = n - i < 4096 ? n - i : 4096;
        for (size_t j = 0; j < count; j++) {
            BookKey key = ordered_key(i + j);
            BookRecord record = record_of(i + j);
            std::memcpy(&buffer[BookPairSize * j], key.bytes, BookKeySize);
            book_encode_record(&record, &buffer[BookPairSize * j + BookKeySize]);
        }
        fwrite(buffer.data(), BookPairSize, count, f);
    }
    fclose(f);
    return true;
}

// Pairs per second of a bulk load into dbh (its output line swallowed).
static double time_bulk_load(DbHandle *dbh) {
    fflush(stdout);
    int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    auto start = std::chrono::steady_clock::now();
    int r = btree_bulk_load(dbh, PairFile);
    int c = book_commit(dbh);
    double seconds = seconds_since(start);
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
    return r == 0 && c == 0 ? BulkPairs / seconds : 0;
}

// Keys per second of InsertKeys random insertions, committing every
// commit_every keys (0: only at the end).
static double time_insertion(uint64_t commit_every) {
    DbHandle *dbh = new_book(InsertBook, BookAdminCacheSets);
    if (dbh == nullptr) return 0;
    auto start = std::chrono::steady_clock::now();
    for (uint64_t i = 0; i < InsertKeys; i++) {
        BookKey key = scattered_key(i);
        BookRecord record = record_of(i);
        btree_add_or_merge(dbh, &key, &record, BookRecordSize, merge_book_records);
        if (commit_every != 0 && (i + 1) % commit_every == 0) book_commit(dbh);
    }
    book_close(dbh);
    return InsertKeys / seconds_since(start);
}

// Probes per second: a search and, when found, the record read.
static double time_probes(DbHandle *dbh, bool present, bool warm) {
    BtreePage *page = btree_alloc_page(dbh);
    auto start = std::chrono::steady_clock::now();
    uint64_t found = 0;
    for (int i = 0; i < Probes; i++) {
        uint64_t n = warm ? mix(i % WarmKeys) % BulkPairs : mix(i) % BulkPairs;
        BookKey key = ordered_key(n);
        if (!present) key.bytes[9] = 1;
        int index = btree_search(dbh, &key, page);
        if (index >= 0) {
            BookRecord record;
            book_read_record(dbh, page->data_offsets[index], &record);
            found += record.draws;
        }
    }
    double seconds = seconds_since(start);
    btree_free_page(page);
    return found == (present ? static_cast<uint64_t>(Probes) : 0) ? Probes / seconds : 0;
}

int main() {
    // 1. Bulk load, into a new book and over its own million records.
    if (!write_pair_file(BulkPairs)) return 1;
    DbHandle *dbh = new_book(BulkBook, BookAdminCacheSets);
    if (dbh == nullptr) return 1;
    std::printf("bulk load of %" PRIu64 " pairs: %.0f pairs/s\n", BulkPairs, time_bulk_load(dbh));
    std::printf("bulk load over as many records: %.0f pairs/s\n", time_bulk_load(dbh));
    book_close(dbh);
    std::remove(PairFile);

    // 2. Random insertion.
    std::printf("random insertion of %" PRIu64 " keys: %.0f keys/s\n", InsertKeys,
                time_insertion(0));
    std::printf("index file after the insertion: %ld bytes\n", file_bytes(InsertBook, ".ind"));
    std::printf("record file after the insertion: %ld bytes\n", file_bytes(InsertBook, ".bin"));
    std::printf("random insertion, a commit every %" PRIu64 " keys: %.0f keys/s\n", CommitEvery,
                time_insertion(CommitEvery));
    remove_book(InsertBook);

    // 3. Probes of the bulk-loaded book as play time opens it, then with
    // one cache set.
    dbh = book_open(BulkBook, BookPlayCacheSets, BookLockShared);
    if (dbh == nullptr) return 1;
    time_probes(dbh, true, true);
    std::printf("probes of present keys, warm cache: %.0f probes/s\n",
                time_probes(dbh, true, true));
    std::printf("probes of absent keys, warm cache: %.0f probes/s\n",
                time_probes(dbh, false, true));
    book_close(dbh);
    dbh = book_open(BulkBook, 1, BookLockShared);
    if (dbh == nullptr) return 1;
    std::printf("probes of present keys, cold cache: %.0f probes/s\n",
                time_probes(dbh, true, false));
    std::printf("probes of absent keys, cold cache: %.0f probes/s\n",
                time_probes(dbh, false, false));
    book_close(dbh);

    // 4. Commits: one merged record each (as learning makes), then none.
    dbh = book_open(BulkBook, BookPlayCacheSets, BookLockExclusive);
    if (dbh == nullptr) return 1;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < SmallCommits; i++) {
        BookKey key = ordered_key(mix(i) % BulkPairs);
        BookRecord win = {1, 0, 0, 0, 0, 0, 0, 0};
        btree_add_or_merge(dbh, &key, &win, BookRecordSize, merge_book_records);
        book_commit(dbh);
    }
    std::printf("commits of one merged record: %.1f commits/s\n",
                SmallCommits / seconds_since(start));
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100000; i++)
        book_commit(dbh);
    std::printf("commits with nothing to write: %.0f commits/s\n", 100000 / seconds_since(start));
    book_close(dbh);
    remove_book(BulkBook);
    return 0;
}
