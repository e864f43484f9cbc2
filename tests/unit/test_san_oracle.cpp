// The move text against an independent move generator: for every legal move
// of a set of positions rich in ambiguous pieces, promotions, en-passant
// captures and castling, the root list holds exactly those moves, the writer
// gives the expected SAN, and the parser reads both the coordinates and the
// standard SAN (check signs and all) as that same move.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "interface/interface.h"
#include "tests/unit/support.h"

namespace {

struct OracleMove {
    std::string Coordinates, StandardSan, Expected;
};

struct OraclePosition {
    std::string Fen;
    size_t MoveCount = 0;
    std::vector<OracleMove> Moves;
};

// Reads the fixture: "position FEN(4 fields) COUNT" then "move UCI SAN OURS".
std::vector<OraclePosition> read_oracle() {
    std::ifstream in(std::string(ZORBEL_FIXTURES) + "/board/san_oracle.txt");
    std::vector<OraclePosition> positions;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "position") {
            OraclePosition p;
            std::string field;
            for (int i = 0; i < 4 && words >> field; i++)
                p.Fen += (i ? " " : "") + field;
            words >> p.MoveCount;
            positions.push_back(p);
        } else if (kind == "move" && !positions.empty()) {
            OracleMove m;
            words >> m.Coordinates >> m.StandardSan >> m.Expected;
            positions.back().Moves.push_back(m);
        }
    }
    return positions;
}

// Parses a copy of text (the parser edits it); 0 when refused.
MoveWord parsed(const std::string &text) {
    char copy[64];
    std::snprintf(copy, sizeof copy, "%s", text.c_str());
    MoveWord move = 0;
    return parse_move_text(copy, &move) ? move : 0;
}

std::string written(MoveWord move) {
    char out[SanBufferSize];
    return format_san_move(move, out) == 0 ? out : "<refused>";
}

TEST(SanOracle, EveryLegalMoveIsReadAndWrittenAsTheOracleSays) {
    const char *saved = PieceLetters;
    PieceLetters = LanguageTable[EnglishLanguage].Letters;
    const std::vector<OraclePosition> positions = read_oracle();
    ASSERT_GE(positions.size(), 60u);
    for (const OraclePosition &p : positions) {
        SCOPED_TRACE(p.Fen);
        set_fen(p.Fen.c_str());
        check_game_end(0);
        EXPECT_EQ(static_cast<size_t>(MoveListEnd[0] - MoveStack), p.MoveCount);
        ASSERT_EQ(p.Moves.size(), p.MoveCount);
        for (const OracleMove &m : p.Moves) {
            SCOPED_TRACE(m.Coordinates);
            const MoveWord by_coordinates = parsed(m.Coordinates);
            ASSERT_NE(by_coordinates, 0u);
            EXPECT_EQ(parsed(m.StandardSan), by_coordinates) << m.StandardSan;
            EXPECT_EQ(parsed(m.Expected), by_coordinates) << m.Expected;
            EXPECT_EQ(written(by_coordinates), m.Expected);
        }
    }
    PieceLetters = saved;
}

} // namespace
