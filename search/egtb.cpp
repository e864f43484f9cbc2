// Tablebase glue: points the tablebase kit at the table directories, keeps
// its block cache, describes the current position to it and turns its
// answer into an engine score.
#include <cstdlib>
#include <cstring>

#include "platform/egtb_kit.h"
#include "search/search.h"

// Mate-scale conversion of a kit value v at distance ply from the root:
// a win is 2v - ply - WinOffset, a loss 2v + ply + LossOffset.
constexpr int WinOffset = 55534;
constexpr int LossOffset = 55532;

char EgtbPath[EgtbPathSize] = "";
int64_t EgtbCacheSize = int64_t{1} << 20;
uint8_t *EgtbCache = nullptr;
int32_t EgtbMaxPieces = 0;
uint32_t EgtbProbes = 0;

// One side's probe description: its men (king first) and the piece counts.
struct SideMen {
    EgtbMan Men[EgtbMenPerSide];
    int Count;
};

// Kit numbering of an engine square: a1 = 0 ... h8 = 63.
static int kit_square(int s) {
    return (7 - row_of(s)) * 8 + file_of(s);
}

// Resizes the cache buffer and hands it to the kit; a failed resize keeps
// the old buffer (and the kit keeps using it).
int egtb_resize_cache(int64_t bytes) {
    if (bytes <= 0) return 0;
    void *buffer = realloc(EgtbCache, static_cast<size_t>(bytes));
    if (!buffer) return 0;
    EgtbCache = static_cast<uint8_t *>(buffer);
    EgtbCacheSize = bytes;
    egtb_kit_set_cache(EgtbCache, bytes);
    return 1;
}

// Re-reads EGTB_PATH (it overrides the setting each time), initialises the
// kit and, when tables were found, its cache.
int egtb_init() {
    const char *env = getenv("EGTB_PATH");
    if (env) snprintf(EgtbPath, sizeof EgtbPath, "%s", env);
    int men = egtb_kit_init(EgtbPath);
    EgtbMaxPieces = men < 0 ? 0 : (men > EgtbKitMaxMen ? EgtbKitMaxMen : men);
    if (EgtbMaxPieces != 0) egtb_resize_cache(EgtbCacheSize);
    return 0;
}

// Adds a man to a side's list and counts it (counts: P N B R Q of that side).
static void add_man(SideMen *side, int kind, int square, int *counts) {
    if (side->Count < EgtbMenPerSide) side->Men[side->Count++] = {kind, kit_square(square)};
    if (kind >= WPawn && kind <= WQueen) counts[kind - 1]++;
}

// Builds both lists: kings first, then white men from h1 up to a8 and black
// men from a8 down to h1; counts[0..4] white, counts[5..9] black.
static void describe_position(SideMen *white, SideMen *black, int *counts) {
    *white = SideMen{};
    *black = SideMen{};
    add_man(white, WKing, PosReyB, counts);
    for (int s = 63; s >= 0; s--)
        if (Board[s] >= WPawn && Board[s] < WKing) add_man(white, Board[s], s, counts);
    add_man(black, WKing, PosReyN, counts + 5);
    for (int s = 0; s < 64; s++)
        if (Board[s] >= BPawn && Board[s] < BKing) add_man(black, Board[s] - 6, s, counts + 5);
}

// Engine score of a kit value at distance ply from the root.
int egtb_score(int value, int ply) {
    if (value == EgtbUnknown) return -1;
    if (value == 0) return 0;
    return value > 0 ? 2 * value - ply - WinOffset : 2 * value + ply + LossOffset;
}

// Score of the current position from the tables, -1 when they give none.
// The caller guarantees at most EgtbMaxPieces men.
int egtb_probe(int ply) {
    EgtbProbes += 1;
    SideMen white, black;
    int counts[10] = {};
    describe_position(&white, &black, counts);
    int table = egtb_kit_find_table(counts);
    if (table == 0) return -1;
    const SideMen *first = &white, *second = &black;
    int side = SideToMove == White ? 0 : 1;
    int exchanged = 0;
    if (table < 0) {
        table = -table;
        first = &black;
        second = &white;
        side = SideToMove == Black ? 0 : 1;
        exchanged = 1;
    }
    EgtbIndexFunction index_of = egtb_kit_table_record(table, side);
    if (!index_of) return -1;
    int ep = EnPassantSquare == NoSquare ? EgtbNoSquare : kit_square(EnPassantSquare);
    int64_t index = index_of(first->Men, second->Men, ep, exchanged);
    return egtb_score(egtb_kit_probe(table, side, index), ply);
}
