// Book building from PGN: time and peak resident memory of a whole build
// (games read, runs sorted and merged, the tree bulk-loaded and committed)
// for the first 5,000 and 10,000 games of the shared collection and for all
// of it, at the default ply limit, side by side with Debian's polyglot
// "make-book" on the same files at the same ply limit. Each build runs in a
// child process of its own, so that its peak memory is its own; the best
// of a few runs is shown. An optional argument names another PGN file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "search/search.h"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------
static const char *const DefaultCollection = ZORBEL_SHARED_DATA "/games.pgn";
static const char *const PolyglotPaths[] = {"/usr/games/polyglot", "/usr/bin/polyglot"};
constexpr long GameCounts[] = {5000, 10000, 0}; // 0: the whole file
constexpr int Runs = 3;

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------
// What one run of a builder cost: seconds of wall time, peak resident
// memory in kilobytes, and for ours the distinct pairs sorted and the
// entries of the book (those the culling kept).
struct Cost {
    double seconds;
    long peak_kb;
    long pairs;
    long entries;
};

// ---------------------------------------------------------------------------
// Helpers (table of contents)
// ---------------------------------------------------------------------------
static long write_first_games(const char *from, const std::string &to, long games);
static Cost wait_for(pid_t pid, std::chrono::steady_clock::time_point start);
static Cost run_zorbel(const std::string &pgn, const std::string &dir);
static Cost run_polyglot(const char *tool, const std::string &pgn, const std::string &dir);
static Cost best_of(Cost a, const Cost &b);
static const char *find_polyglot();

// Copies the first games games of from (all when 0) to to; the games
// copied, counted by their Event tags.
static long write_first_games(const char *from, const std::string &to, long games) {
    FILE *in = std::fopen(from, "rb");
    FILE *out = std::fopen(to.c_str(), "wb");
    long seen = 0;
    static char line[1 << 16];
    while (in && out && std::fgets(line, sizeof line, in)) {
        if (std::strncmp(line, "[Event ", 7) == 0) {
            if (games != 0 && seen == games) break;
            seen++;
        }
        std::fputs(line, out);
    }
    if (in) std::fclose(in);
    if (out) std::fclose(out);
    return seen;
}

// Waits for a child; its wall time from start and its own peak memory.
static Cost wait_for(pid_t pid, std::chrono::steady_clock::time_point start) {
    Cost cost{0, 0, -1, -1};
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return cost;
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.peak_kb = usage.ru_maxrss;
    return cost;
}

// A build of pgn into a new book in dir, as "build" does it; the pairs
// and entries are read from its closing message.
static Cost run_zorbel(const std::string &pgn, const std::string &dir) {
    const std::string base = dir + "/bench";
    const std::string output = dir + "/build_output.txt";
    std::remove((base + ".ind").c_str());
    std::remove((base + ".bin").c_str());
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen(output.c_str(), "w", stdout) || chdir(dir.c_str()) != 0) _exit(2);
        DbHandle *dbh = create_book_database(base.c_str());
        if (dbh == nullptr || book_build(dbh, pgn.c_str(), DefaultPlyLimit, DefaultWinPercent) != 0)
            _exit(3);
        _exit(book_close(dbh) == 0 ? 0 : 4);
    }
    Cost cost = wait_for(pid, start);
    FILE *f = std::fopen(output.c_str(), "r");
    static char line[1 << 16];
    long sorted = 0, rejected = 0;
    while (f && std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "Merge process finished. Records sorted: %ld. Rejected: %ld", &sorted,
                        &rejected) == 2) {
            cost.entries = sorted;
            cost.pairs = sorted + rejected;
        }
    }
    if (f) std::fclose(f);
    std::remove(output.c_str());
    return cost;
}

// polyglot make-book of pgn at the same ply limit, its book written in dir.
static Cost run_polyglot(const char *tool, const std::string &pgn, const std::string &dir) {
    const std::string book = dir + "/polyglot.bin";
    const std::string plies = std::to_string(DefaultPlyLimit);
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout)) _exit(2);
        execl(tool, tool, "make-book", "-pgn", pgn.c_str(), "-bin", book.c_str(), "-max-ply",
              plies.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    Cost cost = wait_for(pid, start);
    std::remove(book.c_str());
    return cost;
}

// The faster of two runs, with the larger peak memory of the two.
static Cost best_of(Cost a, const Cost &b) {
    if (b.peak_kb <= 0) return a;
    if (a.peak_kb <= 0) return b;
    long peak = a.peak_kb > b.peak_kb ? a.peak_kb : b.peak_kb;
    Cost best = b.seconds < a.seconds ? b : a;
    best.peak_kb = peak;
    return best;
}

static const char *find_polyglot() {
    for (const char *path : PolyglotPaths)
        if (access(path, X_OK) == 0) return path;
    return nullptr;
}

int main(int argc, char **argv) {
    const char *collection = argc > 1 ? argv[1] : DefaultCollection;
    if (access(collection, R_OK) != 0) {
        std::printf("no PGN file at %s: nothing measured\n", collection);
        return 0;
    }
    init_board_tables();
    write_start_position();
    setup_position(0);
    char dir_pattern[] = "/tmp/zorbel_bench_build_XXXXXX";
    if (!mkdtemp(dir_pattern)) return 1;
    const std::string dir = dir_pattern;
    const char *polyglot = find_polyglot();
    if (!polyglot) std::printf("polyglot is not installed: its columns are left empty\n");

    std::printf("book build at ply limit %d, wpct %d; best of %d runs, peak RSS the largest\n",
                DefaultPlyLimit, DefaultWinPercent, Runs);
    std::printf("    games     pairs   entries  zorbel s  zorbel MB  polyglot s  polyglot MB  "
                "polyglot/zorbel time\n");
    std::vector<Cost> ours, theirs;
    std::vector<long> counts;
    for (long wanted : GameCounts) {
        const std::string pgn = dir + "/games_" + std::to_string(wanted) + ".pgn";
        const long games = write_first_games(collection, pgn, wanted);
        Cost z{0, 0, -1, -1}, p{0, 0, -1, -1};
        for (int run = 0; run < Runs; run++) {
            z = run == 0 ? run_zorbel(pgn, dir) : best_of(z, run_zorbel(pgn, dir));
            if (polyglot)
                p = run == 0 ? run_polyglot(polyglot, pgn, dir)
                             : best_of(p, run_polyglot(polyglot, pgn, dir));
        }
        std::remove(pgn.c_str());
        ours.push_back(z);
        theirs.push_back(p);
        counts.push_back(games);
        if (p.peak_kb > 0)
            std::printf("  %7ld  %8ld  %8ld  %8.3f  %9.1f  %10.3f  %11.1f  %20.2f\n", games,
                        z.pairs, z.entries, z.seconds, z.peak_kb / 1024.0, p.seconds,
                        p.peak_kb / 1024.0, z.seconds > 0 ? p.seconds / z.seconds : 0.0);
        else
            std::printf("  %7ld  %8ld  %8ld  %8.3f  %9.1f\n", games, z.pairs, z.entries, z.seconds,
                        z.peak_kb / 1024.0);
    }
    // Figures in the form the benchmark script compares.
    for (size_t i = 0; i < counts.size(); i++) {
        if (ours[i].seconds > 0)
            std::printf("book build %ld games: %.0f games/s\n", counts[i],
                        counts[i] / ours[i].seconds);
        if (theirs[i].seconds > 0)
            std::printf("polyglot make-book %ld games: %.0f games/s\n", counts[i],
                        counts[i] / theirs[i].seconds);
        std::printf("book build %ld games entries: %ld entries\n", counts[i], ours[i].entries);
    }
    const Cost &first = ours.front(), &last = ours.back();
    if (first.peak_kb > 0 && last.peak_kb > 0 && first.seconds > 0)
        std::printf(" peak RSS from %ld to %ld games: %+.1f %%; time per game: %.1f us and "
                    "%.1f us\n",
                    counts.front(), counts.back(),
                    100.0 * (last.peak_kb - first.peak_kb) / first.peak_kb,
                    1e6 * first.seconds / counts.front(), 1e6 * last.seconds / counts.back());
    rmdir(dir.c_str());
    return 0;
}
