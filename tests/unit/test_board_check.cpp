// Check tests, the pseudo-legality test of stored moves, check evasions
// and pins.
#include <gtest/gtest.h>

#include "board/board.h"
#include "tests/unit/test_board_setup.h"

namespace {

// Leaves the position on the board and its evasions in MoveStack, so a test can go on to look at
// the move words themselves.
std::string evasions_of(const char *fen) {
    board_setup(fen);
    return list_text(MoveStack, generate_evasions(MoveStack));
}

// The blanks put around both list and move make it match whole words only, at the two ends of the
// list as well.
bool has_move(const std::string &list, const char *move) {
    return (" " + list + " ").find(std::string(" ") + move + " ") != std::string::npos;
}

} // namespace

TEST(BoardCheck, KingInCheck) {
    // Several cases differ by one piece: the rook on e8 checks e1 until a pawn stands on e4, and
    // the bishop on c3 does until one stands on d2. A pawn checks diagonally (d5 to e4) but not
    // straight ahead (e5 to e4). Kings side by side on d5 and e5 count as checking each other, so
    // both columns are 1 there.
    struct Case {
        const char *fen;
        int white, black; // king_in_check(1), king_in_check(0)
    } cases[] = {
        {"4r2k/8/8/8/4P3/8/8/4K3 w - -", 0, 0}, {"4r2k/8/8/8/8/8/8/4K3 w - -", 1, 0},
        {"7k/8/8/3p4/4K3/8/8/8 w - -", 1, 0},   {"7k/8/8/4p3/4K3/8/8/8 w - -", 0, 0},
        {"K7/8/8/4k3/3P4/8/8/8 b - -", 0, 1},   {"8/8/8/3kK3/8/8/8/8 w - -", 1, 1},
        {"7k/8/8/8/8/8/2n5/4K3 w - -", 1, 0},   {"7k/8/8/8/8/8/8/q3K3 w - -", 1, 0},
        {"7k/8/8/8/8/2b5/8/4K3 w - -", 1, 0},   {"7k/8/8/8/8/2b5/3P4/4K3 w - -", 0, 0},
        {"4k3/8/8/1B6/8/8/8/4K3 b - -", 0, 1},
    };
    // Both kings are asked about in every position, whichever side is to move.
    for (const Case &c : cases) {
        board_setup(c.fen);
        EXPECT_EQ(king_in_check(White), c.white) << c.fen;
        EXPECT_EQ(king_in_check(Black), c.black) << c.fen;
    }
}

TEST(BoardCheck, MoveIsInvalid) {
    // The table also fixes what the test lets through, so a 0 is no proof that a move is legal:
    // a1a8 passes with a pawn on a4, and castling passes with the king in check or with only g1
    // attacked, while an attacked f1 refuses it. Long castling is refused for a piece on b1,
    // though the king never crosses that square.
    struct Case {
        const char *fen;
        // Squares count from a8 = 0 along each rank down to h1 = 63, so 60 is e1, 62 is g1, 58 is
        // c1 and 44 is e3. The optional arguments of make_move_word are the captured piece, the
        // promotion piece and the flags.
        MoveWord move;
        int invalid;
        // Shown on failure in place of the FEN, which several cases share.
        const char *why;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - -", make_move_word(sq("b1"), sq("b2")), 1, "empty from"},
        {"4k3/p7/8/8/8/8/8/R3K3 w - -", make_move_word(sq("a7"), sq("a6")), 1, "opponent's piece"},
        {"4k3/8/8/8/8/8/8/R3K3 w - -", make_move_word(sq("a1"), sq("a8"), BRook), 1,
         "captured differs"},
        {"4k3/8/8/8/8/8/8/R3K3 w - -", make_move_word(sq("a1"), sq("a8"), WPawn), 1,
         "own colour captured"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6",
         make_move_word(sq("e5"), sq("d6"), BPawn, 0, MoveEnPassant), 0, "en passant"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - -",
         make_move_word(sq("e5"), sq("d6"), BPawn, 0, MoveEnPassant), 1, "no ep square"},
        {"4k3/8/8/8/P7/8/8/R3K3 w - -", make_move_word(sq("a1"), sq("a8")), 0,
         "slider through a piece"},
        {"4k3/8/8/8/8/4n3/4P3/4K3 w - -", make_move_word(sq("e2"), sq("e4")), 1,
         "double step blocked"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - -", make_move_word(sq("e2"), sq("e4")), 0,
         "double step, flag absent"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - -", make_move_word(sq("e2"), sq("d3")), 1,
         "pawn diagonal without capture"},
        {"4k3/8/8/8/8/8/8/4K2R w K -", make_move_word(60, 62, 0, 0, MoveCastleShort), 0,
         "short castling"},
        {"4k3/8/8/8/2b5/8/8/4K2R w K -", make_move_word(60, 62, 0, 0, MoveCastleShort), 1,
         "f1 attacked"},
        {"4k3/8/8/8/8/8/7b/4K2R w K -", make_move_word(60, 62, 0, 0, MoveCastleShort), 0,
         "only g1 attacked"},
        {"4k3/8/8/8/8/8/8/4K2R w - -", make_move_word(60, 62, 0, 0, MoveCastleShort), 1,
         "no right"},
        {"4k3/8/8/8/8/8/8/R3K3 w Q -", make_move_word(60, 58, 0, 0, MoveCastleLong), 0,
         "long castling"},
        {"4k3/8/8/8/8/8/8/RN2K3 w Q -", make_move_word(60, 58, 0, 0, MoveCastleLong), 1,
         "b1 occupied"},
        {"4r2k/8/8/8/8/8/8/4K2R w K -", make_move_word(60, 62, 0, 0, MoveCastleShort), 0,
         "castling in check"},
        {"4k3/8/8/8/8/8/8/1N2K3 w - -", make_move_word(sq("b1"), sq("c3"), 0, WQueen), 1,
         "knight promotion"},
        {"4k3/8/8/8/8/8/8/1N2K3 w - -", make_move_word(sq("b1"), sq("b3")), 1,
         "knight off its pattern"},
        {"4k3/8/8/8/8/8/8/4K3 w - -", make_move_word(60, 44), 1, "king two squares"},
        {"4k3/8/8/8/8/8/3p4/4K3 b - -", make_move_word(sq("d2"), sq("d1"), 0, BQueen), 0,
         "black promotion push"},
    };
    for (const Case &c : cases) {
        board_setup(c.fen);
        EXPECT_EQ(move_is_invalid(c.move), c.invalid) << c.why;
    }
}

TEST(BoardEvasions, DoubleCheckOnlyKingSteps) {
    // Rook e8 and pawn d5 both check e4; the queen could take the pawn.
    std::string list = evasions_of("4r2k/8/8/3p4/4K3/8/8/Q7 w - -");
    // The targets run f3 = 45, d3 = 43, f4 = 37, d4 = 35, f5 = 29, d5 = 27. e3 and e5 are missing
    // because they lie on the rook's file, and d5 is the king taking the pawn.
    EXPECT_EQ(list, "e4f3 e4d3 e4f4 e4d4 e4f5 e4d5"); // descending
    EXPECT_FALSE(has_move(list, "a1d4"));
}

TEST(BoardEvasions, KingStepsAwayFromASliderAreRefused) {
    std::string list = evasions_of("4r2k/8/8/8/4K3/8/8/8 w - -");
    // e3 lies behind the king as the rook sees it: the square the king leaves must not count as a
    // shield, or this step would be let through.
    EXPECT_FALSE(has_move(list, "e4e3"));
    EXPECT_FALSE(has_move(list, "e4e5"));
    EXPECT_TRUE(has_move(list, "e4f3"));
    // Stepping back along a checking pawn's diagonal is allowed.
    list = evasions_of("4r2k/8/8/3p4/4K3/8/8/8 w - -");
    // f3 continues the line from d5 through e4, but a pawn attacks one square only, so it must not
    // be treated like a slider there.
    EXPECT_TRUE(has_move(list, "e4f3"));
    // The rook gives check as well, so its file stays closed.
    EXPECT_FALSE(has_move(list, "e4e3"));
}

// The whole list is compared, king steps first and then the capture. f2 is missing because the
// knight on d3 covers it too.
TEST(BoardEvasions, KnightCheckHasNoInterposition) {
    // Knight d3 checks e1; the rook can take it, the bishop cannot block.
    EXPECT_EQ(evasions_of("4k3/8/8/8/8/3n4/8/3RK1B1 w - -"), "e1f1 e1e2 e1d2 d1d3");
}

TEST(BoardEvasions, EnPassantOfTheCheckingPawn) {
    // e2-e4 checks the black king on f5; both pawns may take en passant,
    // after the piece moves and before the pawn captures.
    std::string list = evasions_of("8/8/8/2np1k2/3pPp2/8/8/4K3 b - e3");
    size_t knight = list.find("c5e4"), d_ep = list.find("d4e3"), f_ep = list.find("f4e3");
    size_t pawn = list.find("d5e4");
    // A move not found has position npos, the largest size_t. A missing d5e4 would therefore pass
    // the last comparison below, while a missing en passant move fails one of them.
    ASSERT_NE(knight, std::string::npos);
    ASSERT_NE(pawn, std::string::npos);
    EXPECT_LT(knight, d_ep);
    EXPECT_LT(d_ep, f_ep);
    EXPECT_LT(f_ep, pawn);
    // The text does not show the captured piece or the flags, so the list is generated again from
    // the position evasions_of left on the board.
    MoveListEntry *end = generate_evasions(MoveStack);
    for (MoveListEntry *e = MoveStack; e < end; ++e) {
        // No other evasion here ends on e3. The square is empty and the pawn taken stands on e4,
        // yet the word must name that pawn as captured.
        if (move_to(e->Move) == sq("e3")) {
            EXPECT_EQ(move_captured(e->Move), WPawn);
            EXPECT_NE(e->Move & MoveEnPassant, 0u);
        }
    }
}

TEST(BoardEvasions, PinnedPiecesStayAndValuesAreUntouched) {
    // Rook e8 checks; the d2 bishop is pinned by a5 and may not block on e3,
    // the h3 rook may.
    board_setup("4r1k1/8/8/b7/8/7R/3B4/4K3 w - -");
    // Marks the entries beforehand: the generator is to write the moves and leave each Value
    // alone. Only 16 are marked, so the position must not have more evasions than that.
    for (int i = 0; i < 16; ++i)
        MoveStack[i].Value = 1000 + i;
    MoveListEntry *end = generate_evasions(MoveStack);
    std::string list = list_text(MoveStack, end);
    EXPECT_FALSE(has_move(list, "d2e3"));
    EXPECT_TRUE(has_move(list, "h3e3"));
    for (int i = 0; i < end - MoveStack; ++i)
        EXPECT_EQ(MoveStack[i].Value, 1000 + i);
    // The line a5, b4, c3, d2, e1 holds nothing but the bishop between attacker and king; the rook
    // on h3 is on no line with the king.
    EXPECT_EQ(is_pinned_to_white_king(sq("d2")), 1);
    EXPECT_EQ(is_pinned_to_white_king(sq("h3")), 0);
    // Checkmate: nothing.
    board_setup("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -");
    // The end pointer equals the start when no evasion exists.
    EXPECT_EQ(generate_evasions(MoveStack), MoveStack);
}

TEST(BoardEvasions, PinTests) {
    // A pin needs the king, the piece and an enemy slider on one line, a slider that moves along
    // that line, and nothing else between them. The cases break one condition at a time: the
    // bishop on b1 shares the rank of d1 and e1 but cannot move along it, and the pawn on e5
    // stands between the queen on e4 and the knight on e6.
    struct Case {
        const char *fen, *square;
        int white, black;
    } cases[] = {
        {"4k3/8/8/8/8/8/4N3/4K2r w - -", "e2", 0, 0},   // not on a line with a slider
        {"4r1k1/8/8/8/8/8/4N3/4K3 w - -", "e2", 1, 0},  // file pin
        {"4k3/8/8/8/8/8/2P5/1b1NK3 w - -", "d1", 0, 0}, // bishop cannot pin on a rank
        {"4k3/8/8/8/8/8/8/q2NK3 w - -", "d1", 1, 0},    // queen along the rank
        {"4k3/8/8/8/8/8/3N4/q3K3 w - -", "d2", 0, 0},   // off the line
        {"4k3/3n4/8/1B6/8/8/8/4K3 b - -", "d7", 0, 1},  // black piece pinned by a bishop
        {"4k3/8/4n3/8/4Q3/8/4R3/4K3 b - -", "e6", 0, 1},
        {"4k3/8/4n3/4p3/4Q3/8/8/4K3 b - -", "e6", 0, 0}, // a piece between
    };
    // Each square is tested against both kings, so a piece pinned to its own king must not be
    // reported as pinned to the other.
    for (const Case &c : cases) {
        board_setup(c.fen);
        EXPECT_EQ(is_pinned_to_white_king(sq(c.square)), c.white) << c.fen;
        EXPECT_EQ(is_pinned_to_black_king(sq(c.square)), c.black) << c.fen;
    }
}
