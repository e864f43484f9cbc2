// The PGN game writer: whole games compared byte for byte with expected
// files, and the wrapping, score, time and tag rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>

#include "board/board.h"
#include "interface/interface.h"
#include "tests/unit/support.h"

namespace {

// One move of a test game and the search record the root search would
// have left for it (Depth 0: no search).
struct GameMove {
    const char *Text;
    int Depth;
    int Score;
    int Seconds;
};

// The PGN file of a test, read back after the writer closed its game.
class PgnWriter : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = ::testing::TempDir() + "zorbel_test_pgn.pgn";
        PgnFile = fopen(path_.c_str(), "w");
        ASSERT_NE(PgnFile, nullptr);
        PgnColumn = 0;
        snprintf(EngineName, sizeof EngineName, "Zorbel v1.59 (Conservador)");
        snprintf(OpponentName, sizeof OpponentName, "Fairy-Max 5.0b");
        IcsHost[0] = '\0';
        mv_ctrl = 40;
        BaseTime = 30000;
        TimeIncrement = 0;
        saved_letters_ = PieceLetters;
    }

    void TearDown() override {
        if (PgnFile != nullptr) fclose(PgnFile);
        PgnFile = nullptr;
        PieceLetters = saved_letters_;
        remove(path_.c_str());
        write_start_position();
        setup_position(1);
    }

    // Plays the moves from the position on the board, recording the search
    // fields, then writes the game as the result handler does.
    void play_and_write(const GameMove *moves, int count, const char *result) {
        for (int i = 0; i < count; ++i) {
            char text[32];
            snprintf(text, sizeof text, "%s", moves[i].Text);
            MoveWord move = 0;
            ASSERT_EQ(parse_move_text(text, &move), 1) << moves[i].Text;
            PlyHistory[Ply].Depth = static_cast<uint8_t>(moves[i].Depth);
            PlyHistory[Ply].Score = static_cast<int16_t>(moves[i].Score);
            PlyHistory[Ply].Seconds = static_cast<uint16_t>(moves[i].Seconds);
            do_move(move);
        }
        GameLength = Ply;
        write_pgn_game(result);
    }

    // The file as written, with the date and time of day masked.
    std::string written() {
        fflush(PgnFile);
        std::string text = file_text(path_);
        text =
            std::regex_replace(text, std::regex("\\[Date \"[0-9.]+\"\\]"), "[Date \"????.??.??\"]");
        return std::regex_replace(text, std::regex("\\[Time \"[0-9:]+\"\\]"),
                                  "[Time \"??:??:??\"]");
    }

    static std::string fixture(const char *name) {
        std::string path = std::string(ZORBEL_FIXTURES) + "/protocols/" + name;
        std::string text = file_text(path);
        EXPECT_NE(text, "") << path;
        return text;
    }

    static const char *letters_of(const char *language) {
        for (const LanguageEntry &entry : LanguageTable)
            if (strcmp(entry.Name, language) == 0) return entry.Letters;
        return nullptr;
    }

    std::string path_;
    const char *saved_letters_ = nullptr;
};

// A Ruy Lopez with the engine as black: comments after black's searched
// moves only, a book reply without one, the move text wrapped at 78.
TEST_F(PgnWriter, WholeGameMatchesTheExpectedFile) {
    static const GameMove Moves[] = {
        {"e4", 0, 0, 0},  {"e5", 0, 0, 0},      {"Nf3", 7, 0, 0}, {"Nc6", 11, 24, 41},
        {"Bb5", 0, 0, 0}, {"a6", 9, 0, 65},     {"Ba4", 0, 0, 0}, {"Nf6", 12, -35, 600},
        {"O-O", 0, 0, 0}, {"Be7", 10, -120, 9}, {"Re1", 0, 0, 0}, {"b5", 13, 5, 3599},
        {"Bb3", 0, 0, 0}, {"d6", 8, 9999, 1},   {"c3", 0, 0, 0},  {"O-O", 14, -9998, 70},
        {"h3", 0, 0, 0},  {"Nb8", 1, 100, 0},   {"d4", 0, 0, 0},  {"Nbd7", 15, 32, 12},
    };
    EngineSide = Black;
    EngineBookPly = 3;
    OpponentBookPly = 8;
    play_and_write(Moves, 20, "1/2-1/2");
    EXPECT_EQ(written(), fixture("ruy_lopez.pgn"));
    EXPECT_EQ(Ply, 20) << "the game is left after its last move";
}

// Check and mate signs, English letters whatever the language, and a game
// from a set-up position with black to move (SetUp and FEN tags).
TEST_F(PgnWriter, SetUpPositionChecksAndMateInEnglish) {
    PieceLetters = letters_of("German");
    ASSERT_NE(PieceLetters, nullptr);
    set_fen("r5k1/8/8/8/8/8/5PPP/1Q4K1 b - - 0 1");
    static const GameMove Moves[] = {
        {"Ra7", 0, 0, 0}, {"Qb8+", 6, 950, 2}, {"Kh7", 0, 0, 0}, {"Qxa7", 5, 1400, 3}};
    EngineSide = White;
    mv_ctrl = 0;
    BaseTime = 30000;
    TimeIncrement = 300;
    play_and_write(Moves, 4, "1-0");
    EXPECT_EQ(written(), fixture("setup_black_to_move.pgn"));
    EXPECT_EQ(PieceLetters, letters_of("German")) << "the letters are put back";
}

// Scholar's mate: "#" on the mating move; both LastBkMove tags read 1 when
// neither side played from its book.
TEST_F(PgnWriter, MateSignAndNoBookMoves) {
    static const GameMove Moves[] = {{"e4", 3, 10, 0},    {"e5", 0, 0, 0},   {"Bc4", 3, 10, 0},
                                     {"Nc6", 0, 0, 0},    {"Qh5", 3, 10, 0}, {"Nf6", 0, 0, 0},
                                     {"Qxf7", 2, 9999, 0}};
    EngineSide = White;
    EngineBookPly = 0;
    OpponentBookPly = 0;
    play_and_write(Moves, 7, "1-0");
    std::string text = written();
    EXPECT_NE(text.find("[WhiteLastBkMove \"1\"]\n[BlackLastBkMove \"1\"]\n"), std::string::npos);
    EXPECT_NE(text.find("Qxf7# {2 +M1 0:00} 1-0\n\n"), std::string::npos) << text;
}

// A game of no moves: the header and the result alone.
TEST_F(PgnWriter, EmptyGameWritesTheResultOnly) {
    EngineSide = Black;
    play_and_write(nullptr, 0, "*");
    std::string text = written();
    size_t header_end = text.find("\n\n");
    ASSERT_NE(header_end, std::string::npos);
    EXPECT_EQ(text.substr(header_end + 2), "*\n\n");
}

// Tag values escape the quote and the backslash, and a tag line is never
// wrapped, however long.
TEST_F(PgnWriter, TagValuesAreEscapedAndNeverWrapped) {
    std::string name(200, 'x');
    name += " \"the\\best\"";
    snprintf(OpponentName, sizeof OpponentName, "%s", name.c_str());
    EngineSide = Black;
    play_and_write(nullptr, 0, "*");
    std::string text = written();
    std::string expected = "[White \"" + std::string(200, 'x') + " \\\"the\\\\best\\\"\"]\n";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
}

// A blank-free run wider than a line is cut instead of looping; no move-text
// line is ever longer than 78 characters.
TEST_F(PgnWriter, LongWordIsCutAtTheMargin) {
    std::string result(200, 'r');
    EngineSide = Black;
    play_and_write(nullptr, 0, result.c_str());
    std::string text = written();
    std::string body = text.substr(text.find("\n\n") + 2);
    EXPECT_EQ(body, result.substr(0, 78) + "\n" + result.substr(78, 78) + "\n" +
                        result.substr(156) + "\n\n");
}

// The time-control tag in its three forms.
TEST(PgnTimeControl, Forms) {
    struct Case {
        int Moves, Base, Increment;
        const char *Text;
    };
    static const Case Cases[] = {{40, 30000, 0, "40/300"},
                                 {0, 30000, 300, "300+3"},
                                 {0, 12000, 0, "120"},
                                 {40, 30000, 500, "40/300"}};
    for (const Case &c : Cases) {
        mv_ctrl = c.Moves;
        BaseTime = c.Base;
        TimeIncrement = c.Increment;
        EXPECT_STREQ(pgn_time_control_string(), c.Text);
    }
    mv_ctrl = BaseTime = TimeIncrement = 0;
}

} // namespace
