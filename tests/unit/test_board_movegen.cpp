// Capture and quiet-move generation: emission order, move fields and
// ordering values.
#include <gtest/gtest.h>

#include <cstring>

#include "board/board.h"
#include "search/search.h"
#include "tests/unit/test_board_setup.h"

namespace {

// Parses the position and generates from the base of MoveStack, so each call overwrites the list
// and the global position left by the one before. Callers may read SideToMove afterwards, because
// it still belongs to this FEN.
std::string captures_of(const char *fen) {
    board_setup(fen);
    return list_text(MoveStack, generate_captures(MoveStack));
}

std::string quiets_of(const char *fen) {
    board_setup(fen);
    return list_text(MoveStack, generate_quiet_moves(MoveStack));
}

// The entry of a move given as text, or null.
const MoveListEntry *find(const MoveListEntry *begin, const MoveListEntry *end, const char *text) {
    // Matches on coordinate text, which carries the promotion letter, so b7a8q and b7a8n are told
    // apart. The first match wins.
    for (const MoveListEntry *e = begin; e < end; ++e) {
        if (move_text(e->Move) == text) return e;
    }
    return nullptr;
}

} // namespace

TEST(BoardMovegen, StartPositionOrder) {
    // Quiet moves take their Value from History, so counts left by an earlier test would break the
    // zero check below.
    std::memset(History, 0, sizeof History);
    board_setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    // An empty list is reported by returning the start pointer unchanged.
    EXPECT_EQ(generate_captures(MoveStack), MoveStack);
    MoveListEntry *end = generate_quiet_moves(MoveStack);
    EXPECT_EQ(list_text(MoveStack, end),
              "g1h3 g1f3 b1c3 b1a3 h2h3 g2g3 f2f3 e2e3 d2d3 c2c3 b2b3 a2a3 "
              "h2h4 g2g4 f2f4 e2e4 d2d4 c2c4 b2b4 a2a4");
    for (const MoveListEntry *e = MoveStack; e < end; ++e) {
        EXPECT_EQ(e->Value, 0);
        // Four knight moves and eight single steps fill indices 0 to 11, so the double steps, and
        // only they, start at index 12.
        EXPECT_EQ((e->Move & MoveDoublePush) != 0, e - MoveStack >= 12);
    }
    // Black runs from the lowest square up, the mirror of White: b8a6 (to 16) comes before b8c6
    // (to 18), where White gave g1h3 (to 47) before g1f3 (to 45).
    EXPECT_EQ(quiets_of("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"),
              "b8a6 b8c6 g8f6 g8h6 a7a6 b7b6 c7c6 d7d6 e7e6 f7f6 g7g6 h7h6 "
              "a7a5 b7b5 c7c5 d7d5 e7e5 f7f5 g7g5 h7h5");
    write_start_position();
    setup_position(0);
}

TEST(BoardMovegen, QuietValuesComeFromTheSidesHistory) {
    std::memset(History, 0, sizeof History);
    // The index is from + 64 * to, here 62 + 64 * 45 = 2942. The two sides get different numbers
    // so that reading the wrong column shows up as 5.
    History[sq("g1") + 64 * sq("f3")][White] = 77;
    History[sq("g1") + 64 * sq("f3")][Black] = 5;
    board_setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    MoveListEntry *end = generate_quiet_moves(MoveStack);
    EXPECT_EQ(find(MoveStack, end, "g1f3")->Value, 77);
    std::memset(History, 0, sizeof History);
}

TEST(BoardMovegen, PromotionsAndEnPassant) {
    // Pushes promote before captures; Q N R B each time.
    board_setup("r3k3/1P6/8/8/8/8/8/4K3 w - -");
    MoveListEntry *end = generate_captures(MoveStack);
    EXPECT_EQ(list_text(MoveStack, end), "b7b8q b7b8n b7b8r b7b8b b7a8q b7a8n b7a8r b7a8b");
    // The value is the promoted piece minus the pawn, plus whatever is captured. With queen 950,
    // rook 480, minor piece 300 and pawn 100, b8q gives 950 - 100 = 850 and bxa8q gives 850 + 480
    // = 1330.
    const int32_t values[] = {850, 200, 380, 200, 1330, 680, 860, 680};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(MoveStack[i].Value, values[i]) << i;
    EXPECT_EQ(move_captured(MoveStack[4].Move), BRook);
    EXPECT_EQ(move_promotion(MoveStack[0].Move), WQueen);
    // Blocked pawn: only its capture promotions.
    EXPECT_EQ(captures_of("rn2k3/1P6/8/8/8/8/8/4K3 w - -"), "b7a8q b7a8n b7a8r b7a8b");
    // Black promotions use black codes, h1 side first among pushes.
    board_setup("4k3/8/8/8/8/8/p6p/4K3 b - -");
    end = generate_captures(MoveStack);
    EXPECT_EQ(list_text(MoveStack, end), "h2h1q h2h1n h2h1r h2h1b a2a1q a2a1n a2a1r a2a1b");
    EXPECT_EQ(move_promotion(MoveStack[0].Move), BQueen);
    // En passant: Captured is the enemy pawn, value 0.
    board_setup("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
    end = generate_captures(MoveStack);
    ASSERT_EQ(end - MoveStack, 1);
    // The Captured field names a pawn although d6 is empty; the victim stands on d5.
    EXPECT_EQ(MoveStack[0].Move, make_move_word(sq("e5"), sq("d6"), BPawn, 0, MoveEnPassant));
    EXPECT_EQ(MoveStack[0].Value, 0);
    // The same board without the en passant field yields nothing, so the pawns standing side by
    // side are not enough.
    EXPECT_EQ(captures_of("4k3/8/8/3pP3/8/8/8/4K3 w - -"), "");
}

TEST(BoardMovegen, CaptureValues) {
    // The value is victim minus attacker: pawn takes queen is 950 - 100 = 850, queen takes pawn is
    // 100 - 950 = -850. As an attacker the king weighs 1000, hence 950 - 1000 = -50.
    struct Case {
        const char *fen, *move;
        int32_t value;
    } cases[] = {
        {"4k3/8/8/8/8/8/3q4/4K3 w - -", "e1d2", -50},
        {"4k3/8/8/8/3q4/4P3/8/4K3 w - -", "e3d4", 850},
        {"4k3/8/8/8/8/8/3p4/3QK3 w - -", "d1d2", -850},
        {"4k3/8/8/8/2r5/8/8/2R1K3 w - -", "c1c4", 0},
        {"4k3/8/8/1n6/8/2N5/8/4K3 w - -", "c3b5", 0},
    };
    for (const Case &c : cases) {
        board_setup(c.fen);
        MoveListEntry *end = generate_captures(MoveStack);
        const MoveListEntry *e = find(MoveStack, end, c.move);
        // Must be an ASSERT, since the next line dereferences e.
        ASSERT_NE(e, nullptr) << c.fen;
        EXPECT_EQ(e->Value, c.value) << c.fen;
    }
}

TEST(BoardMovegen, CaptureStageOrder) {
    // Knights, bishops, rooks, queens, king, pushes to promote, pawn captures
    // toward a then h; white from the highest square down.
    EXPECT_EQ(captures_of("4k3/2P5/1p1p4/2P1Q3/8/1N6/8/n3K3 w - -"),
              "b3a1 e5a1 e5d6 e5e8 c7c8q c7c8n c7c8r c7c8b c5b6 c5d6");
    EXPECT_EQ(captures_of("4k3/8/1p6/2P5/3n4/5B2/8/4K3 b - -"), "d4f3 b6c5");
}

TEST(BoardMovegen, CastlingNeedsTheCrossedSquareSafe) {
    // Generation looks at the square the king passes over, f1 or d1. An attacked g1 does not
    // suppress the move, so code using this list must make the move and test the king afterwards.
    // An attack on b1 is irrelevant because only the rook crosses it.
    struct Case {
        const char *fen;
        bool short_castle, long_castle;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K2R w KQ -", true, true},
        {"4k3/8/8/8/8/8/8/R3K2R w - -", false, false},
        {"4k3/8/8/8/8/8/8/R3K1NR w KQ -", false, true},
        {"4k3/8/8/8/2b5/8/8/R3K2R w KQ -", false, true}, // f1 attacked
        {"4k3/8/8/8/8/8/7b/R3K2R w KQ -", true, true},   // only g1 attacked
        {"1r2k3/8/8/8/8/8/8/R3K2R w KQ -", true, true},  // b1 attacked
        {"3rk3/8/8/8/8/8/8/R3K2R w KQ -", true, false},  // d1 attacked
        {"r3k2r/8/8/8/8/8/8/4K3 b kq -", true, true},
        {"r3k2r/8/8/8/8/8/8/4KR2 b kq -", false, true},
    };
    for (const Case &c : cases) {
        std::string q = quiets_of(c.fen);
        // Read only after quiets_of, whose set-up gives SideToMove the value for this FEN.
        bool white = SideToMove == White;
        EXPECT_EQ(q.find(white ? "e1g1" : "e8g8") != std::string::npos, c.short_castle) << c.fen;
        EXPECT_EQ(q.find(white ? "e1c1" : "e8c8") != std::string::npos, c.long_castle) << c.fen;
    }
    board_setup("4k3/8/8/8/8/8/8/R3K2R w KQ -");
    MoveListEntry *end = generate_quiet_moves(MoveStack);
    // Castling heads the quiet list, short before long. The squares are e1 = 60, g1 = 62 and c1 =
    // 58.
    EXPECT_EQ(MoveStack[0].Move, make_move_word(60, 62, 0, 0, MoveCastleShort));
    EXPECT_EQ(MoveStack[1].Move, make_move_word(60, 58, 0, 0, MoveCastleLong));
    EXPECT_GT(end - MoveStack, 2);
}
