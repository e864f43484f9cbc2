// Book building on the shared collection of real games: the built book
// against a reference made from Debian's pgn-extract, which plays the games
// with its own move code and writes every position as EPD.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "search/search.h"
#include "tests/unit/book_support.h"
#include "tests/unit/import_support.h"

namespace {

const char *const Collection = ZORBEL_SHARED_DATA "/games.pgn";
const char *const PgnExtractPaths[] = {"/usr/games/pgn-extract", "/usr/bin/pgn-extract"};

constexpr int PlyLimit = DefaultPlyLimit;
constexpr int WinPercent = DefaultWinPercent;
constexpr int ShownMismatches = 5;

// Counts and flags of a pair as the reference folds them.
struct Totals {
    uint32_t white, black, draws;
    uint8_t flags;
};

// The key of a position given by its four EPD fields. The FEN reader keeps
// an en-passant square only where a pawn can take, as the engine's own
// positions do, so pgn-extract's squares after every double step need no
// care here.
uint64_t position_key(const std::string &fields) {
    EXPECT_TRUE(parse_fen_epd(fields.c_str(), nullptr)) << fields;
    return HashGlob;
}

// The first four fields of an EPD line, and its c1 (result) operation.
void split_epd(const char *line, std::string *fields, std::string *result) {
    const char *p = line;
    for (int blanks = 0; *p && *p != '\n'; p++)
        if (*p == ' ' && ++blanks == 4) break;
    *fields = std::string(line, static_cast<size_t>(p - line));
    result->clear();
    if (const char *c1 = std::strstr(p, "; c1 ")) {
        c1 += 5;
        const char *end = std::strchr(c1, ';');
        if (end != nullptr) *result = std::string(c1, static_cast<size_t>(end - c1));
    }
}

// Folds one game's pairs (position before, position after) of plies 1 to
// PlyLimit - 1 into reference.
void add_game(const std::vector<std::string> &positions, const std::string &result,
              std::map<KeyBytes, Totals> *reference) {
    uint64_t before = 0;
    for (size_t ply = 0; ply < positions.size() && ply < static_cast<size_t>(PlyLimit); ply++) {
        uint64_t after = position_key(positions[ply]);
        if (ply > 0) {
            KeyBytes key = key_bytes(book_make_key(static_cast<uint16_t>(before), after));
            Totals &t = (*reference)[key];
            t.white += result == "1-0";
            t.black += result == "0-1";
            t.draws += result == "1/2-1/2";
            // White to move after the move: black made it.
            if (positions[ply].find(" w ") != std::string::npos) t.flags |= 0x80;
        }
        before = after;
    }
}

// The book pgn-extract's positions give, culled by the build's rule; false
// when pgn-extract could not be run.
bool reference_book(const char *tool, BookModel *model) {
    const std::string command =
        std::string("'") + tool + "' -s -Wepd '" + Collection + "' 2>/dev/null";
    FILE *stream = popen(command.c_str(), "r");
    if (stream == nullptr) return false;
    std::map<KeyBytes, Totals> reference;
    std::vector<std::string> positions;
    std::string result, fields, line_result;
    static char line[8192];
    bool more = true;
    while (more) {
        more = fgets(line, sizeof line, stream) != nullptr;
        if (!more || line[0] == '\n') {
            add_game(positions, result, &reference);
            positions.clear();
            continue;
        }
        split_epd(line, &fields, &line_result);
        if (positions.empty()) result = line_result;
        positions.push_back(fields);
    }
    int status = pclose(stream);
    model->clear();
    for (const auto &entry : reference) {
        const Totals &t = entry.second;
        const bool black = t.flags & 0x80;
        const uint32_t wins = black ? t.black : t.white, losses = black ? t.white : t.black;
        if (wins * 100 / WinPercent < losses) continue;
        BookRecord r{};
        r.white_wins = static_cast<uint16_t>(t.white > 65535 ? 65535 : t.white);
        r.black_wins = static_cast<uint16_t>(t.black > 65535 ? 65535 : t.black);
        r.draws = static_cast<uint16_t>(t.draws > 65535 ? 65535 : t.draws);
        r.flags = t.flags;
        (*model)[entry.first] = r;
    }
    write_start_position();
    setup_position(1);
    return status == 0;
}

const char *find_pgn_extract() {
    for (const char *path : PgnExtractPaths)
        if (access(path, X_OK) == 0) return path;
    return nullptr;
}

bool have_collection() {
    return access(Collection, R_OK) == 0;
}

// Builds pgn into a new book at base from the working directory dir; the
// build's output. The book is closed afterwards.
std::string build_book(const std::string &base, const std::string &dir, const std::string &pgn,
                       int *result) {
    DbHandle *dbh = fresh_book(base, BookAdminCacheSets);
    EXPECT_NE(dbh, nullptr) << BookStatusText;
    *result = -1;
    if (dbh == nullptr) return "";
    char old[4096];
    EXPECT_NE(getcwd(old, sizeof old), nullptr);
    EXPECT_EQ(chdir(dir.c_str()), 0);
    std::string out = capture_build(dbh, pgn, PlyLimit, WinPercent, result);
    EXPECT_EQ(chdir(old), 0);
    EXPECT_EQ(book_close(dbh), 0) << BookStatusText;
    write_start_position();
    setup_position(1);
    return out;
}

} // namespace

// Every entry of the built book, and nothing else, is a pair that
// pgn-extract's positions give, with the same counts and side.
TEST(BookBuildCollection, BookAsPgnExtractPlaysTheGames) {
    if (!have_collection()) GTEST_SKIP() << "no shared game collection at " << Collection;
    const char *tool = find_pgn_extract();
    if (tool == nullptr) GTEST_SKIP() << "pgn-extract is not installed";
    BookModel expected;
    ASSERT_TRUE(reference_book(tool, &expected));

    const std::string dir = scratch_directory("build_collection");
    const std::string base = scratch_book("build_collection");
    int result = -1;
    std::string out = build_book(base, dir, Collection, &result);
    ASSERT_EQ(result, 0) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
    EXPECT_NE(out.find("\rFinished parsing GAME 23086\n"), std::string::npos);
    EXPECT_EQ(out.find("WARNING!"), std::string::npos);
    EXPECT_NE(out.find(" + "), std::string::npos) << "the collection makes several runs";
    char summary[64];
    snprintf(summary, sizeof summary, "Records sorted: %zu.", expected.size());
    EXPECT_NE(out.find(summary), std::string::npos) << summary;
    EXPECT_EQ(build_leftovers(dir), "");

    BookModel built = reopened(base);
    EXPECT_EQ(built.size(), expected.size());
    int mismatches = 0;
    for (const auto &entry : expected) {
        auto found = built.find(entry.first);
        bool same = found != built.end() && same_record(found->second, entry.second);
        if (same || ++mismatches > ShownMismatches) continue;
        ADD_FAILURE() << "entry " << mismatches << ": "
                      << (found == built.end() ? "missing from the book"
                                               : "counts or flags differ");
    }
    EXPECT_EQ(mismatches, 0);
    remove_book(base);
}
