// The PGN game reader on small fixtures: every call on a fixture file gives
// one transcript line, the callbacks it made (move, result, annotation) and
// what it returned with the plies it made; the screen and the log are
// compared too.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "board/board.h"
#include "book/book.h"
#include "interface/interface.h"
#include "tests/unit/support.h"

namespace {

struct ReaderCase {
    const char *Fixture; // under tests/fixtures/book/pgn_reader/
    int MaxPly;
    const char *Transcript; // per call: "MOVE:RESULT:ANNOTATION ... => RETURNED PLIES"
    const char *Screen;
    const char *Log;
};

// Names the case in failure reports.
void PrintTo(const ReaderCase &c, std::ostream *os) {
    *os << c.Fixture << " maxply " << c.MaxPly;
}

const char *const LineTooLong = "Error!!! (Line exceeds maximum legnth)\n";

const ReaderCase Cases[] = {
    // Comments and variations are skipped; the result is the tag's.
    {"comment_variation.pgn", 25, "e2e4:1:0 e7e5:1:0 g1f3:1:0 b8c6:1:0 f1b5:1:0 => 0 5\n", "", ""},
    // The ply limit: positions after plies 1 to maxply - 1; every move made.
    {"comment_variation.pgn", 3, "e2e4:1:0 e7e5:1:0 => 0 5\n", "", ""},
    {"comment_variation.pgn", 1, "=> 0 5\n", "", ""},
    // Comments of several words and lines, nested variations, "$14".
    {"nesting.pgn", 25, "e2e4:2:0 e7e5:2:0 g1f3:2:0 b8c6:2:0 f1c4:2:0 => 0 5\n", "", ""},
    // "!" and "?": only the last character counts and goes.
    {"annotations.pgn", 25, "e2e4:2:1 e7e5:2:2 g1f3:2:1 b8c6:2:1 f1b5:2:0 a7a6:2:0 => 0 6\n", "",
     ""},
    // "1..." leaves dots that no move reads: faulty, logged once, the moves
    // still recorded ("3...Bc5" is read).
    {"black_move_number.pgn", 25, "e2e4:0:0 e7e5:0:0 g1f3:0:0 b8c6:0:0 f1c4:0:0 f8c5:0:0 => 1 6\n",
     "", "Error parsing move: '..' at line 1. e4 1... e5 2. Nf3 2... Nc6 3. Bc4 3...Bc5 1/2-1/2\n"},
    // Result tag values; the result word at the end changes nothing.
    {"result_tags.pgn", 25,
     "e2e4:1:0 => 0 1\nd2d4:2:0 => 0 1\nc2c4:0:0 => 0 1\ng1f3:3:0 => 0 1\ng2g3:3:0 => 0 1\n"
     "b2b3:2:0 => 0 1\nf2f4:3:0 => 0 1\n",
     "", ""},
    // ";" and "-" lines in the header; a "-" line ends the moves.
    {"header_lines.pgn", 25, "e2e4:1:0 e7e5:1:0 g1f3:1:0 => 0 3\nc2c4:3:0 => 0 1\n", "", ""},
    // CRLF: an empty line of "\r\n" ends a game that has no result word.
    {"crlf.pgn", 25, "e2e4:1:0 e7e5:1:0 g1f3:1:0 => 0 3\nd2d4:2:0 d7d5:2:0 => 0 2\n", "", ""},
    // Without a result word or an empty line the next game's tags are read
    // as moves; the moves after them make a game of their own.
    {"no_result_word.pgn", 25, "e2e4:1:0 e7e5:1:0 => 1 2\nd2d4:3:0 => 0 1\n", "",
     "Error parsing move: '[Event' at line [Event \"Next\"]\n"},
    // The end of the file: empty lines after the last game make one more
    // call; a last line without a line feed is still read.
    {"trailing_empty_lines.pgn", 25, "e2e4:1:0 => 0 1\n=> 0 0\n", "", ""},
    {"no_final_line_feed.pgn", 25, "e2e4:1:0 e7e5:1:0 => 0 2\n", "", ""},
    // A line of 4095 characters (and a CRLF) is read; one of 4096 ends the
    // game, and its rest is not read as a line of its own.
    {"line_4095.pgn", 25, "e2e4:1:0 e7e5:1:0 g1f3:1:0 => 0 3\n", "", ""},
    {"line_4096.pgn", 25, "e2e4:1:0 e7e5:1:0 => 0 2\ng1f3:3:0 => 0 1\n", LineTooLong, LineTooLong},
    {"long_tag_line.pgn", 25, "=> 0 0\nc2c4:2:0 => 0 1\n", LineTooLong, LineTooLong},
    // A game longer than the game record stops at its limit, is read to its
    // end and counts as faulty; the next game is read as usual.
    {"longer_than_record.pgn", 3, "g1f3:1:0 g8f6:1:0 => 1 2048\nd2d4:3:0 => 0 1\n", "",
     "Game too long: the game record holds 2048 plies; 'e4' at line e4 e5 1-0 not played\n"},
    // A refused FEN skips the game's moves; a sound one sets the game up.
    {"refused_fen.pgn", 25, "=> 1 0\ne2e4:1:0 e8d7:1:0 => 0 2\n", "",
     "Error parsing FEN: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1' at line "
     "[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1\"]\n"},
    // Closers without an opener do not turn the next comment into moves.
    {"stray_closers.pgn", 25, "e2e4:1:0 e7e5:1:0 g1f3:1:0 b8c6:1:0 f1b5:1:0 => 0 5\n", "", ""},
    // Input text is never a format.
    {"format_text.pgn", 25, "e2e4:1:0 => 1 1\n", "",
     "Error parsing move: '%s%n%d' at line 1. e4 %s%n%d 1-0\n"},
};

std::string Transcript;

// Coordinates of a move, as "e2e4" or "e7e8q".
std::string coordinates(MoveWord move) {
    std::string text;
    for (int square : {move_from(move), move_to(move)}) {
        text += static_cast<char>('a' + file_of(square));
        text += static_cast<char>('0' + 8 - row_of(square));
    }
    if (int promotion = move_promotion(move)) text += "pnbrqk"[(promotion - 1) % 6];
    return text;
}

// Notes the move just made, as the game record holds it, with what the
// reader handed over.
int record_callback(void *, int result, int annotation) {
    Transcript += coordinates(PlyHistory[Ply - 1].Move) + ":" + std::to_string(result) + ":" +
                  std::to_string(annotation) + " ";
    return 0;
}

class PgnReader : public ::testing::TestWithParam<ReaderCase> {
  protected:
    void SetUp() override { LogFile = tmpfile(); }
    void TearDown() override {
        fclose(LogFile);
        LogFile = nullptr;
        maxply = 25;
        write_start_position();
        setup_position(1);
    }
};

TEST_P(PgnReader, Fixture) {
    const ReaderCase &c = GetParam();
    const std::string path = std::string(ZORBEL_FIXTURES) + "/book/pgn_reader/" + c.Fixture;
    FILE *file = fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr) << path;
    maxply = c.MaxPly;
    Transcript.clear();
    testing::internal::CaptureStdout();
    // As the book commands call it: until the file is at its end.
    while (!feof(file)) {
        const int faulty = pgn_read_game(file, record_callback, nullptr);
        Transcript += "=> " + std::to_string(faulty) + " " + std::to_string(Ply) + "\n";
    }
    const std::string screen = testing::internal::GetCapturedStdout();
    fclose(file);
    EXPECT_EQ(Transcript, c.Transcript);
    EXPECT_EQ(screen, c.Screen);
    EXPECT_EQ(read_back(LogFile), c.Log);
}

std::string case_name(const testing::TestParamInfo<ReaderCase> &info) {
    std::string name = info.param.Fixture;
    name = name.substr(0, name.find('.')) + "_maxply" + std::to_string(info.param.MaxPly);
    for (char &ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PgnReader, testing::ValuesIn(Cases), case_name);

} // namespace
