// The book importers on small fixtures: .fbk move trees (lines, branches,
// annotations, a continuation with no line open, a line deeper than the
// game record, an illegal move), beowulf pairs, one game per line, EPD
// analysis records and PGN collections, each by the entries it leaves, what
// it prints and what it logs; and the "import" and "cap" command lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "interface/interface.h"
#include "platform/platform.h"
#include "tests/unit/book_support.h"
#include "tests/unit/import_support.h"

namespace {

const std::string Fixtures = ZORBEL_FIXTURES "/book/";
const char *const Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
const char *const AfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -";

// Record fields in table order: white wins, black wins, draws, ce, bm,
// acd, flags, pad.
constexpr BookRecord flags_only(uint8_t flags) {
    return BookRecord{0, 0, 0, 0, 0, 0, flags, 0};
}
constexpr BookRecord wins(uint16_t white, uint16_t black, uint8_t flags) {
    return BookRecord{white, black, 0, 0, 0, 0, flags, 0};
}
constexpr BookRecord analysis(int16_t ce, uint8_t acd, uint8_t flags) {
    return BookRecord{0, 0, 0, ce, 0, acd, flags, 0};
}
constexpr uint8_t BlackMoved = 0x80, WinsOnly = 0x10, Locked = 4;

// Each test works on a new book in a directory of its own.
class BookImport : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = scratch_directory("import");
        base = scratch_book("import");
        dbh = fresh_book(base, 16);
        ASSERT_NE(dbh, nullptr) << BookStatusText;
    }
    void TearDown() override {
        if (dbh != nullptr) {
            EXPECT_EQ(book_close(dbh), 0) << BookStatusText;
        }
        BookHandle = nullptr;
        maxply = DefaultPlyLimit;
        write_start_position();
        setup_position(1);
    }
    // Writes text as the file name in the test's directory; its path.
    std::string file(const char *name, const std::string &text) {
        const std::string path = dir + "/" + name;
        write_text(path, text);
        return path;
    }
    // The book's entries under the names of expected, and expected's own.
    void expect_book(const std::vector<NamedEntry> &expected) {
        EXPECT_EQ(describe_book(checked_contents(dbh), expected), describe_entries(expected));
    }
    std::string dir, base;
    DbHandle *dbh = nullptr;
};

int import_pgn(DbHandle *dbh, const char *name) {
    return import_pgn_games(dbh, name, DefaultPlyLimit);
}

// A .fbk record: from and to in the file's numbering (a1 0, h8 63), the
// line bits of the first byte and the annotation code of the second.
constexpr uint8_t Continues = 0x40, Ends = 0x80;
std::vector<uint8_t> fbk(int from, int to, uint8_t bits = 0, int code = 0) {
    return {static_cast<uint8_t>(from | bits), static_cast<uint8_t>(to | (code << 6))};
}
std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> bytes;
    for (const auto &p : parts)
        bytes.insert(bytes.end(), p.begin(), p.end());
    return bytes;
}
// Squares of the .fbk numbering.
constexpr int sq(char file, int rank) {
    return (file - 'a') + 8 * (rank - 1);
}

// A line of knight moves out and back, plies long, that continues one line
// and ends it with its last move.
std::vector<uint8_t> knight_shuffle(int plies) {
    const int moves[4][2] = {{sq('g', 1), sq('f', 3)},
                             {sq('g', 8), sq('f', 6)},
                             {sq('f', 3), sq('g', 1)},
                             {sq('f', 6), sq('g', 8)}};
    std::vector<uint8_t> bytes;
    for (int i = 0; i < plies; i++) {
        uint8_t bits = (i > 0 ? Continues : 0) | (i == plies - 1 ? Ends : 0);
        auto record = fbk(moves[i % 4][0], moves[i % 4][1], bits);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

} // namespace

// ---------------------------------------------------------------------------
// .fbk move trees
// ---------------------------------------------------------------------------

// Every tree ends back at the start position, each move stored once with
// its annotation and the side that made it.
TEST_F(BookImport, FbkTrees) {
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        std::vector<NamedEntry> entries;
        const char *screen;
        const char *log; // the lines of the log alone; the screen's follow
    };
    const Case cases[] = {
        {"a line of two moves, ended by the second",
         {0x0C, 0x1C, 0xF4, 0x24},
         {{nullptr, "e4", flags_only(0)}, {nullptr, "e4 e5", flags_only(BlackMoved)}},
         "",
         ""},
        {"two branches after 1. e4: a new line, then the line continued and ended",
         join({fbk(sq('e', 2), sq('e', 4)), fbk(sq('e', 7), sq('e', 5), Ends),
               fbk(sq('c', 7), sq('c', 5), Continues | Ends), fbk(sq('d', 2), sq('d', 4), Ends)}),
         {{nullptr, "e4", flags_only(0)},
          {nullptr, "e4 e5", flags_only(BlackMoved)},
          {nullptr, "e4 c5", flags_only(BlackMoved)},
          {nullptr, "d4", flags_only(0)}},
         "",
         ""},
        {"a continuation with no line open starts one, so it is taken back",
         join({fbk(sq('d', 2), sq('d', 4), Continues | Ends), fbk(sq('e', 2), sq('e', 4), Ends)}),
         {{nullptr, "d4", flags_only(0)}, {nullptr, "e4", flags_only(0)}},
         "",
         ""},
        {"annotation codes 0 to 3",
         join({fbk(sq('e', 2), sq('e', 4), Ends, 0), fbk(sq('d', 2), sq('d', 4), Ends, 1),
               fbk(sq('c', 2), sq('c', 4), Ends, 2), fbk(sq('g', 1), sq('f', 3), Ends, 3)}),
         {{nullptr, "e4", flags_only(0)},
          {nullptr, "d4", flags_only(1)},
          {nullptr, "c4", flags_only(2)},
          {nullptr, "Nf3", flags_only(2)}},
         "",
         ""},
        {"a move found again is merged, its annotation added",
         join({fbk(sq('e', 2), sq('e', 4), Ends), fbk(sq('e', 2), sq('e', 4), Ends, 1)}),
         {{nullptr, "e4", flags_only(1)}},
         "",
         ""},
        {"a promotion without a piece letter makes a queen",
         join({fbk(sq('a', 2), sq('a', 4)), fbk(sq('h', 7), sq('h', 5), Continues),
               fbk(sq('a', 4), sq('a', 5), Continues), fbk(sq('h', 5), sq('h', 4), Continues),
               fbk(sq('a', 5), sq('a', 6), Continues), fbk(sq('h', 4), sq('h', 3), Continues),
               fbk(sq('a', 6), sq('b', 7), Continues), fbk(sq('h', 3), sq('g', 2), Continues),
               fbk(sq('b', 7), sq('a', 8), Continues | Ends)}),
         {{nullptr, "a4", flags_only(0)},
          {nullptr, "a4 h5", flags_only(BlackMoved)},
          {nullptr, "a4 h5 a5", flags_only(0)},
          {nullptr, "a4 h5 a5 h4", flags_only(BlackMoved)},
          {nullptr, "a4 h5 a5 h4 a6", flags_only(0)},
          {nullptr, "a4 h5 a5 h4 a6 h3", flags_only(BlackMoved)},
          {nullptr, "a4 h5 a5 h4 a6 h3 axb7", flags_only(0)},
          {nullptr, "a4 h5 a5 h4 a6 h3 axb7 hxg2", flags_only(BlackMoved)},
          {nullptr, "a4 h5 a5 h4 a6 h3 axb7 hxg2 bxa8=Q", flags_only(0)}},
         "",
         ""},
        {"an empty file", {}, {}, "", ""},
        {"half a record at the end is reported and left",
         {0x0C, 0x1C, 0xF4, 0x24, 0x0C},
         {{nullptr, "e4", flags_only(0)}, {nullptr, "e4 e5", flags_only(BlackMoved)}},
         "WARNING! The file ends in half a record: its last byte was not read\n",
         ""},
        // 2050 plies: the moves past the game record's 2048 are not made,
        // the line is still taken back whole, and the next line is read at
        // the start position.
        {"a line deeper than the game record",
         join({knight_shuffle(2050), fbk(sq('d', 2), sq('d', 4), Ends)}),
         {{nullptr, "Nf3", flags_only(0)},
          {nullptr, "Nf3 Nf6", flags_only(BlackMoved)},
          {nullptr, "Nf3 Nf6 Ng1", flags_only(0)},
          {nullptr, "Nf3 Nf6 Ng1 Ng8", flags_only(BlackMoved)},
          {nullptr, "d4", flags_only(0)}},
         "WARNING! File contained 1 error(s). See zorbel.log for details\n",
         "Line too long: the game record holds 2048 plies; 'g1f3' not played\n"},
    };
    write_start_position();
    setup_position(0);
    const uint64_t start_key = HashGlob;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        remove_book(base);
        book_close(dbh);
        dbh = fresh_book(base, 16);
        ASSERT_NE(dbh, nullptr);
        const std::string path = dir + "/tree.fbk";
        write_file(path, c.bytes);
        ImportOutput out = run_importer(import_fbk_tree, dbh, path);
        EXPECT_EQ(out.result, ImportDone);
        EXPECT_EQ(out.screen, c.screen);
        EXPECT_EQ(out.log, std::string(c.log) + c.screen);
        EXPECT_EQ(Ply, 0);
        EXPECT_EQ(HashGlob, start_key) << "the import ends at the start position";
        expect_book(c.entries);
    }
}

// An illegal move prints its text and stops: the position is the one it
// was read in, and the moves before it are committed.
TEST_F(BookImport, FbkIllegalMove) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char *screen;
        const char *position;
        std::vector<NamedEntry> kept;
    } cases[] = {
        {{0x0C, 0x24}, "Error reading move: e2e5\n", Start, {}},
        {{0x0C, 0x1C, 0x0C, 0x1C},
         "Error reading move: e2e4\n",
         AfterE4,
         {{nullptr, "e4", flags_only(0)}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screen);
        const std::string path = dir + "/bad.fbk";
        write_file(path, c.bytes);
        ImportOutput out = run_importer(import_fbk_tree, dbh, path);
        EXPECT_EQ(out.result, ImportIllegalMove);
        EXPECT_EQ(out.screen, c.screen);
        char fen[FenBufferSize];
        format_fen(fen);
        EXPECT_STREQ(fen, c.position);
        // Committed: undoing the changes since the last commit keeps them.
        ASSERT_EQ(book_rollback(dbh), 0);
        expect_book(c.kept);
    }
}

// ---------------------------------------------------------------------------
// beowulf text books
// ---------------------------------------------------------------------------

// Each word's count goes to the wins of the side that made the move, held
// to the counter's range; positions that the reader refuses are skipped,
// logged and counted, and the line after them is read as a position.
TEST_F(BookImport, BeowulfPairs) {
    const std::string start = std::string(Start) + "\n";
    const std::string after_e4 = std::string(AfterE4) + "\n";
    struct Case {
        const char *what;
        std::string text;
        std::vector<NamedEntry> entries;
        const char *screen;
        const char *log; // the lines of the log alone; the screen's follow
    };
    const char *const OneRecord = "\rFinished parsing EPD record 1\nDone.\n";
    const Case cases[] = {
        {"white's moves",
         start + "e4{120} d4{80}\n",
         {{nullptr, "e4", wins(120, 0, WinsOnly)}, {nullptr, "d4", wins(80, 0, WinsOnly)}},
         OneRecord,
         ""},
        {"black's moves, counts beyond the range, words without a count or a move",
         after_e4 + "e5{7} c5{70000} d5{-3} Nf6 Nc6{99999999999999999999999} xx{5} {9} e4{4}\n",
         {{AfterE4, "e5", wins(0, 7, WinsOnly | BlackMoved)},
          {AfterE4, "c5", wins(0, 65535, WinsOnly | BlackMoved)},
          {AfterE4, "d5", wins(0, 0, WinsOnly | BlackMoved)},
          {AfterE4, "Nf6", wins(0, 0, WinsOnly | BlackMoved)},
          {AfterE4, "Nc6", wins(0, 65535, WinsOnly | BlackMoved)}},
         OneRecord,
         ""},
        {"a pair found twice: the second replaces the first",
         start + "e4{5}\n" + start + "e4{9}\n",
         {{nullptr, "e4", wins(9, 0, WinsOnly)}},
         "\rFinished parsing EPD record 2\nDone.\n",
         ""},
        {"a position refused, its moves line refused as one, the next pair read",
         std::string("8/8/8/8/8/8/8/8 w - -\ne4{1}\n") + start + "d4{2}\n",
         {{nullptr, "d4", wins(2, 0, WinsOnly)}},
         "\rFinished parsing EPD record 1\nDone.\n"
         "WARNING! File contained 2 error(s). See zorbel.log for details\n",
         "Error parsing position: '8/8/8/8/8/8/8/8 w - -'\nError parsing position: 'e4{1}'\n"},
        {"blank lines between pairs, CRLF and no final line feed",
         "\n" + start + "e4{3}\r\n\r\n" + start + "d4{4}",
         {{nullptr, "e4", wins(3, 0, WinsOnly)}, {nullptr, "d4", wins(4, 0, WinsOnly)}},
         "\rFinished parsing EPD record 2\nDone.\n",
         ""},
        {"a pair cut after its position",
         start + "e4{3}\n" + start,
         {{nullptr, "e4", wins(3, 0, WinsOnly)}},
         OneRecord,
         ""},
        {"texts longer than a move or a count are cut",
         start + std::string(3000, 'x') + "{" + std::string(900, '7') + "} e4{" +
             std::string(30, '1') + "}\n",
         {{nullptr, "e4", wins(65535, 0, WinsOnly)}},
         OneRecord,
         ""},
        {"a moves line too long to read skips its pair",
         start + std::string(5000, 'x') + "\n" + start + "d4{4}\n",
         {{nullptr, "d4", wins(4, 0, WinsOnly)}},
         "Error!!! (Line exceeds maximum legnth)\n\rFinished parsing EPD record 1\nDone.\n",
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        book_close(dbh);
        dbh = fresh_book(base, 16);
        ASSERT_NE(dbh, nullptr);
        ImportOutput out = run_importer(import_beowulf_book, dbh, file("book.txt", c.text));
        EXPECT_EQ(out.result, ImportDone);
        EXPECT_EQ(out.screen, c.screen);
        EXPECT_EQ(out.log, std::string(c.log) + c.screen);
        expect_book(c.entries);
    }
}

// A second import of the same pair replaces its records instead of adding
// to them.
TEST_F(BookImport, BeowulfImportedTwice) {
    const std::string path = file("book.txt", std::string(Start) + "\ne4{120} d4{80}\n");
    for (int round = 0; round < 2; round++) {
        ImportOutput out = run_importer(import_beowulf_book, dbh, path);
        EXPECT_EQ(out.result, ImportDone);
    }
    expect_book({{nullptr, "e4", wins(120, 0, WinsOnly)}, {nullptr, "d4", wins(80, 0, WinsOnly)}});
}

// ---------------------------------------------------------------------------
// One game per line
// ---------------------------------------------------------------------------

// Every move of a line is stored from the start position with its
// annotation; words that are no move are logged one by one and counted.
TEST_F(BookImport, OneGamePerLine) {
    struct Case {
        const char *what;
        std::string text;
        std::vector<NamedEntry> entries;
        const char *screen;
        const char *log; // the lines of the log alone; the screen's follow
    };
    const Case cases[] = {
        {"move numbers and an annotation",
         "1.e4 e5 2.Nf3!\n",
         {{nullptr, "e4", flags_only(0)},
          {nullptr, "e4 e5", flags_only(BlackMoved)},
          {nullptr, "e4 e5 Nf3", flags_only(1)}},
         "",
         ""},
        {"a result word is no move",
         "1.e4 e5 2.Nf3! 1-0\n",
         {{nullptr, "e4", flags_only(0)},
          {nullptr, "e4 e5", flags_only(BlackMoved)},
          {nullptr, "e4 e5 Nf3", flags_only(1)}},
         "WARNING! File contained 1 error(s). See zorbel.log for details\n",
         "Error parsing move: '1-0' at line 1.e4 e5 2.Nf3! 1-0\n"},
        {"each line from the start; bare numbers skipped; a wrong word read in the same position",
         "e4 e5?\r\n12. d4 Ke2 d5 1...\n\nc4!!",
         {{nullptr, "e4", flags_only(0)},
          {nullptr, "e4 e5", flags_only(BlackMoved | 2)},
          {nullptr, "d4", flags_only(0)},
          {nullptr, "d4 d5", flags_only(BlackMoved)},
          {nullptr, "c4", flags_only(1)}},
         "WARNING! File contained 2 error(s). See zorbel.log for details\n",
         "Error parsing move: 'Ke2' at line 12. d4 Ke2 d5 1...\n"
         "Error parsing move: '..' at line 12. d4 Ke2 d5 1...\n"},
        {"a line too long ends the reading",
         "e4\nd4 " + std::string(5000, ' ') + "d5\nc4\n",
         {{nullptr, "e4", flags_only(0)}},
         "Error!!! (Line exceeds maximum legnth)\n",
         ""},
        {"input text is never a format",
         "e4 %s%n%d\n",
         {{nullptr, "e4", flags_only(0)}},
         "WARNING! File contained 1 error(s). See zorbel.log for details\n",
         "Error parsing move: '%s%n%d' at line e4 %s%n%d\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        book_close(dbh);
        dbh = fresh_book(base, 16);
        ASSERT_NE(dbh, nullptr);
        ImportOutput out = run_importer(import_one_line_games, dbh, file("games.txt", c.text));
        EXPECT_EQ(out.result, ImportDone);
        EXPECT_EQ(out.screen, c.screen);
        EXPECT_EQ(out.log, std::string(c.log) + c.screen);
        expect_book(c.entries);
    }
}

// ---------------------------------------------------------------------------
// EPD analysis
// ---------------------------------------------------------------------------

// The first pv move of each record gets its ce and acd; the deeper
// analysis wins, values beyond a field's range are held at its bound, and
// a line without acd or ce keeps the last line's values.
TEST_F(BookImport, AnalysisRecords) {
    const std::string s = Start;
    struct Case {
        const char *what;
        std::string text;
        std::vector<NamedEntry> entries;
        const char *screen;
        const char *log; // the lines of the log alone; the screen's follow
    };
    const char *const OneRecord = "\rFinished parsing EPD record 1\nDone.\n";
    const char *const TwoRecords = "\rFinished parsing EPD record 2\nDone.\n";
    const Case cases[] = {
        {"one record",
         s + " acd 12; ce 25; pv e4 e5;\n",
         {{nullptr, "e4", analysis(25, 12, 0)}},
         OneRecord,
         ""},
        {"black's move",
         std::string(AfterE4) + " acd 3; ce -40; pv c5;\n",
         {{AfterE4, "c5", analysis(-40, 3, BlackMoved)}},
         OneRecord,
         ""},
        {"a deeper analysis replaces a shallower one",
         s + " acd 10; ce 5; pv e4;\n" + s + " acd 12; ce 25; pv e4;\n",
         {{nullptr, "e4", analysis(25, 12, 0)}},
         TwoRecords,
         ""},
        {"a shallower analysis does not replace a deeper one",
         s + " acd 12; ce 25; pv e4;\n" + s + " acd 10; ce 5; pv e4;\n",
         {{nullptr, "e4", analysis(25, 12, 0)}},
         TwoRecords,
         ""},
        {"no pv: nothing stored, the line counted", s + " acd 12; ce 25;\n", {}, OneRecord, ""},
        {"a pv with an illegal move is no pv",
         s + " acd 12; ce 25; pv e4 e4;\n",
         {},
         OneRecord,
         ""},
        {"values kept from the line before, 0 before the first",
         s + " pv d4;\n" + s + " acd 7; ce 9; pv e4;\n" + s + " pv c4;\n",
         {{nullptr, "d4", analysis(0, 0, 0)},
          {nullptr, "e4", analysis(9, 7, 0)},
          {nullptr, "c4", analysis(9, 7, 0)}},
         "\rFinished parsing EPD record 3\nDone.\n",
         ""},
        {"huge numbers held at the bounds",
         s + " acd 300; ce 99999999999999999999; pv e4;\n" + s + " acd -4; ce -40000; pv d4;\n",
         {{nullptr, "e4", analysis(32767, 255, 0)}, {nullptr, "d4", analysis(-32767, 0, 0)}},
         TwoRecords,
         ""},
        {"a refused line is skipped, logged and counted; blank lines are not lines",
         "\nnot a position\n" + s + " acd 2; ce 1; pv e4;",
         {{nullptr, "e4", analysis(1, 2, 0)}},
         "\rFinished parsing EPD record 1\nDone.\n"
         "WARNING! File contained 1 error(s). See zorbel.log for details\n",
         "Error parsing position: 'not a position'\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        book_close(dbh);
        dbh = fresh_book(base, 16);
        ASSERT_NE(dbh, nullptr);
        ImportOutput out = run_importer(import_cap_epd, dbh, file("analysis.epd", c.text));
        EXPECT_EQ(out.result, ImportDone);
        EXPECT_EQ(out.screen, c.screen);
        EXPECT_EQ(out.log, std::string(c.log) + c.screen);
        expect_book(c.entries);
    }
}

// A record whose analysis is locked keeps it; its counters and flags still
// merge.
TEST_F(BookImport, LockedAnalysisIsKept) {
    const KeyBytes e4 = line_key(nullptr, "e4");
    const BookKey key = key_of(e4);
    const BookRecord locked = {3, 1, 2, -15, 0, 4, Locked, 0};
    ASSERT_EQ(btree_add_or_merge(dbh, &key, &locked, BookRecordSize, nullptr), 1);
    const std::string path = file("analysis.epd", std::string(Start) + " acd 20; ce 90; pv e4;\n");
    ImportOutput out = run_importer(import_cap_epd, dbh, path);
    EXPECT_EQ(out.result, ImportDone);
    expect_book({{nullptr, "e4", locked}});
}

// ---------------------------------------------------------------------------
// PGN collections
// ---------------------------------------------------------------------------

// An import into an empty book gives the book that a build without culling
// gives: the same keys with the same counts and flags.
TEST_F(BookImport, PgnImportEqualsBuildWithoutCulling) {
    const char *const sources[] = {"build/seven_games.pgn",      "build/game_30_plies.pgn",
                                   "pgn_reader/annotations.pgn", "pgn_reader/black_move_number.pgn",
                                   "import/long_game.pgn",       "pgn_reader/result_tags.pgn"};
    std::string collection;
    for (const char *name : sources) {
        std::vector<uint8_t> bytes = read_file(Fixtures + name);
        ASSERT_FALSE(bytes.empty()) << name;
        collection += std::string(bytes.begin(), bytes.end()) + "\n";
    }
    const std::string pgn = file("games.pgn", collection);
    for (int ply_limit : {DefaultPlyLimit, 40, 2}) {
        SCOPED_TRACE("ply limit " + std::to_string(ply_limit));
        const std::string built_base = scratch_book("import_built");
        DbHandle *built = fresh_book(built_base, 16);
        ASSERT_NE(built, nullptr);
        int result = -1;
        char old[4096];
        ASSERT_NE(getcwd(old, sizeof old), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        capture_build(built, pgn, ply_limit, 0, &result);
        ASSERT_EQ(chdir(old), 0);
        ASSERT_EQ(result, 0);
        const BookModel expected = checked_contents(built);
        book_close(built);
        remove_book(built_base);

        book_close(dbh);
        dbh = fresh_book(base, 16);
        ASSERT_NE(dbh, nullptr);
        testing::internal::CaptureStdout();
        EXPECT_EQ(import_pgn_games(dbh, pgn.c_str(), ply_limit), ImportDone);
        const std::string screen = testing::internal::GetCapturedStdout();
        // No log is open: the faulty game is shown on the screen.
        EXPECT_EQ(screen, "Error parsing move: '..' at line 1. e4 1... e5 2. Nf3 2... Nc6 3. Bc4 "
                          "3...Bc5 1/2-1/2\n\nDone.\nWARNING! PGN File contained 1 error(s). See "
                          "above for details\n");
        const BookModel imported = checked_contents(dbh);
        EXPECT_GT(imported.size(), 0u);
        EXPECT_TRUE(same_model(imported, expected))
            << imported.size() << " entries imported, " << expected.size() << " built";
    }
}

// A progress line every hundred games, and an import into a book that has
// the games already adds them once more.
TEST_F(BookImport, PgnProgressAndRepeatedImport) {
    std::string games;
    for (int i = 0; i < 200; i++)
        games += "[Result \"1-0\"]\n\n1. e4 e5 1-0\n\n";
    const std::string pgn = file("games.pgn", games);
    for (int round = 1; round <= 2; round++) {
        ImportOutput out = run_importer(import_pgn, dbh, pgn);
        EXPECT_EQ(out.result, ImportDone);
        EXPECT_EQ(out.screen, "\rFinished parsing GAME 100\rFinished parsing GAME 200\nDone.\n");
        const uint16_t n = static_cast<uint16_t>(200 * round);
        expect_book({{nullptr, "e4", wins(n, 0, 0)}, {nullptr, "e4 e5", wins(n, 0, BlackMoved)}});
    }
}

// Every import ends with a commit, also those that would leave their
// records in the record cache: undoing what changed since the last commit
// keeps them.
TEST_F(BookImport, EveryImportCommits) {
    struct Case {
        const char *what;
        Importer importer;
        std::string text;
    };
    const Case cases[] = {
        {"PGN", import_pgn, "[Result \"1-0\"]\n\n1. e4 1-0\n"},
        {"one game per line", import_one_line_games, "e4\n"},
        {".fbk", import_fbk_tree, std::string("\x8C\x1C", 2)},
        {"beowulf", import_beowulf_book, std::string(Start) + "\ne4{1}\n"},
        {"EPD", import_cap_epd, std::string(Start) + " pv e4;\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        book_close(dbh);
        dbh = fresh_book(base, 16);
        ASSERT_NE(dbh, nullptr);
        ImportOutput out = run_importer(c.importer, dbh, file("input", c.text));
        EXPECT_EQ(out.result, ImportDone);
        EXPECT_FALSE(file_exists(journal_path(base).c_str()));
        ASSERT_EQ(book_rollback(dbh), 0);
        EXPECT_EQ(checked_contents(dbh).size(), 1u);
    }
}

// ---------------------------------------------------------------------------
// The command lines
// ---------------------------------------------------------------------------

namespace {

// Runs handler on line (its command word first) as the dispatcher does; the
// standard output and the error stream.
std::pair<std::string, std::string> run_command(CommandHandler handler, const std::string &line) {
    snprintf(InputLine, sizeof InputLine, "%s", line.c_str());
    const size_t word_end = line.find(' ');
    LineCursor = InputLine + (word_end == std::string::npos ? line.size() : word_end);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(handler(line_word_count()), 1) << line;
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(*LineCursor, '\0') << line << ": the line is consumed";
    reset_input();
    return {out, err};
}

} // namespace

// The kind and the ply limit in any order, each limit word shown; without a
// book nothing is read. No file name is an error for "import" and nothing
// for "cap".
TEST(BookImportCommand, CommandLines) {
    struct Case {
        CommandHandler handler;
        std::string line;
        const char *out;
        const char *err;
    } cases[] = {
        {book_cmd_import, "import g.pgn", "No book is open.\n", ""},
        {book_cmd_import, "import more.pgn 40", "maxply set to: 40\nNo book is open.\n", ""},
        {book_cmd_import, "import tree.fbk -fbk 30", "maxply set to: 30\nNo book is open.\n", ""},
        {book_cmd_import, "import  g.txt 30  -1line x",
         "maxply set to: 30\nmaxply set to: 0\nNo "
         "book is open.\n",
         ""},
        {book_cmd_import, "import", "", "Error: PGN file name required\n"},
        {book_cmd_import, "import   ", "", "Error: PGN file name required\n"},
        {book_cmd_import, "import " + std::string(256, 'x'),
         "Error: a word of the command is longer than 255 characters\n", ""},
        {book_cmd_import, "import g.pgn " + std::string(256, '1'),
         "Error: a word of the command is longer than 255 characters\n", ""},
        {book_cmd_cap, "cap", "", ""},
        {book_cmd_cap, "cap a.epd", "No book is open.\n", ""},
        {book_cmd_cap, "cap " + std::string(256, 'x'),
         "Error: a word of the command is longer than 255 characters\n", ""},
    };
    ASSERT_EQ(BookHandle, nullptr);
    for (const Case &c : cases) {
        auto [out, err] = run_command(c.handler, c.line);
        EXPECT_EQ(out, c.out) << c.line;
        EXPECT_EQ(err, c.err) << c.line;
    }
}

// "import more.pgn 40" stores the positions after plies 1 to 39; the
// default limit those after plies 1 to 24. The game has 50.
TEST_F(BookImport, CommandPlyLimit) {
    const std::string pgn = Fixtures + "import/long_game.pgn";
    struct Case {
        std::string options;
        const char *out;
        size_t entries;
    } cases[] = {
        {"", "\nDone.\n", 24},
        {" 40", "maxply set to: 40\n\nDone.\n", 39},
        {" 60", "maxply set to: 60\n\nDone.\n", 50},
    };
    for (const Case &c : cases) {
        book_close(dbh);
        dbh = fresh_book(base, 16);
        ASSERT_NE(dbh, nullptr);
        BookHandle = dbh;
        auto [out, err] = run_command(book_cmd_import, "import " + pgn + c.options);
        EXPECT_EQ(out, c.out) << c.options;
        EXPECT_EQ(err, "");
        EXPECT_EQ(checked_contents(dbh).size(), c.entries) << c.options;
    }
}
