// The staged move picker: a perft driven by next_move reproduces the
// standard counts (no move lost or repeated), and the stage order of the
// edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "search/search.h"
#include "tests/unit/test_board_setup.h"

namespace {

struct PerftCase {
    const char *fen;
    uint64_t counts[5]; // depth 1, 2, ...; 0 ends the list
};

// The standard counts of the board tests.
const PerftCase PerftCases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", {20, 400, 8902, 197281, 4865609}},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
     {48, 2039, 97862, 4085603}},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", {14, 191, 2812, 43238, 674624}},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -", {6, 264, 9467, 422333}},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -", {44, 1486, 62379, 2103487}},
};

#ifdef NDEBUG
constexpr uint64_t LargestCount = ~uint64_t{0};
#else
// Sanitizer builds skip the multi-million counts.
constexpr uint64_t LargestCount = 500000;
#endif

// Prepares the picker of a ply as search_node does, without a hash move.
void start_picker(int ply, MoveWord hash_move = 0) {
    SearchPly &s = SearchStack[ply];
    s.InCheck = king_in_check(SideToMove);
    s.HashMove = hash_move;
    s.Tried = 0;
    s.Stage = hash_move ? StageHashMove : s.InCheck ? StageGenerateEvasions : StageGenerateCaptures;
    MoveListEnd[ply] = MoveListEnd[ply - 1];
}

void remove_entry(int ply, MoveListEntry *e) {
    *e = *--MoveListEnd[ply];
}

// Legal leaves below the position, the moves coming from next_move. When a
// node is done, its last legal quiet move becomes a killer of its ply, as a
// cut-off would make it, so that the cousins exercise the killer stages and
// their de-duplication.
uint64_t picker_perft(int ply, int depth) {
    start_picker(ply);
    uint64_t leaves = 0;
    int mover = SideToMove;
    MoveWord last_quiet = 0;
    while (MoveListEntry *e = next_move(ply)) {
        MoveWord m = e->Move;
        do_move(m);
        if (!king_in_check(mover)) {
            leaves += depth == 1 ? 1 : picker_perft(ply + 1, depth - 1);
            if (!move_is_tactical(m) && !SearchStack[ply].InCheck) last_quiet = m;
        }
        undo_move();
        remove_entry(ply, e);
    }
    if (last_quiet != 0 && last_quiet != Killers[ply].Move1) {
        KillerPair &k = Killers[ply];
        k.Move2 = k.Move1;
        k.Piece2 = k.Piece1;
        k.Move1 = last_quiet;
        k.Piece1 = Board[move_from(last_quiet)];
    }
    return leaves;
}

// Every move the picker hands out at ply 1, in order, each removed after use.
std::vector<MoveWord> picked_moves(MoveWord hash_move = 0) {
    MoveListEnd[0] = MoveStack;
    start_picker(1, hash_move);
    std::vector<MoveWord> out;
    while (MoveListEntry *e = next_move(1)) {
        out.push_back(e->Move);
        remove_entry(1, e);
    }
    return out;
}

int occurrences(const std::vector<MoveWord> &moves, MoveWord m) {
    int n = 0;
    for (MoveWord x : moves)
        n += x == m;
    return n;
}

class PickerTest : public testing::Test {
  protected:
    void SetUp() override {
        std::memset(Killers, 0, sizeof Killers);
        std::memset(History, 0, sizeof History);
    }
    void TearDown() override { SetUp(); }
};

} // namespace

TEST_F(PickerTest, PickerPerftReproducesStandardCounts) {
    for (const PerftCase &c : PerftCases) {
        for (int d = 0; d < 5 && c.counts[d] != 0; d++) {
            if (c.counts[d] > LargestCount) continue;
            board_setup(c.fen);
            std::memset(Killers, 0, sizeof Killers);
            MoveListEnd[0] = MoveStack;
            EXPECT_EQ(picker_perft(1, d + 1), c.counts[d]) << c.fen << " depth " << d + 1;
            EXPECT_EQ(verify_position(SideToMove), 1);
        }
    }
}

TEST_F(PickerTest, HashMoveThenKillersThenQuietMovesByHistory) {
    board_setup("4k3/8/8/8/8/8/8/R3K2N w Q -");
    const MoveWord hash = make_move_word(sq("h1"), sq("g3"));
    const MoveWord killer1 = make_move_word(sq("a1"), sq("a5"));
    const MoveWord killer2 = make_move_word(sq("e1"), sq("d2"));
    Killers[1] = KillerPair{killer1, WRook, killer2, WKing};
    History[sq("a1") + 64 * sq("a3")][White] = 50;
    History[sq("e1") + 64 * sq("f2")][White] = 40;
    std::vector<MoveWord> moves = picked_moves(hash);
    ASSERT_GE(moves.size(), 5u);
    EXPECT_EQ(moves[0], hash);
    EXPECT_EQ(moves[1], killer1);
    EXPECT_EQ(moves[2], killer2);
    EXPECT_EQ(moves[3], make_move_word(sq("a1"), sq("a3")));
    EXPECT_EQ(moves[4], make_move_word(sq("e1"), sq("f2")));
    for (MoveWord m : {hash, killer1, killer2})
        EXPECT_EQ(occurrences(moves, m), 1);
    // Every pseudo-legal move comes out once: 10 rook, 2 knight, 5 king, long castling.
    EXPECT_EQ(moves.size(), 18u);
    // A killer equal to the hash move is not handed out as a killer.
    Killers[1] = KillerPair{hash, WKnight, killer2, WKing};
    moves = picked_moves(hash);
    EXPECT_EQ(moves[1], killer2);
    EXPECT_EQ(occurrences(moves, hash), 1);
    EXPECT_EQ(moves.size(), 18u);
}

TEST_F(PickerTest, CaptureStagesAroundTheQuietMoves) {
    // gxh5 wins by generator value (the good captures); Rxd4 loses by
    // generator value but wins by exchange (the exchange stage); Qxb5 loses a
    // queen for a pawn (exchange -850) and comes after every quiet move.
    board_setup("4k3/8/p7/1p5n/3b2P1/8/8/1Q1RK3 w - -");
    std::vector<MoveWord> moves = picked_moves();
    ASSERT_GE(moves.size(), 4u);
    EXPECT_EQ(moves[0], make_move_word(sq("g4"), sq("h5"), BKnight));
    EXPECT_EQ(moves[1], make_move_word(sq("d1"), sq("d4"), BBishop));
    EXPECT_EQ(moves.back(), make_move_word(sq("b1"), sq("b5"), BPawn));
    // Rook takes a bishop defended by a pawn (exchange -180): after the quiet
    // moves too, but before the queen's capture.
    board_setup("4k3/8/2p5/1p1b4/8/8/8/1Q1RK3 w - -");
    moves = picked_moves();
    ASSERT_GE(moves.size(), 2u);
    EXPECT_EQ(moves[moves.size() - 2], make_move_word(sq("d1"), sq("d5"), BBishop));
    EXPECT_EQ(moves.back(), make_move_word(sq("b1"), sq("b5"), BPawn));
}

TEST_F(PickerTest, HashCaptureNotRepeatedAndEqualValuesFromTheEnd) {
    // Two pawn captures of equal value: the one generated later comes first.
    board_setup("4k3/8/8/2n1n3/3P4/8/8/4K3 w - -");
    std::vector<MoveWord> moves = picked_moves();
    const MoveWord dxc5 = make_move_word(sq("d4"), sq("c5"), BKnight);
    const MoveWord dxe5 = make_move_word(sq("d4"), sq("e5"), BKnight);
    EXPECT_EQ(moves[0], dxe5); // toward the h-file, generated last
    EXPECT_EQ(moves[1], dxc5);
    // As the hash move it is handed out first and not again.
    moves = picked_moves(dxc5);
    EXPECT_EQ(moves[0], dxc5);
    EXPECT_EQ(occurrences(moves, dxc5), 1);
}

TEST_F(PickerTest, InCheckEvasionsByExchangeAndHashMoveTwice) {
    // White king in check from the rook on e8: Rxe8 (exchange 480) first.
    board_setup("R3r1k1/8/8/8/8/8/8/4K3 w - -");
    const MoveWord rxe8 = make_move_word(sq("a8"), sq("e8"), BRook);
    const MoveWord kd2 = make_move_word(sq("e1"), sq("d2"));
    std::vector<MoveWord> moves = picked_moves();
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves[0], rxe8);
    EXPECT_EQ(moves.size(), 5u); // Rxe8, Kd1, Kd2, Kf1, Kf2
    // The hash move first, and again in its turn as a legal evasion.
    moves = picked_moves(kd2);
    EXPECT_EQ(moves[0], kd2);
    EXPECT_EQ(moves[1], rxe8);
    EXPECT_EQ(occurrences(moves, kd2), 2);
}

TEST_F(PickerTest, KillerValidity) {
    board_setup("r3k2r/8/8/8/8/2n5/8/R3K2R w KQkq -");
    struct Case {
        const char *what;
        MoveWord move;
        int piece;
        int valid;
    };
    const Case cases[] = {
        {"rook move", make_move_word(sq("a1"), sq("a4")), WRook, 1},
        {"rook blocked by its king", make_move_word(sq("a1"), sq("f1")), WRook, 0},
        {"stored as quiet, target now occupied", make_move_word(sq("a1"), sq("a8")), WRook, 0},
        {"rook capture", make_move_word(sq("a1"), sq("a8"), BRook), WRook, 1},
        {"another piece on the from-square", make_move_word(sq("a1"), sq("a4")), WQueen, 0},
        {"black piece with white to move", make_move_word(sq("a8"), sq("a4")), BRook, 0},
        {"target now occupied", make_move_word(sq("h1"), sq("h8")), WRook, 0},
        {"king captured", make_move_word(sq("a1"), sq("e1"), BKing), WRook, 0},
        {"short castling, f1 attacked by nothing", make_move_word(60, 62, 0, 0, MoveCastleShort),
         WKing, 1},
        {"long castling, d1 attacked by the knight", make_move_word(60, 58, 0, 0, MoveCastleLong),
         WKing, 0},
        {"king step", make_move_word(60, 52), WKing, 1},
        {"knight shape", make_move_word(sq("a1"), sq("b3")), WRook, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(move_still_valid(c.move, c.piece), c.valid) << c.what;
    // Killers of the side to move only: the same moves for black.
    board_setup("r3k2r/8/8/8/8/2n5/8/R3K2R b KQkq -");
    EXPECT_EQ(move_still_valid(make_move_word(sq("a8"), sq("a4")), BRook), 1);
    EXPECT_EQ(move_still_valid(make_move_word(4, 6, 0, 0, MoveCastleShort), BKing), 1);
    EXPECT_EQ(move_still_valid(make_move_word(sq("a1"), sq("a4")), WRook), 0);
}

TEST_F(PickerTest, AlreadyTried) {
    const MoveWord h = 1, k1 = 2, k2 = 3;
    EXPECT_EQ(already_tried(h, TriedHashMove, h, k1, k2), 1);
    EXPECT_EQ(already_tried(h, TriedKiller1 | TriedKiller2, h, k1, k2), 0);
    EXPECT_EQ(already_tried(k1, TriedKiller1, h, k1, k2), 1);
    EXPECT_EQ(already_tried(k2, TriedKiller1, h, k1, k2), 0);
    EXPECT_EQ(already_tried(k2, TriedKiller2, h, k1, k2), 1);
}

TEST_F(PickerTest, EmptyListAndHistorySaturation) {
    // Mated black king, no evasion: the first call hands out nothing.
    board_setup("R5k1/5ppp/8/8/8/8/8/6K1 b - -");
    EXPECT_TRUE(picked_moves().empty());
    // Credits: depth 64 adds 2, 128 adds 5, 640 adds 101; never past HistoryMax.
    const MoveWord m = make_move_word(sq("g1"), sq("f3"));
    history_credit(m, White, 64);
    history_credit(m, White, 128);
    history_credit(m, White, 640);
    EXPECT_EQ(History[m & 4095][White], 108u);
    History[m & 4095][White] = HistoryMax - 1;
    history_credit(m, White, 640);
    EXPECT_EQ(History[m & 4095][White], HistoryMax);
    EXPECT_LE(static_cast<int64_t>(History[m & 4095][White]), INT32_MAX);
}
