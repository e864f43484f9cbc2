// Book import from PGN: games per second of an "import" of the shared
// collection into an empty book and into the book built from the same
// games, beside the rate of a "build" of them. Each run is a child process
// of its own, from opening the book to its close (the import's commit
// included); the best of a few runs is shown with the peak resident memory.
// An optional argument names another PGN file.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "board/board.h"
#include "book/book.h"
#include "search/search.h"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------
static const char *const DefaultCollection = ZORBEL_SHARED_DATA "/games.pgn";
constexpr int Runs = 3;

// What a run does to its book.
enum Task { BuildBook, ImportIntoEmpty, ImportIntoBuilt };

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------
// Seconds of wall time and peak resident memory in kilobytes of one run.
struct Cost {
    double seconds;
    long peak_kb;
};

// ---------------------------------------------------------------------------
// Helpers (table of contents)
// ---------------------------------------------------------------------------
static long count_games(const char *pgn);
static int run_task(Task task, const char *pgn, const std::string &dir);
static Cost measure(Task task, const char *pgn, const std::string &dir);
static void copy_file(const std::string &from, const std::string &to);

// The games of a PGN file, counted by their Event tags.
static long count_games(const char *pgn) {
    FILE *f = std::fopen(pgn, "rb");
    static char line[1 << 16];
    long games = 0;
    while (f && std::fgets(line, sizeof line, f))
        games += std::strncmp(line, "[Event ", 7) == 0;
    if (f) std::fclose(f);
    return games;
}

static void copy_file(const std::string &from, const std::string &to) {
    FILE *in = std::fopen(from.c_str(), "rb");
    FILE *out = std::fopen(to.c_str(), "wb");
    static char buffer[1 << 16];
    size_t n;
    while (in && out && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        std::fwrite(buffer, 1, n, out);
    if (in) std::fclose(in);
    if (out) std::fclose(out);
}

// The child's work: the book "bench" in dir, a new empty one or the copy of
// the built book, then the task and the close. 0 on success.
static int run_task(Task task, const char *pgn, const std::string &dir) {
    const std::string base = dir + "/bench", built = dir + "/built";
    if (chdir(dir.c_str()) != 0) return 2;
    DbHandle *dbh = nullptr;
    if (task == ImportIntoBuilt) {
        copy_file(built + ".ind", base + ".ind");
        copy_file(built + ".bin", base + ".bin");
        dbh = book_open(base.c_str(), BookAdminCacheSets, BookLockExclusive);
    } else {
        dbh = create_book_database(base.c_str());
    }
    if (dbh == nullptr) return 3;
    int result = task == BuildBook ? book_build(dbh, pgn, DefaultPlyLimit, DefaultWinPercent)
                                   : import_pgn_games(dbh, pgn, DefaultPlyLimit);
    if (book_close(dbh) != 0) return 4;
    return result == 0 ? 0 : 5;
}

// One run of task in a child process: its wall time and peak memory (a
// negative time when it failed).
static Cost measure(Task task, const char *pgn, const std::string &dir) {
    const std::string base = dir + "/bench";
    std::remove((base + ".ind").c_str());
    std::remove((base + ".bin").c_str());
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout)) _exit(2);
        _exit(run_task(task, pgn, dir));
    }
    Cost cost{-1, 0};
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return cost;
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.peak_kb = usage.ru_maxrss;
    return cost;
}

int main(int argc, char **argv) {
    const char *pgn = argc > 1 ? argv[1] : DefaultCollection;
    if (access(pgn, R_OK) != 0) {
        std::printf("no PGN file at %s: nothing measured\n", pgn);
        return 0;
    }
    init_board_tables();
    write_start_position();
    setup_position(0);
    char dir_pattern[] = "/tmp/zorbel_bench_import_XXXXXX";
    if (!mkdtemp(dir_pattern)) return 1;
    const std::string dir = dir_pattern;
    const long games = count_games(pgn);

    // The book built from the games, for the import into it.
    if (measure(BuildBook, pgn, dir).seconds < 0) {
        std::printf("the build of %s failed: nothing measured\n", pgn);
        return 1;
    }
    std::rename((dir + "/bench.ind").c_str(), (dir + "/built.ind").c_str());
    std::rename((dir + "/bench.bin").c_str(), (dir + "/built.bin").c_str());

    const struct {
        Task task;
        const char *name;
    } tasks[] = {{BuildBook, "book build"},
                 {ImportIntoEmpty, "book import into an empty book"},
                 {ImportIntoBuilt, "book import into the built book"}};
    std::printf("%ld games at ply limit %d; best of %d runs, peak RSS the largest\n", games,
                DefaultPlyLimit, Runs);
    std::printf("  %-34s %9s %12s %9s\n", "", "seconds", "games/s", "peak MB");
    Cost costs[3];
    for (int t = 0; t < 3; t++) {
        Cost best{-1, 0};
        for (int run = 0; run < Runs; run++) {
            Cost c = measure(tasks[t].task, pgn, dir);
            if (c.seconds < 0) continue;
            if (best.seconds < 0 || c.seconds < best.seconds) best.seconds = c.seconds;
            if (c.peak_kb > best.peak_kb) best.peak_kb = c.peak_kb;
        }
        costs[t] = best;
        if (best.seconds > 0)
            std::printf("  %-34s %9.3f %12.0f %9.1f\n", tasks[t].name, best.seconds,
                        games / best.seconds, best.peak_kb / 1024.0);
        else
            std::printf("  %-34s failed\n", tasks[t].name);
    }
    // Figures in the form the benchmark script compares.
    for (int t = 0; t < 3; t++)
        if (costs[t].seconds > 0)
            std::printf("%s: %.0f games/s\n", tasks[t].name, games / costs[t].seconds);
    for (const char *name : {"bench", "built"}) {
        std::remove((dir + "/" + name + ".ind").c_str());
        std::remove((dir + "/" + name + ".bin").c_str());
    }
    rmdir(dir.c_str());
    return 0;
}
