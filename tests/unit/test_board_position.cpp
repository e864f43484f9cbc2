// Set-up from the board array, and making and unmaking single moves.
#include <gtest/gtest.h>

#include <cstring>

#include "board/board.h"
#include "book/book.h"
#include "interface/interface.h"
#include "search/search.h"
#include "tests/unit/test_board_setup.h"

namespace {

// Rebuilds the key from the board alone, as a reference independent of setup_position. It folds in
// every castling key and no en passant key or side change, so it holds only with White to move and
// all rights present.
uint64_t start_key_by_hand() {
    uint64_t key = 0;
    for (int s = 0; s < 64; ++s)
        key ^= ZobristKeys[Board[s]][s];
    for (uint64_t c : CastleKeys)
        key ^= c;
    return key;
}

} // namespace

TEST(BoardSetup, StartPosition) {
    write_start_position();
    setup_position(1);
    // 8 * 100 for pawns, 4 * 300 for minor pieces, 2 * 480 for rooks and 950 for the queen make
    // 3910; the king adds nothing.
    EXPECT_EQ(MaterialB, 3910);
    EXPECT_EQ(MaterialN, 3910);
    // Counts queen, rooks, bishops and knights; pawns have their own counter and the king is in
    // neither.
    EXPECT_EQ(PiezasB, 7);
    EXPECT_EQ(PiezasN, 7);
    EXPECT_EQ(NumPeonesB, 8);
    EXPECT_EQ(NumPeonesN, 8);
    EXPECT_EQ(PosReyB, 60);
    EXPECT_EQ(PosReyN, 4);
    EXPECT_EQ(CastleFlags, 15);
    EXPECT_EQ(Ply, 0);
    EXPECT_EQ(GameMaterialDiff, 0);
    EXPECT_EQ(HashGlob, start_key_by_hand());
    EXPECT_EQ(verify_position(SideToMove), 1);
    uint64_t white_key = HashGlob;
    // The side to move is an input of setup_position, so changing it and setting up again is
    // enough to rebuild the key.
    SideToMove = Black;
    setup_position(0);
    // Black to move is encoded by complementing the whole key, not by folding in a side key.
    EXPECT_EQ(HashGlob, ~white_key);
    write_start_position();
    setup_position(0);
}

TEST(BoardSetup, OnlyAClearingSetUpReloadsTheBookBudget) {
    // Both are globals shared with other tests, so they are saved here and put back at the end.
    const int32_t use_book = UseBook, left = BookProbesLeft;
    UseBook = 3;
    // Differs from UseBook so that a reload, which copies 3 over it, can be seen.
    BookProbesLeft = 1;
    board_setup("4k3/8/8/8/8/8/8/4K3 w - -"); // setup_position(0)
    EXPECT_EQ(BookProbesLeft, 1);
    setup_position(1);
    EXPECT_EQ(BookProbesLeft, 3);
    UseBook = use_book;
    BookProbesLeft = left;
}

TEST(BoardSetup, CastledMarksInferredFromTheKingsPlace) {
    // A king on g1 counts as castled only when no rook is left on h1, since that rook would still
    // be shut in the corner. Likewise a king on c8 with a rook on a8 gets no mark, while one on b8
    // with a8 empty does.
    struct Case {
        const char *fen;
        uint16_t flags;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/6K1 w - -", WhiteCastledShort},
        {"4k3/8/8/8/8/8/8/6KR w - -", 0},
        {"4k3/8/8/8/8/8/8/R6K w - -", WhiteCastledShort}, // the h1 king always counts
        {"r1k5/8/8/8/8/8/8/4K3 w - -", 0},
        {"1k6/8/8/8/8/8/8/4K3 w - -", BlackCastledLong},
        {"5k2/8/8/8/8/8/8/2K5 w - -", BlackCastledShort | WhiteCastledLong},
    };
    for (const Case &c : cases) {
        board_setup(c.fen);
        EXPECT_EQ(CastleFlags, c.flags) << c.fen;
    }
    // Marks already set survive a board that no longer shows them.
    board_setup("4k3/8/8/8/8/8/8/4K3 w - -");
    CastleFlags = BlackCastledShort;
    // Calls setup_position directly because board_setup zeroes CastleFlags first, which would
    // erase the mark under test.
    setup_position(0);
    EXPECT_EQ(CastleFlags, BlackCastledShort);
}

TEST(BoardSetup, EnPassantKeyAndBookkeepingReset) {
    board_setup("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
    // The en passant file is hashed with the key of the capturable pawn on a back-row square of
    // that file: a black pawn on d8 (3) here, a white pawn on d1 (56 + 3) below. No pawn can stand
    // there, so the key cannot clash with a real piece.
    uint64_t without = HashGlob ^ ZobristKeys[BPawn][3];
    EnPassantSquare = NoSquare;
    setup_position(0);
    EXPECT_EQ(HashGlob, without);
    board_setup("4k3/8/8/8/3Pp3/8/8/4K3 b - d3");
    uint64_t with = HashGlob;
    EnPassantSquare = NoSquare;
    setup_position(0);
    EXPECT_EQ(with, HashGlob ^ ZobristKeys[WPawn][56 + 3]);
    GameLength = OpponentBookPly = EngineBookPly = LastMovePly = 7;
    setup_position(0);
    EXPECT_EQ(GameLength + OpponentBookPly + EngineBookPly + LastMovePly, 0);
    EXPECT_EQ(PlyHistory[0].FiftyBase, 0);
}

TEST(BoardMakeMove, DoubleStepSetsEnPassantOnlyWithAnEnemyPawnBeside) {
    board_setup("4k3/8/8/8/8/8/4P3/4K3 w - -");
    do_move(make_move_word(sq("e2"), sq("e4"), 0, 0, MoveDoublePush));
    // The square is part of the key, so recording one that no pawn can use would give identical
    // positions different keys.
    EXPECT_EQ(EnPassantSquare, NoSquare);
    EXPECT_EQ(verify_position(SideToMove), 1);
    board_setup("4k3/8/8/8/3p4/8/4P3/4K3 w - -");
    do_move(make_move_word(sq("e2"), sq("e4"), 0, 0, MoveDoublePush));
    // 44 is e3, the square passed over; the black pawn on d4 could capture there.
    EXPECT_EQ(EnPassantSquare, 44);
    EXPECT_EQ(verify_position(SideToMove), 1);
    // Any following move drops the square and its key.
    do_move(make_move_word(sq("e8"), sq("d8")));
    EXPECT_EQ(EnPassantSquare, NoSquare);
    EXPECT_EQ(verify_position(SideToMove), 1);
}

TEST(BoardMakeMove, SpecialMovesKeepTheStateConsistent) {
    // Rights are lost by the squares a move touches, whatever piece is involved: leaving a1 or
    // capturing on h8 is enough. Castling drops both rights of that side and sets its castled mark
    // instead.
    struct Case {
        const char *fen;
        MoveWord move;
        uint16_t flags_after; // CastleFlags after the move
    } cases[] = {
        // En passant by white on d6 takes the pawn on d5.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", make_move_word(28, 19, BPawn, 0, MoveEnPassant), 0},
        // Short castling with both rights.
        {"4k3/8/8/8/8/8/8/R3K2R w KQ -", make_move_word(60, 62, 0, 0, MoveCastleShort),
         WhiteCastledShort},
        {"r3k2r/8/8/8/8/8/8/4K3 b kq -", make_move_word(4, 2, 0, 0, MoveCastleLong),
         BlackCastledLong},
        // A queen leaving a1 clears the long right.
        {"4k3/8/8/8/8/8/8/Q3K2R w KQ -", make_move_word(56, 48), WhiteShortRight},
        // A black rook taken on h8 loses black's short right.
        {"r3k2r/8/8/8/8/8/8/4K2R w Kkq -", make_move_word(63, 7, BRook), BlackLongRight},
        // Promotion with capture of the h8 rook.
        {"r3k2r/6P1/8/8/8/8/8/4K3 w kq -", make_move_word(14, 7, BRook, WQueen), BlackLongRight},
        {"4k3/8/8/8/8/8/1p6/R3K3 b Q -", make_move_word(49, 56, WRook, BKnight), 0},
    };
    for (const Case &c : cases) {
        board_setup(c.fen);
        // A full copy, so the comparison after undo_move catches any field that was not restored.
        const Position before = Pos;
        do_move(c.move);
        EXPECT_EQ(CastleFlags, c.flags_after) << c.fen;
        EXPECT_EQ(verify_position(SideToMove), 1) << c.fen;
        undo_move();
        EXPECT_TRUE(Pos == before) << c.fen;
    }
    board_setup("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
    do_move(make_move_word(28, 19, BPawn, 0, MoveEnPassant));
    EXPECT_EQ(Board[19], WPawn);
    // The captured pawn stood on d5 (27), one row behind the target square d6 (19), so it must be
    // cleared separately.
    EXPECT_EQ(Board[27], Empty);
    EXPECT_EQ(NumPeonesN, 0);
}

TEST(BoardMakeMove, PromotionCaptureCounts) {
    board_setup("r3k2r/6P1/8/8/8/8/8/4K3 w kq -");
    do_move(make_move_word(14, 7, BRook, WQueen));
    // White's only pawn becomes a queen: pawns 1 to 0, pieces 0 to 1, material 100 to 950. Black
    // drops from 960 to 480 with the rook.
    EXPECT_EQ(NumPeonesB, 0);
    EXPECT_EQ(PiezasB, 1);
    EXPECT_EQ(MaterialB, 950);
    EXPECT_EQ(MaterialN, 480);
}

TEST(BoardMakeMove, KingStepsLoseRightsForGoodAndFiftyBaseAdvances) {
    board_setup("4k3/p7/8/8/8/8/8/R3K2R w KQ -");
    do_move(make_move_word(60, 52));
    do_move(make_move_word(8, 16));
    // The king is back on e1, yet the rights stay lost. The board looks the same as before, so
    // undo has to get them from the ply history.
    do_move(make_move_word(52, 60));
    EXPECT_EQ(CastleFlags, 0);
    EXPECT_EQ(PlyHistory[1].FiftyBase, 0); // quiet king move carries the base
    EXPECT_EQ(PlyHistory[2].FiftyBase, 1); // the pawn move at ply 1
    EXPECT_EQ(PlyHistory[3].FiftyBase, 1);
    undo_move();
    undo_move();
    undo_move();
    EXPECT_EQ(CastleFlags, WhiteShortRight | WhiteLongRight);
}

TEST(BoardMakeMove, UnmakeDropsTheBookMark) {
    board_setup("4k3/8/8/8/8/8/8/R3K2R w KQ -");
    do_move(make_move_word(60, 61));
    // Entry Ply - 1 belongs to the move just made and holds the flags that undo puts back. The
    // mark shares that word, so undo must strip it or it would end up in CastleFlags.
    PlyHistory[Ply - 1].Flags |= BookChoiceMark;
    undo_move();
    EXPECT_EQ(CastleFlags, WhiteShortRight | WhiteLongRight);
}
