// Speed of the PGN game reader on the shared game collection: games and
// moves per second of reading every game (every move parsed and made), once
// with a callback that does nothing and once with one that forms the book
// key of each reported position, as the book build does. An optional
// argument names another PGN file.
#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "board/board.h"
#include "book/book.h"
#include "search/search.h"

// The collection read when no file is named.
static const char *const DefaultCollection = ZORBEL_SHARED_DATA "/games.pgn";
// Folds every key formed, so that forming them cannot be left out.
static uint64_t KeyChecksum;
static long KeysFormed;

static double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The reader's cost alone.
static int empty_callback(void *, int, int) {
    return 0;
}

// Forms the book key of the position after the move, as the build does.
static int key_callback(void *, int, int) {
    const BookKey key = book_make_key(static_cast<uint16_t>(PlyHistory[Ply - 1].Key), HashGlob);
    uint64_t folded = 0;
    for (int i = 0; i < BookKeySize; i++)
        folded = (folded << 8 | folded >> 56) ^ key.bytes[i];
    KeyChecksum = (KeyChecksum ^ folded) * 0x100000001b3ull;
    KeysFormed++;
    return 0;
}

// Reads the whole file once, as the book commands do, and prints the rates
// under name (nothing without one); returns 0 when it cannot be opened.
static int bench_read(const char *path, const char *name, PositionCallback callback) {
    FILE *file = std::fopen(path, "r");
    if (!file) return 0;
    long games = 0, moves = 0, faulty = 0;
    const auto start = std::chrono::steady_clock::now();
    while (!std::feof(file)) {
        faulty += pgn_read_game(file, callback, nullptr);
        games++;
        moves += Ply;
    }
    const double elapsed = seconds_since(start);
    std::fclose(file);
    if (!name) return 1;
    std::printf("pgn games, %s: %ld in %.3f s, %.0f per second\n", name, games, elapsed,
                elapsed > 0 ? games / elapsed : 0.0);
    std::printf("pgn moves, %s: %ld in %.3f s, %.0f per second\n", name, moves, elapsed,
                elapsed > 0 ? moves / elapsed : 0.0);
    std::printf("pgn faulty games, %s: %ld games\n", name, faulty);
    return 1;
}

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : DefaultCollection;
    init_board_tables();
    write_start_position();
    setup_position(0);
    // An untimed pass first brings the file into the page cache and the
    // tables into memory.
    if (!bench_read(path, nullptr, empty_callback)) {
        std::printf("no PGN file at %s: nothing measured\n", path);
        return 0;
    }
    bench_read(path, "empty callback", empty_callback);
    bench_read(path, "book keys", key_callback);
    std::printf("pgn keys formed: %ld keys (checksum %016" PRIx64 ")\n", KeysFormed, KeyChecksum);
    return 0;
}
