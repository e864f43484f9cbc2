// FEN and EPD reading and FEN writing: the four fields, the soundness checks
// of a position from outside, the EPD operations and the written line.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "board/board.h"
#include "search/search.h"
#include "tests/unit/support.h"

namespace {

// The board field, side, castling rights and en passant field, without move counters. This is the
// exact form format_fen() writes, so the tests can compare it with current_fen() as plain text.
const char *const StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

int sq(const char *name) {
    // Row 0 is rank 8, so "d6" becomes square_at(2, 3). The name is not checked; it must be a file
    // letter a to h followed by a rank digit.
    return square_at(8 - (name[1] - '0'), name[0] - 'a');
}

// Writes the position held in the global board state. The return value is a std::string, so the
// text outlives the local buffer.
std::string current_fen() {
    char fen[FenBufferSize];
    format_fen(fen);
    return fen;
}

// Plays SAN or coordinate moves as the game does.
void play(std::initializer_list<const char *> moves) {
    // A move is read in the position left by the moves before it, so parsing and playing must
    // alternate. A failed ASSERT leaves only this helper: the calling test goes on with the moves
    // played so far.
    for (const char *text : moves) {
        char copy[32];
        std::snprintf(copy, sizeof copy, "%s", text);
        MoveWord m = 0;
        ASSERT_EQ(parse_move_text(copy, &m), 1) << text;
        do_move(m);
    }
}

// Gives the moves in list order as from and to squares, such as "e2e4"; a null list gives an empty
// vector. The promotion piece is not written, so two promotions on the same squares would look
// alike here.
std::vector<std::string> list_moves(const MoveNode *list) {
    std::vector<std::string> out;
    for (; list; list = list->Next) {
        char text[8];
        // The inner call returns the place after the first name, where the outer call writes the
        // second one.
        write_square_name(write_square_name(text, move_from(list->Move)), move_to(list->Move));
        out.push_back(text);
    }
    return out;
}

TEST(Fen, StartPositionWithCounters) {
    ASSERT_EQ(parse_fen_epd("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", nullptr),
              1);
    EXPECT_EQ(SideToMove, White);
    EXPECT_EQ(CastleFlags, 15);
    EXPECT_EQ(EnPassantSquare, NoSquare);
    EXPECT_EQ(Ply, 0);
    // The key of the parsed position must equal the key of the same position built without the
    // reader. Otherwise equal positions would not share hash entries.
    const uint64_t key = HashGlob;
    write_start_position();
    setup_position(0);
    EXPECT_EQ(HashGlob, key);
    EXPECT_EQ(current_fen(), StartFen);
    // Black to move, a line end left on the text.
    ASSERT_EQ(parse_fen_epd("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -\r\n", nullptr),
              1);
    EXPECT_EQ(SideToMove, Black);
    // Only the side to move differs from the first line, and that change inverts all the bits of
    // the key.
    EXPECT_EQ(HashGlob, ~key);
}

TEST(Fen, RoundTripOfWrittenLines) {
    // The reader may drop rights and en passant squares, so these lines hold only ones it keeps.
    // With f6, for example, the white pawn on e5 can take the pawn on f5 in passing.
    const char *lines[] = {
        StartFen,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
        "4k3/8/8/8/3Pp3/8/8/4K3 b - d3",
        "r3k2r/8/8/8/8/8/8/R3K2R b Kq -",
    };
    for (const char *line : lines) {
        ASSERT_EQ(parse_fen_epd(line, nullptr), 1) << line;
        EXPECT_EQ(current_fen(), line);
    }
}

TEST(Fen, EnPassantSquareNeedsAPawnToTake) {
    struct {
        const char *fen;
        int ep; // expected EnPassantSquare
    } cases[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", sq("d6")},
        {"4k3/8/8/2Pp4/8/8/8/4K3 w - d6", sq("d6")},
        // No white pawn beside d5: read as "-".
        {"4k3/8/8/3p4/8/8/8/4K3 w - d6", NoSquare},
        {"4k3/8/8/3p3P/8/8/8/4K3 w - d6", NoSquare},
        // Wrong rank for the side to move, no enemy pawn that passed it,
        // an occupied square.
        {"4k3/8/8/8/3Pp3/8/8/4K3 w - d3", NoSquare},
        {"4k3/8/8/4P3/8/8/8/4K3 w - d6", NoSquare},
        {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6", NoSquare},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3", sq("d3")},
        {"4k3/8/8/8/Pp6/8/8/4K3 b - a3", sq("a3")},
        {"4k3/8/8/8/6pP/8/8/4K3 b - h3", sq("h3")},
    };
    // A well-formed square that is of no use does not fail the line: the reader still returns 1
    // and stores NoSquare. Malformed squares such as "e9" are refused instead, as
    // BadLinesKeepThePosition shows.
    for (const auto &c : cases) {
        ASSERT_EQ(parse_fen_epd(c.fen, nullptr), 1) << c.fen;
        EXPECT_EQ(EnPassantSquare, c.ep) << c.fen;
    }
    // The key of the square enters the position key only when it is kept.
    ASSERT_EQ(parse_fen_epd("4k3/8/8/3p4/8/8/8/4K3 w - d6", nullptr), 1);
    const uint64_t without = HashGlob;
    ASSERT_EQ(parse_fen_epd("4k3/8/8/3p4/8/8/8/4K3 w - -", nullptr), 1);
    EXPECT_EQ(HashGlob, without);
}

TEST(Fen, ImpossibleCastlingRightsAreDropped) {
    struct {
        const char *fen;
        // Bit 1 is White's king side, 2 White's queen side, 4 Black's king side and 8 Black's
        // queen side. A right stays only with king and rook on their home squares: with White's a1
        // rook gone, KQkq becomes 1 + 4 + 8. Letters given twice, as in "KkKk", do no harm.
        int rights;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", 15},       {"4k3/8/8/8/8/8/8/4K3 w KQkq -", 0},
        {"r3k2r/8/8/8/8/8/8/4K2R w KQkq -", 1 | 4 | 8}, {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq -", 4 | 8},
        {"1r2k1r1/8/8/8/8/8/8/R3K2R w KQkq -", 1 | 2},  {"r3k2r/8/8/8/8/8/8/R3K2R w KkKk -", 1 | 4},
        {"r3k2r/8/8/8/8/8/8/R3K2R w - -", 0},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(parse_fen_epd(c.fen, nullptr), 1) << c.fen;
        EXPECT_EQ(CastleFlags & 15, c.rights) << c.fen;
    }
}

TEST(Fen, BadLinesKeepThePosition) {
    // These strings must live as long as the array below, which keeps only their c_str() pointers.
    // They test fields far longer than any valid one.
    const std::string overlong(4000, 'p');
    const std::string overlong_line = overlong + " w - -";
    // The first 43 characters of StartFen are its whole board field, so only the side field of 300
    // letters is wrong here.
    const std::string overlong_side =
        std::string(StartFen, 43) + " " + std::string(300, 'w') + " - -";
    // Some entries are wrong by very little: "W" is not accepted for "w", "e33" begins like a
    // valid square, and "44p" counts 4 + 4 + 1 = 9 squares in one row.
    const char *lines[] = {
        "",
        "   ",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR W KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e9",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e33",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq i3",
        // Board rows: a bad character, too many squares, too few rows.
        "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "rnbqkbnr/pppppppp/44p/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNx w KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq -",
        "rnbqkbnr/pppppppp/0/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        // Positions the move machinery cannot hold.
        "8/8/8/8/8/8/8/8 w - -",
        "4k3/8/8/8/8/8/8/8 w - -",
        "4k3/8/8/8/8/8/8/3KK3 w - -",
        "3kk3/8/8/8/8/8/8/4K3 b - -",
        "P3k3/8/8/8/8/8/8/4K3 w - -",
        "4k3/8/8/8/8/8/8/p3K3 b - -",
        "4k3/8/8/8/8/8/8/4K2p w - -",
        // The side not to move in check: the king could be taken.
        "4k3/8/8/7Q/8/8/8/4K3 w - -",
        "4k3/8/8/8/8/8/8/4R1K1 w - -",
        "4k3/3P4/8/8/8/8/8/4K3 w - -",
        "4k3/8/8/8/8/8/3p4/4K3 b - -",
        "4k3/8/5N2/8/8/8/8/4K3 w - -",
        "8/8/8/8/8/8/8/3kK3 w - -",
        "4k3/8/8/8/B7/8/8/4K3 w - -",
        overlong_line.c_str(),
        overlong_side.c_str(),
    };
    // A move is played after the setup so that Ply is no longer 0. A reader that reset the counter
    // or cleared the board before refusing a line would then be noticed.
    set_fen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
    play({"Qf3f5"});
    const std::string fen = current_fen();
    const uint64_t key = HashGlob;
    const int ply = Ply;
    // The position is not set up again between lines, so if one line is wrongly accepted, the
    // lines after it report failures too. The first failure is the one to look at.
    for (const char *line : lines) {
        EXPECT_EQ(parse_fen_epd(line, nullptr), 0) << line;
        EXPECT_EQ(current_fen(), fen) << line;
        EXPECT_EQ(HashGlob, key) << line;
        EXPECT_EQ(Ply, ply) << line;
    }
    EXPECT_EQ(verify_position(SideToMove), 1);
}

TEST(Fen, BadCastlingCharacterIsReported) {
    set_fen(StartFen);
    testing::internal::CaptureStdout();
    EXPECT_EQ(parse_fen_epd("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkqX -", nullptr), 0);
    // A dash means no rights only when it stands alone; after a letter it is a bad character like
    // X. The message is expected once for each of the two lines.
    EXPECT_EQ(parse_fen_epd("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w K- -", nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ayayayay!!!\nayayayay!!!\n");
    EXPECT_EQ(current_fen(), StartFen);
}

TEST(Fen, FieldReadersAlone) {
    int8_t board[64];
    // The board reader alone accepts a board without kings. Kings are required only when a whole
    // line is read, where the same empty board is refused.
    EXPECT_EQ(parse_fen_board("8/8/8/8/8/8/8/8", board), 1);
    for (int s = 0; s < 64; s++)
        EXPECT_EQ(board[s], 0);
    // Reading stops after the eighth row, so what follows the next slash is ignored. A ninth
    // square within the last row, as in "8p" below, is still an error.
    EXPECT_EQ(parse_fen_board("r6k/7p/8/8/8/8/8/K7/whatever", board), 1);
    EXPECT_EQ(board[sq("a8")], BRook);
    EXPECT_EQ(board[sq("h8")], BKing);
    EXPECT_EQ(board[sq("h7")], BPawn);
    EXPECT_EQ(board[sq("a1")], WKing);
    // Rows of fewer than eight squares are filled with empty squares.
    EXPECT_EQ(parse_fen_board("k/8/8/8/8/8/8/K", board), 1);
    EXPECT_EQ(board[sq("a8")], BKing);
    EXPECT_EQ(board[sq("a1")], WKing);
    EXPECT_EQ(parse_fen_board("8/8/8/8/8/8/8/8p", board), 0);

    // Starts as neither colour, so the checks below show that the reader stored a value.
    int32_t side = -1;
    EXPECT_EQ(parse_fen_side("w", &side), 1);
    EXPECT_EQ(side, White);
    EXPECT_EQ(parse_fen_side("b", &side), 1);
    EXPECT_EQ(side, Black);
    EXPECT_EQ(parse_fen_side("wb", &side), 0);
    EXPECT_EQ(parse_fen_side("", &side), 0);

    int32_t ep = 0;
    EXPECT_EQ(parse_fen_ep("-", board, White, &ep), 1);
    EXPECT_EQ(ep, NoSquare);
    EXPECT_EQ(parse_fen_ep("d", board, White, &ep), 0);
    EXPECT_EQ(parse_fen_ep("d0", board, White, &ep), 0);
    EXPECT_EQ(parse_fen_ep("--", board, White, &ep), 0);
}

TEST(Epd, BestMovesInReverseOrder) {
    // The fields are Acd, Ce, Bm and Pv, in this order. The line has no acd or ce operation, so
    // the 7 and 8 must still be there afterwards.
    EpdRecord record{7, 8, nullptr, nullptr};
    ASSERT_EQ(parse_fen_epd("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - "
                            "bm Bb5 Bc4; id x;",
                            &record),
              1);
    // The bm list comes back last move first: "Bb5 Bc4" gives Bc4, then Bb5.
    EXPECT_EQ(list_moves(record.Bm), (std::vector<std::string>{"f1c4", "f1b5"}));
    EXPECT_EQ(record.Pv, nullptr);
    EXPECT_EQ(record.Acd, 7);
    EXPECT_EQ(record.Ce, 8);
    // The caller owns the lists in the record and has to free them.
    free_move_nodes(record.Bm);
}

TEST(Epd, IntegerOperations) {
    // A number is read up to its first other character, so "9xyz" gives 9, and a value too large
    // is held at INT32_MAX. Operation names are matched as whole words between blanks: in "x ce 5"
    // inside quotes ce counts, but in "ce 5" the opening quote is part of the word and nothing
    // matches.
    struct {
        const char *ops;
        int acd, ce;
    } cases[] = {
        {"ce +35; acd 12;", 12, 35},
        {"ce -120; acd 3", 3, -120},
        {"ce abc; acd x12;", -1, -2},
        {"acd 9xyz; ce 99999999999;", 9, INT32_MAX},
        {"ce", -1, -2},
        {"id \"x ce 5\";", -1, 5},
        {"id \"ce 5\";", -1, -2},
    };
    for (const auto &c : cases) {
        // The presets -1 and -2 stand for "not set": an operation with no readable number leaves
        // its field as it was.
        EpdRecord record{-1, -2, nullptr, nullptr};
        const std::string line = std::string(StartFen) + " " + c.ops;
        ASSERT_EQ(parse_fen_epd(line.c_str(), &record), 1) << c.ops;
        EXPECT_EQ(record.Acd, c.acd) << c.ops;
        EXPECT_EQ(record.Ce, c.ce) << c.ops;
    }
}

TEST(Epd, MoveListOperations) {
    // The moves of bm are alternatives in the given position, while those of pv follow one
    // another. An illegal move therefore costs the whole pv, as in "pv e4 e4", but bm keeps the
    // moves read before it.
    struct {
        const char *ops;
        std::vector<std::string> bm, pv;
    } cases[] = {
        {"pv e4 e5 Nf3;", {}, {"e2e4", "e7e5", "g1f3"}},
        {"pv e4 e4;", {}, {}},
        {"pv e4 e5 Nf3; bm d4;", {"d2d4"}, {"e2e4", "e7e5", "g1f3"}},
        {"pv e4 e5 Nf3", {}, {"e2e4", "e7e5", "g1f3"}},
        // An illegal bm move ends the operation; the words after it are
        // operation names again.
        {"bm e4 Ke2 pv d4;", {"e2e4"}, {"d2d4"}},
        // A second bm replaces the first.
        {"bm e4; bm d4 c4;", {"c2c4", "d2d4"}, {}},
        // An operation name inside a quoted operand counts.
        {"c0 \"see bm Nf3\";", {"g1f3"}, {}},
        {"bm;", {}, {}},
        {"bm "
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx4"
         " pv e4;",
         {},
         {"e2e4"}},
    };
    for (const auto &c : cases) {
        EpdRecord record{0, 0, nullptr, nullptr};
        const std::string line = std::string(StartFen) + " " + c.ops;
        ASSERT_EQ(parse_fen_epd(line.c_str(), &record), 1) << c.ops;
        EXPECT_EQ(list_moves(record.Bm), c.bm) << c.ops;
        EXPECT_EQ(list_moves(record.Pv), c.pv) << c.ops;
        // Reading a pv has to follow its moves on the board, so the start position and Ply 0 must
        // be back when the reader returns.
        EXPECT_EQ(current_fen(), StartFen) << c.ops;
        EXPECT_EQ(Ply, 0) << c.ops;
        free_move_nodes(record.Bm);
        free_move_nodes(record.Pv);
    }
}

TEST(Epd, FailedLineLeavesTheRecordAlone) {
    // The node is on the stack and serves as a marker. A refused line must neither replace the
    // lists nor free them, and the operations after the bad board must not be carried out.
    MoveNode node{1, nullptr};
    EpdRecord record{3, 4, &node, &node};
    EXPECT_EQ(parse_fen_epd("8/8/8/8/8/8/8/8 w - - bm e4; ce 5;", &record), 0);
    EXPECT_EQ(record.Bm, &node);
    EXPECT_EQ(record.Pv, &node);
    EXPECT_EQ(record.Ce, 4);
}

TEST(Epd, MoveListKeepsThePositionAndCursor) {
    set_fen(StartFen);
    play({"e4"});
    const uint64_t key = HashGlob;
    const char *text = "  e5 Nf3 Nc6; rest";
    const char *cursor = text;
    MoveNode *list = nullptr;
    EXPECT_EQ(parse_move_list(&list, &cursor), 1);
    EXPECT_EQ(list_moves(list), (std::vector<std::string>{"e7e5", "g1f3", "b8c6"}));
    // The cursor ends just past the semicolon, so the caller can go on with the next operation.
    EXPECT_STREQ(cursor, " rest");
    EXPECT_EQ(HashGlob, key);
    EXPECT_EQ(Ply, 1);
    // Freed before list is used again, since the next call overwrites the pointer.
    free_move_nodes(list);
    // Nothing to read, or a word that is no move here.
    cursor = "   ";
    EXPECT_EQ(parse_move_list(&list, &cursor), 0);
    EXPECT_EQ(list, nullptr);
    cursor = "e5 Nf3 Nf3 Nc6";
    // After e5 and Nf3 it is Black's turn, and no black knight can reach f3. The two good moves
    // are not returned, and the cursor stops behind the word that failed.
    EXPECT_EQ(parse_move_list(&list, &cursor), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_STREQ(cursor, " Nc6");
    EXPECT_EQ(HashGlob, key);
    EXPECT_EQ(verify_position(SideToMove), 1);
}

class FenFile : public testing::Test {
  protected:
    void SetUp() override {
        // The process number in the name keeps test programs running at the same time apart.
        std::snprintf(path_, sizeof path_, "/tmp/zorbel-fen-%d.txt", static_cast<int>(getpid()));
        // The function under test appends, so a file left by an earlier run would spoil the
        // comparison.
        std::remove(path_);
    }
    void TearDown() override { std::remove(path_); }
    std::string contents() {
        std::string text;
        FILE *f = std::fopen(path_, "r");
        // A text no FEN file holds, so a missing file is not taken for an empty one.
        if (!f) return "<missing>";
        for (int c; (c = std::fgetc(f)) != EOF;)
            text += static_cast<char>(c);
        std::fclose(f);
        return text;
    }
    char path_[64];
};

TEST_F(FenFile, AppendsTheFourFields) {
    set_fen(StartFen);
    play({"e4"});
    ASSERT_EQ(append_fen_to_file(path_), 1);
    play({"c5", "Nf3"});
    ASSERT_EQ(append_fen_to_file(path_), 1);
    // The line feed comes before each FEN, not after it. The last field is "-" after e4 because no
    // black pawn stands on d4 or f4 to take.
    EXPECT_EQ(contents(), "\nrnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"
                          "\nrnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -");
}

TEST_F(FenFile, WritesTheEnPassantSquareAndNoRights) {
    set_fen("4k3/8/8/8/1p6/8/P7/4K3 w - -");
    // The black pawn on b4 stands beside a4, so a3 is kept and written.
    play({"a4"});
    ASSERT_EQ(append_fen_to_file(path_), 1);
    EXPECT_EQ(contents(), "\n4k3/8/8/8/Pp6/8/8/4K3 b - a3");
    EXPECT_EQ(append_fen_to_file("/nonexistent-dir/x/fen.txt"), 0);
}

} // namespace

namespace {

// A public test suite: every line is a sound position whose best moves the
// reader finds, and the writer gives them back in the suite's own SAN.
TEST(Epd, SharedSuiteReadsAndWritesBack) {
    FILE *file = std::fopen(ZORBEL_SHARED_DATA "/bk.epd", "r");
    if (!file) GTEST_SKIP() << "no " ZORBEL_SHARED_DATA "/bk.epd in this checkout";
    const char *saved = PieceLetters;
    // The suite uses English piece letters, and format_san_move() takes its letters from this
    // global pointer. The old pointer is put back after the loop for the tests that follow.
    PieceLetters = LanguageTable[EnglishLanguage].Letters;
    char line[512];
    int lines = 0;
    while (std::fgets(line, sizeof line, file)) {
        EpdRecord record{0, 0, nullptr, nullptr};
        ASSERT_EQ(parse_fen_epd(line, &record), 1) << line;
        lines++;
        // The bm texts as the line writes them, in reverse order.
        std::vector<std::string> texts;
        const char *bm = std::strstr(line, " bm ") + 4;
        for (const char *p = bm; *p && *p != ';';) {
            const char *end = p;
            while (*end && *end != ' ' && *end != ';')
                end++;
            std::string word(p, end);
            // The written SAN carries no check or mate sign, so a suite word such as "Qd1+" is
            // compared as "Qd1".
            while (!word.empty() && (word.back() == '+' || word.back() == '#'))
                word.pop_back();
            texts.insert(texts.begin(), word);
            // Steps over one blank, or stays on the semicolon or line end, which stops the loop.
            p = *end == ' ' ? end + 1 : end;
        }
        std::vector<std::string> written;
        for (const MoveNode *n = record.Bm; n; n = n->Next) {
            char san[SanBufferSize];
            // The move is written for the position on the board, so this must happen before the
            // next line is parsed.
            ASSERT_EQ(format_san_move(n->Move, san), 0) << line;
            written.push_back(san);
        }
        EXPECT_EQ(written, texts) << line;
        free_move_nodes(record.Bm);
    }
    std::fclose(file);
    PieceLetters = saved;
    // Guards against a file that is empty or cut short, with which the loop would pass without
    // testing the whole suite.
    EXPECT_EQ(lines, 24);
}

} // namespace
