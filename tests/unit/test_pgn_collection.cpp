// The PGN reader on the shared collection of real games against Debian's
// pgn-extract: the same games are read, no more of them faulty, and every
// position after every ply of every game is the one pgn-extract writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "interface/interface.h"
#include "search/search.h"
#include "tests/unit/support.h"

namespace {

const char *const Collection = ZORBEL_SHARED_DATA "/games.pgn";
const char *const PgnExtractPaths[] = {"/usr/games/pgn-extract", "/usr/bin/pgn-extract"};
const char *const StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// Mismatches printed in full before the rest are only counted.
constexpr int ShownMismatches = 5;

std::vector<std::string> Positions;

// 1 when a legal move of the side to move takes en passant.
bool en_passant_playable() {
    check_game_end(0);
    for (const MoveListEntry *e = MoveStack; e < MoveListEnd[0]; e++)
        if (e->Move & MoveEnPassant) return true;
    return false;
}

// Notes the position after each ply in FEN. pgn-extract writes an
// en-passant square only when the capture is legal, the engine whenever an
// enemy pawn stands beside the pawn (a pinned one too): such a square is
// written as "-" here.
int record_position(void *, int, int) {
    char fen[FenBufferSize];
    format_fen(fen);
    std::string text = fen;
    if (EnPassantSquare != NoSquare && !en_passant_playable())
        text = text.substr(0, text.rfind(' ')) + " -";
    Positions.push_back(text);
    return 0;
}

// The first four fields of an EPD line: the position without operations.
std::string position_fields(const char *line) {
    const char *p = line;
    for (int blanks = 0; *p && *p != '\n'; p++)
        if (*p == ' ' && ++blanks == 4) break;
    return std::string(line, static_cast<size_t>(p - line));
}

// The next game's positions from pgn-extract's EPD stream, which ends each
// game with an empty line; false at the end of the stream.
bool next_reference_game(FILE *stream, std::vector<std::string> *game) {
    static char line[8192];
    game->clear();
    while (fgets(line, sizeof line, stream)) {
        if (line[0] == '\n') return true;
        game->push_back(position_fields(line));
    }
    return !game->empty();
}

// pgn-extract's closing summary "N games matched out of M.".
bool read_summary(const std::string &path, long *matched, long *total) {
    FILE *file = fopen(path.c_str(), "r");
    if (!file) return false;
    char line[4096];
    bool found = false;
    while (fgets(line, sizeof line, file))
        if (sscanf(line, "%ld games matched out of %ld", matched, total) == 2) found = true;
    fclose(file);
    return found;
}

TEST(PgnCollection, EveryPositionAsPgnExtractPlaysIt) {
    FILE *games = fopen(Collection, "rb");
    if (!games) GTEST_SKIP() << "no shared game collection at " << Collection;
    const char *tool = nullptr;
    for (const char *path : PgnExtractPaths)
        if (access(path, X_OK) == 0) tool = path;
    if (!tool) {
        fclose(games);
        GTEST_SKIP() << "pgn-extract is not installed";
    }
    const std::string summary = testing::TempDir() + "zorbel_pgn_extract_summary.txt";
    const std::string command =
        std::string("'") + tool + "' -Wepd --nofauxep '" + Collection + "' 2>'" + summary + "'";
    FILE *reference = popen(command.c_str(), "r");
    ASSERT_NE(reference, nullptr);

    // Every ply is reported: the whole game is compared.
    maxply = MaxGamePly + 1;
    long read = 0, faulty = 0, mismatches = 0;
    std::vector<std::string> expected;
    while (!feof(games)) {
        Positions.clear();
        faulty += pgn_read_game(games, record_position, nullptr);
        read++;
        if (!next_reference_game(reference, &expected)) expected.clear();
        std::vector<std::string> actual{StartFen};
        actual.insert(actual.end(), Positions.begin(), Positions.end());
        if (actual == expected) continue;
        if (++mismatches > ShownMismatches) continue;
        size_t ply = 0;
        while (ply < actual.size() && ply < expected.size() && actual[ply] == expected[ply])
            ply++;
        ADD_FAILURE() << "game " << read << " differs at ply " << ply << ": reader "
                      << (ply < actual.size() ? actual[ply] : "(game ended)") << ", pgn-extract "
                      << (ply < expected.size() ? expected[ply] : "(game ended)");
    }
    fclose(games);
    const bool extra = next_reference_game(reference, &expected);
    pclose(reference);
    maxply = 25;
    write_start_position();
    setup_position(1);

    long matched = 0, total = 0;
    ASSERT_TRUE(read_summary(summary, &matched, &total)) << "no summary from pgn-extract";
    remove(summary.c_str());
    EXPECT_EQ(read, total);
    EXPECT_EQ(faulty, total - matched);
    EXPECT_EQ(mismatches, 0) << "games whose positions differ, of " << read;
    EXPECT_FALSE(extra) << "pgn-extract wrote more games than the reader read";
}

} // namespace
