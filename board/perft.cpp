// Test facilities of the board machinery: perft (counting legal move
// paths), the generator speed test and the self-check of the derived state.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "platform/platform.h"

// Rounds of each phase of the speed test.
static constexpr int PerfRounds = 1000000;
// File that receives the per-root-move counts.
static constexpr const char *RootPlysFile = "root_plys";

static_assert(MaxPerftDepth + 2 <= MaxPly, "perft plies must fit the per-ply arrays");
static_assert((MaxPerftDepth + 1) * MaxMovesPerPosition <= MoveStackSize,
              "every perft ply must find room for a full move list");

int32_t PerftDepth;
uint64_t PerftLeaves;

static void append_root_count(uint64_t count);
template <int Side>
static uint64_t count_last_ply(const MoveListEntry *begin, const MoveListEntry *end);
static double elapsed_seconds(int32_t start_cs);

// Seconds since start_cs on the centisecond clock.
static double elapsed_seconds(int32_t start_cs) {
    return static_cast<uint32_t>(tick_count_cs() - start_cs) * 0.01;
}

// Appends " count" to the record that append_fen_to_file has just begun.
static void append_root_count(uint64_t count) {
    FILE *f = std::fopen(RootPlysFile, "a");
    if (!f) return;
    std::fprintf(f, " %" PRIu64, count);
    std::fclose(f);
}

// Counts the legal paths from ply up to PerftDepth into PerftLeaves.
int perft_count(int ply) {
    // 1. A full path.
    if (ply > PerftDepth) {
        PerftLeaves += 1;
        return 0;
    }
    // 2. This ply's list, above the parent's.
    MoveListEntry *begin = MoveListEnd[ply - 1];
    MoveListEntry *end =
        InCheck[ply] ? generate_evasions(begin) : generate_quiet_moves(generate_captures(begin));
    MoveListEnd[ply] = end;
    // 3. On the last ply below the root (whose moves are recorded) a legal
    //    move is a full path: it is made and tested, but needs no check flag
    //    and no call of its own.
    if (ply == PerftDepth && ply > 1) {
        PerftLeaves += SideToMove == White ? count_last_ply<White>(begin, end)
                                           : count_last_ply<Black>(begin, end);
        return 0;
    }
    // 4. Every legal move, recursively.
    for (MoveListEntry *e = begin; e < end; ++e) {
        make_move(e->Move);
        if (king_in_check(SideToMove)) {
            unmake_move();
            continue;
        }
        SideToMove ^= 1;
        InCheck[ply + 1] = king_in_check(SideToMove);
        uint64_t before = PerftLeaves;
        // A count is written only behind a record that was begun.
        int recorded = ply == 1 && append_fen_to_file(RootPlysFile);
        perft_count(ply + 1);
        if (recorded) append_root_count(PerftLeaves - before);
        SideToMove ^= 1;
        unmake_move();
    }
    return 0;
}

// The legal moves of Side in the list, each made, tested and unmade; the
// side is a constant so that the king test reads fixed addresses, and the
// count stays in a register.
template <int Side>
static uint64_t count_last_ply(const MoveListEntry *begin, const MoveListEntry *end) {
    uint64_t legal = 0;
    for (const MoveListEntry *e = begin; e < end; ++e) {
        make_move(e->Move);
        legal += !king_in_check(Side);
        unmake_move();
    }
    return legal;
}

// Counts and prints the paths of the given length from the current
// position; xboard selects the telluser form.
void run_perft(int depth, int xboard) {
    if (depth > MaxPerftDepth) {
        print_and_log("Perft depth %d is too deep (at most %d).\n", depth, MaxPerftDepth);
        return;
    }
    // 1. Counters, the list base, the check flag and the clock.
    PerftLeaves = 0;
    MoveListEnd[0] = MoveStack;
    InCheck[1] = king_in_check(SideToMove);
    const int32_t start = tick_count_cs();
    PerftDepth = depth;
    // 2. Count.
    perft_count(1);
    // 3. Report.
    print_and_log("\n%sPaths searched: %" PRIu64, xboard ? "telluser " : "", PerftLeaves);
    print_and_log("%sTime spent: %0.2f\n", xboard ? ";  " : "\n", elapsed_seconds(start));
    // 4. The list base now holds perft's lists: rebuild the root list.
    build_root_list();
}

// Prints the elapsed time, a total and its rate per second.
static void print_perf_phase(const char *label, uint64_t total, double seconds) {
    print_and_log("\nTime spent:              %.2f\n", seconds);
    print_and_log("%s%" PRIu64 "\n", label, total);
    if (seconds > 0)
        print_and_log("Moves per sec:           %.3f\n", total / seconds);
    else
        print_and_log("Moves per sec:           (too fast to measure)\n");
}

// The speed test: times the bare generators, then generation with a make
// and an unmake of every move, a million rounds each.
void run_speed_test() {
    // 1. Generation only.
    uint64_t total = 0;
    int32_t start = tick_count_cs();
    for (int i = 0; i < PerfRounds; ++i) {
        MoveListEnd[0] = generate_captures(MoveStack);
        MoveListEnd[0] = generate_quiet_moves(MoveListEnd[0]);
        total += static_cast<uint64_t>(MoveListEnd[0] - MoveStack);
    }
    print_perf_phase("Moves generated:         ", total, elapsed_seconds(start));
    // 2. Generation, make and unmake, without flipping the side.
    total = 0;
    start = tick_count_cs();
    for (int i = 0; i < PerfRounds; ++i) {
        MoveListEnd[0] = generate_captures(MoveStack);
        MoveListEnd[0] = generate_quiet_moves(MoveListEnd[0]);
        total += static_cast<uint64_t>(MoveListEnd[0] - MoveStack);
        for (MoveListEntry *e = MoveListEnd[0] - 1; e >= MoveStack; --e) {
            make_move(e->Move);
            unmake_move();
        }
    }
    print_perf_phase("Moves gen/made/unmade:   ", total, elapsed_seconds(start));
    // 3. The list base now holds the test's lists: rebuild the root list.
    build_root_list();
}

// ---------------------------------------------------------------------------
// Self-check
// ---------------------------------------------------------------------------
namespace {

// Material of each piece code as the self-check adds it.
constexpr int32_t CheckValue[7] = {0, 100, 300, 300, 480, 950, 0};

// The derived state recomputed from Board alone.
PositionCopy recompute(int side) {
    PositionCopy d;
    std::memset(&d, 0, sizeof d);
    d.HashGlob = side == Black ? ~uint64_t{0} : 0;
    for (int r = 0; r < 4; ++r) {
        if (CastleFlags & (1u << r)) d.HashGlob ^= CastleKeys[r];
    }
    if (EnPassantSquare != NoSquare) d.HashGlob ^= en_passant_key(EnPassantSquare);
    for (int s = 0; s < 64; ++s) {
        int c = Board[s];
        if (c == Empty) continue;
        int owner = side_of_piece(c), kind = c > 6 ? c - 6 : c;
        d.Occupied[owner] |= SetMask[s];
        d.PieceBitboards[c] |= SetMask[s];
        d.Rotado90 |= SetMask90[s];
        d.Rotado45 |= SetMask45[s];
        d.Rotado315 |= SetMask315[s];
        d.HashGlob ^= ZobristKeys[c][s];
        d.Material[owner] += CheckValue[kind];
        if (kind == WPawn) {
            d.PawnKey ^= ZobristKeys[c][s];
            d.NumPeones[owner] += 1;
        } else if (kind == WKing) {
            (owner == White ? d.PosReyB : d.PosReyN) = s; // the highest-numbered one wins
        } else {
            d.Piezas[owner] += 1;
        }
    }
    return d;
}

// Prints message when stored differs from computed; counts the mismatch.
template <typename T> void check(int &faults, T stored, T computed, const char *message) {
    if (stored == computed) return;
    print_and_log("%s", message);
    faults += 1;
}

} // namespace

// 1 when every derived field agrees with Board (the key taken with side to
// move); otherwise prints one line per mismatch and the board, and gives 0.
int verify_position(int side) {
    const PositionCopy d = recompute(side);
    int faults = 0;
    check(faults, Occupied[White], d.Occupied[White], "ERROR!!! BitBoard blancas incorrecto.\n");
    check(faults, Occupied[Black], d.Occupied[Black], "ERROR!!! BitBoard negras incorrecto.\n");
    for (int s = White; s >= Black; --s) {
        if (Material[s] == d.Material[s]) continue;
        print_and_log(s == White ? "ERROR!!! Material blancas incorrecto.\n"
                                 : "ERROR!!! Material negras incorrecto.\n");
        print_and_log("Te\xF3rico: %d. Pr\xE1"
                      "ctico: %d.\n",
                      d.Material[s], Material[s]);
        faults += 1;
    }
    check(faults, Rotado45, d.Rotado45, "ERROR!!! Bitboard Rotado45 incorrecto.\n");
    check(faults, Rotado315, d.Rotado315, "ERROR!!! Bitboard Rotado315 incorrecto.\n");
    check(faults, Rotado90, d.Rotado90, "ERROR!!! Bitboard Rotado90 incorrecto.\n");
    if (HashGlob != d.HashGlob) {
        print_and_log("ERROR!!! Hash global incorrecto.\n");
        print_and_log("HashGlob: %" PRId32 "\n",
                      static_cast<int32_t>(static_cast<uint32_t>(HashGlob)));
        print_and_log("hashGlob: %" PRId32 "\n",
                      static_cast<int32_t>(static_cast<uint32_t>(d.HashGlob)));
        faults += 1;
    }
    check(faults, PieceBitboards[WQueen], d.PieceBitboards[WQueen],
          "ERROR!!! Bitboard Damas blancas incorrecto.\n");
    check(faults, PieceBitboards[WRook], d.PieceBitboards[WRook],
          "ERROR!!! Bitboard Torres blancas incorrecto.\n");
    check(faults, PieceBitboards[WBishop], d.PieceBitboards[WBishop],
          "ERROR!!! Bitboard Alfiles blancos incorrecto.\n");
    check(faults, PieceBitboards[WKnight], d.PieceBitboards[WKnight],
          "ERROR!!! Bitboard Caballos blancos incorrecto.\n");
    check(faults, PieceBitboards[WKing], d.PieceBitboards[WKing],
          "ERROR!!! Bitboard Rey blanco incorrecto.\n");
    check(faults, PosReyB, d.PosReyB, "ERROR!!! Posici\xF3n Rey blanco incorrecta.\n");
    check(faults, PieceBitboards[WPawn], d.PieceBitboards[WPawn],
          "ERROR!!! Bitboard Peones blancos incorrecto.\n");
    check(faults, PieceBitboards[BQueen], d.PieceBitboards[BQueen],
          "ERROR!!! Bitboard Damas negras incorrecto.\n");
    check(faults, PieceBitboards[BRook], d.PieceBitboards[BRook],
          "ERROR!!! Bitboard Torres negras incorrecto.\n");
    check(faults, PieceBitboards[BBishop], d.PieceBitboards[BBishop],
          "ERROR!!! Bitboard Alfiles negros incorrecto.\n");
    check(faults, PieceBitboards[BKnight], d.PieceBitboards[BKnight],
          "ERROR!!! Bitboard Caballos negros incorrecto.\n");
    check(faults, PieceBitboards[BKing], d.PieceBitboards[BKing],
          "ERROR!!! Bitboard Rey negro incorrecto.\n");
    check(faults, PosReyN, d.PosReyN, "ERROR!!! Posici\xF3n Rey negro incorrecta.\n");
    check(faults, PieceBitboards[BPawn], d.PieceBitboards[BPawn],
          "ERROR!!! Bitboard Peones negros incorrecto.\n");
    check(faults, PawnKey, d.PawnKey, "ERROR!!! Hash peones incorrecto.\n");
    check(faults, NumPeonesB, d.NumPeones[White], "ERROR!!! NumPeonesB incorrecto.\n");
    check(faults, NumPeonesN, d.NumPeones[Black], "ERROR!!! NumPeonesN incorrecto.\n");
    check(faults, PiezasB, d.Piezas[White], "ERROR!!! PiezasB incorrecto.\n");
    check(faults, PiezasN, d.Piezas[Black], "ERROR!!! PiezasN incorrecto.\n");
    if (PosReyB != highest_square(ReyB)) {
        print_and_log("ERROR!!! PosReyB no concuerda con ReyB. (%d - %d)\n", PosReyB,
                      highest_square(ReyB));
        faults += 1;
    }
    check(faults, PosReyN, highest_square(ReyN), "ERROR!!! PosReyN no concuerda con ReyN.\n");
    if (faults == 0) return 1;
    print_board_diagram();
    return 0;
}
