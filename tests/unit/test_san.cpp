// The move parser and the SAN writer: the forms a person, an interface or a
// file may use, ambiguity, promotions, en passant, castling, and failures.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/board.h"
#include "tests/unit/support.h"

namespace {

// The parser edits its text, so each call gets its own copy.
int parse(const char *text, MoveWord *move) {
    char copy[64];
    std::snprintf(copy, sizeof copy, "%s", text);
    return parse_move_text(copy, move);
}

std::string san(MoveWord move) {
    char out[SanBufferSize];
    std::memset(out, 'X', sizeof out);
    if (format_san_move(move, out) != 0) return "<-1:" + std::string(out) + ">";
    return out;
}

// Writes in English letters for the duration of a test.
class SanTest : public testing::Test {
  protected:
    void SetUp() override {
        saved_ = PieceLetters;
        PieceLetters = LanguageTable[EnglishLanguage].Letters;
    }
    void TearDown() override { PieceLetters = saved_; }
    const char *saved_ = nullptr;
};

const char *const StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// A square by its name, "e4" -> 36.
int sq(const char *name) {
    return square_at(8 - (name[1] - '0'), name[0] - 'a');
}

struct ParseCase {
    const char *fen;
    const char *text;
    const char *from; // nullptr: the text must be refused
    const char *to;
    int promotion;   // code expected in the Promotion field
    const char *san; // the writer's text for the parsed move
};

// Texts that denote exactly one legal move, and texts that denote none.
const ParseCase ParseCases[] = {
    // Piece moves in SAN and in coordinates, with signs and dots.
    {StartFen, "Nf3", "g1", "f3", 0, "Nf3"},
    {StartFen, "g1f3", "g1", "f3", 0, "Nf3"},
    {StartFen, "Ng1f3", "g1", "f3", 0, "Nf3"},
    {StartFen, "Ng1-f3", "g1", "f3", 0, "Nf3"},
    {StartFen, "Nf3+", "g1", "f3", 0, "Nf3"},
    {StartFen, "Nf3!?", "g1", "f3", 0, "Nf3"},
    {StartFen, "...Nf3", "g1", "f3", 0, "Nf3"},
    {StartFen, "e4", "e2", "e4", 0, "e4"},
    {StartFen, "e2e4", "e2", "e4", 0, "e4"},
    {StartFen, "e2-e4", "e2", "e4", 0, "e4"},
    {StartFen, "e3", "e2", "e3", 0, "e3"},
    {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -", "...Nf6", "g8", "f6", 0, "Nf6"},
    // Typed moves are read in English letters only.
    {StartFen, "Cf3", nullptr, nullptr, 0, nullptr},
    {StartFen, "nf3", nullptr, nullptr, 0, nullptr},
    {StartFen, "Pe4", nullptr, nullptr, 0, nullptr},
    // Nothing there, blocked, own piece on the target, wrong side.
    {StartFen, "e5", nullptr, nullptr, 0, nullptr},
    {StartFen, "Nd4", nullptr, nullptr, 0, nullptr},
    {StartFen, "Ke2", nullptr, nullptr, 0, nullptr},
    {StartFen, "e7e5", nullptr, nullptr, 0, nullptr},
    {StartFen, "Bc4", nullptr, nullptr, 0, nullptr},
    {"4k3/8/8/8/8/4n3/4P3/4K3 w - -", "e4", nullptr, nullptr, 0, nullptr},
    {"4k3/8/8/8/8/4n3/4P3/4K3 w - -", "e2e4", nullptr, nullptr, 0, nullptr},
    {"4k3/8/8/8/8/4n3/4P3/4K3 w - -", "e2e3", nullptr, nullptr, 0, nullptr},
    {"4k3/8/8/8/8/8/8/4K3 w - -", "e1", nullptr, nullptr, 0, nullptr},
    {"4k3/8/8/8/8/8/8/4K3 w - -", "Ke1", nullptr, nullptr, 0, nullptr},
    // Texts without a square, and one-character texts.
    {StartFen, "", nullptr, nullptr, 0, nullptr},
    {StartFen, "4", nullptr, nullptr, 0, nullptr},
    {StartFen, "e", nullptr, nullptr, 0, nullptr},
    {StartFen, "N", nullptr, nullptr, 0, nullptr},
    {StartFen, "=", nullptr, nullptr, 0, nullptr},
    {StartFen, "xyz", nullptr, nullptr, 0, nullptr},
    {StartFen, "i9", nullptr, nullptr, 0, nullptr},
    // A pinned knight is no candidate: Nd2 is the b1 knight's move.
    {"7k/8/8/7b/8/5N2/8/1N1K4 w - -", "Nd2", "b1", "d2", 0, "Nd2"},
    {"7k/8/8/7b/8/5N2/8/1N1K4 w - -", "Nfd2", nullptr, nullptr, 0, nullptr},
    // Rooks on a1 and a3 both reach a2.
    {"7k/8/8/8/8/R7/8/R3K3 w - -", "R1a2", "a1", "a2", 0, "R1a2"},
    {"7k/8/8/8/8/R7/8/R3K3 w - -", "R3a2", "a3", "a2", 0, "R3a2"},
    {"7k/8/8/8/8/R7/8/R3K3 w - -", "Ra1a2", "a1", "a2", 0, "R1a2"},
    // Queens on h4, h1 and e4 all reach e1: file and rank are written.
    {"1k6/8/8/8/4Q2Q/8/8/K6Q w - -", "Qh4e1", "h4", "e1", 0, "Qh4e1"},
    {"1k6/8/8/8/4Q2Q/8/8/K6Q w - -", "Qee1", "e4", "e1", 0, "Qee1"},
    // Knights on b1, b3 and f1 reach d2: the rule writes Nb1d2.
    {"7k/8/8/8/8/1N6/8/1N3N1K w - -", "Nb1d2", "b1", "d2", 0, "Nb1d2"},
    {"7k/8/8/8/8/1N6/8/1N3N1K w - -", "N3d2", "b3", "d2", 0, "Nb3d2"},
    {"7k/8/8/8/8/1N6/8/1N3N1K w - -", "Nfd2", "f1", "d2", 0, "Nfd2"},
    // Pawn captures, en passant.
    {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "exd5", "e4", "d5", 0, "exd5"},
    {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "e4d5", "e4", "d5", 0, "exd5"},
    {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "dxe4", nullptr, nullptr, 0, nullptr},
    {"4k3/8/8/8/4P3/8/8/4K3 w - -", "exd5", nullptr, nullptr, 0, nullptr},
    {"4k3/8/8/8/4P3/8/8/4K3 w - -", "e4d5", nullptr, nullptr, 0, nullptr},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "exd6", "e5", "d6", 0, "exd6"},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", "e5", "d6", 0, "exd6"},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - -", "exd6", nullptr, nullptr, 0, nullptr},
    {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3", "exd3", "e4", "d3", 0, "exd3"},
    // Promotions: queen unless a knight, bishop or rook is named.
    {"k7/4P3/8/8/8/8/8/4K3 w - -", "e8=Q+", "e7", "e8", WQueen, "e8=Q"},
    {"k7/4P3/8/8/8/8/8/4K3 w - -", "e8Q", "e7", "e8", WQueen, "e8=Q"},
    {"k7/4P3/8/8/8/8/8/4K3 w - -", "e8", "e7", "e8", WQueen, "e8=Q"},
    {"k7/4P3/8/8/8/8/8/4K3 w - -", "e7e8", "e7", "e8", WQueen, "e8=Q"},
    {"k7/4P3/8/8/8/8/8/4K3 w - -", "e7e8n", "e7", "e8", WKnight, "e8=N"},
    {"k7/4P3/8/8/8/8/8/4K3 w - -", "e8=N", "e7", "e8", WKnight, "e8=N"},
    {"k7/4P3/8/8/8/8/8/4K3 w - -", "e7e8B", "e7", "e8", WBishop, "e8=B"},
    {"k7/4P3/8/8/8/8/8/4K3 w - -", "e8=r#", "e7", "e8", WRook, "e8=R"},
    {"k2r4/4P3/8/8/8/8/8/4K3 w - -", "exd8=N", "e7", "d8", WKnight, "exd8=N"},
    {"4k3/8/8/8/8/8/3p4/K7 b - -", "d1=Q", "d2", "d1", BQueen, "d1=Q"},
    {"4k3/8/8/8/8/8/3p4/K7 b - -", "d2d1r", "d2", "d1", BRook, "d1=R"},
    // A pawn that shields its king may not move.
    {"4k3/8/8/8/6b1/8/4P3/3K4 w - -", "e3", nullptr, nullptr, 0, nullptr},
    {"4k3/8/8/8/6b1/8/4P3/3K4 w - -", "e2e4", nullptr, nullptr, 0, nullptr},
    // A pinned piece moves along its line only.
    {"4k3/4r3/8/8/8/8/4R3/4K3 w - -", "Re5", "e2", "e5", 0, "Re5"},
    {"4k3/4r3/8/8/8/8/4R3/4K3 w - -", "Rd2", nullptr, nullptr, 0, nullptr},
    // In check only a move that answers the check: the knight must block.
    {"4k3/4r3/8/8/8/8/8/2N1K3 w - -", "Nb3", nullptr, nullptr, 0, nullptr},
    {"4k3/4r3/8/8/8/8/8/2N1K3 w - -", "Ne2", "c1", "e2", 0, "Ne2"},
    // The king may not step onto an attacked square.
    {"4k3/8/8/8/8/8/8/4K2r w - -", "Kf2", "e1", "f2", 0, "Kf2"},
    {"4k3/8/8/8/8/8/8/4K2r w - -", "Kd1", nullptr, nullptr, 0, nullptr},
    {"4k3/8/8/8/8/8/8/4K2r w - -", "Kd2", "e1", "d2", 0, "Kd2"},
    {"4k3/8/8/8/8/8/5r2/4K3 w - -", "Kxf2", "e1", "f2", 0, "Kxf2"},
};

TEST_F(SanTest, ParserAndWriterTable) {
    for (const ParseCase &c : ParseCases) {
        set_fen(c.fen);
        const uint64_t key = HashGlob;
        MoveWord move = 0xdeadbeef;
        const int result = parse(c.text, &move);
        EXPECT_EQ(HashGlob, key) << c.text;
        EXPECT_EQ(Ply, 0) << c.text;
        if (!c.from) {
            EXPECT_EQ(result, 0) << c.fen << " " << c.text;
            EXPECT_EQ(move, 0xdeadbeefu) << c.text;
            continue;
        }
        ASSERT_EQ(result, 1) << c.fen << " " << c.text;
        EXPECT_EQ(move_from(move), sq(c.from)) << c.text;
        EXPECT_EQ(move_to(move), sq(c.to)) << c.text;
        EXPECT_EQ(move_promotion(move), c.promotion) << c.text;
        EXPECT_EQ(san(move), c.san) << c.text;
        EXPECT_EQ(HashGlob, key) << c.text;
    }
}

TEST_F(SanTest, ParsedMoveWordsCarryTheirFlags) {
    MoveWord m = 0;
    set_fen(StartFen);
    ASSERT_EQ(parse("e4", &m), 1);
    EXPECT_EQ(m, make_move_word(sq("e2"), sq("e4"), 0, 0, MoveDoublePush));
    ASSERT_EQ(parse("e3", &m), 1);
    EXPECT_EQ(m, make_move_word(sq("e2"), sq("e3")));

    // En passant: the captured pawn's code and the flag.
    set_fen("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
    ASSERT_EQ(parse("exd6", &m), 1);
    EXPECT_EQ(m, make_move_word(sq("e5"), sq("d6"), BPawn, 0, MoveEnPassant));
    set_fen("4k3/8/8/8/3Pp3/8/8/4K3 b - d3");
    ASSERT_EQ(parse("exd3", &m), 1);
    EXPECT_EQ(m, make_move_word(sq("e4"), sq("d3"), WPawn, 0, MoveEnPassant));

    // A capture carries the captured code.
    set_fen("k2r4/4P3/8/8/8/8/8/4K3 w - -");
    ASSERT_EQ(parse("exd8=N", &m), 1);
    EXPECT_EQ(m, make_move_word(sq("e7"), sq("d8"), BRook, WKnight));
}

TEST_F(SanTest, AmbiguousTextIsRefusedWithTheMessage) {
    set_fen("7k/8/8/8/8/R7/8/R3K3 w - -");
    MoveWord m = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(parse("Ra2", &m), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Debe especificar la posici\xF3n de origen.\n");
    // Unambiguous and illegal texts print nothing.
    testing::internal::CaptureStdout();
    EXPECT_EQ(parse("R1a2", &m), 1);
    EXPECT_EQ(parse("Rb2", &m), 0);
    EXPECT_EQ(parse("0-0", &m), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

struct CastleCase {
    const char *fen;
    const char *text;
    MoveWord expected; // 0: refused
};

const MoveWord WhiteShort = make_move_word(60, 62, 0, 0, MoveCastleShort);
const MoveWord WhiteLong = make_move_word(60, 58, 0, 0, MoveCastleLong);
const MoveWord BlackShort = make_move_word(4, 6, 0, 0, MoveCastleShort);
const MoveWord BlackLong = make_move_word(4, 2, 0, 0, MoveCastleLong);
const char *const CastleFen = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -";
const char *const CastleFenBlack = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -";

const CastleCase CastleCases[] = {
    {CastleFen, "O-O", WhiteShort},
    {CastleFen, "O-O+", WhiteShort},
    {CastleFen, "O-O#", WhiteShort},
    {CastleFen, "e1g1", WhiteShort},
    {CastleFen, "O-O-O", WhiteLong},
    {CastleFen, "O-O-O+", WhiteLong},
    {CastleFen, "O-O-O#", WhiteLong},
    {CastleFen, "e1c1", WhiteLong},
    {CastleFenBlack, "O-O", BlackShort},
    {CastleFenBlack, "e8g8", BlackShort},
    {CastleFenBlack, "O-O-O", BlackLong},
    {CastleFenBlack, "e8c8", BlackLong},
    // Digits, other spellings.
    {CastleFen, "0-0", 0},
    {CastleFen, "0-0-0", 0},
    {CastleFen, "O-O!", 0},
    {CastleFen, "OO", 0},
    // The king squares of the side not to move are no castling.
    {CastleFenBlack, "e1g1", 0},
    {CastleFenBlack, "e1c1", 0},
    {CastleFen, "e8g8", 0},
    // No right, a piece between, an attacked square, the king in check.
    {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq -", "O-O", 0},
    {"r3k2r/8/8/8/8/8/8/R3K2R w Kkq -", "O-O-O", 0},
    {"r3k2r/8/8/8/8/8/8/R3KB1R w KQkq -", "O-O", 0},
    {"r3k2r/8/8/8/8/8/8/R3K1NR w KQkq -", "e1g1", 0},
    {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq -", "O-O-O", 0},
    {"r3kr2/8/8/8/8/8/8/R3K2R w KQq -", "O-O", 0},
    {"r3k1r1/8/8/8/8/8/8/R3K2R w KQq -", "O-O", 0},
    {"r2rk3/8/8/8/8/8/8/R3K2R w KQ -", "O-O-O", 0},
    {"r1r1k3/8/8/8/8/8/8/R3K2R w KQ -", "O-O-O", 0},
    {"4k3/8/8/8/8/8/8/R3K2r w Q -", "O-O-O", 0},
    // Only d1 and c1 count for the long castling: b1 may be attacked.
    {"1r2k3/8/8/8/8/8/8/R3K2R w KQ -", "O-O-O", WhiteLong},
};

TEST_F(SanTest, CastlingForms) {
    for (const CastleCase &c : CastleCases) {
        set_fen(c.fen);
        MoveWord m = 0;
        const int result = parse(c.text, &m);
        if (!c.expected) {
            EXPECT_EQ(result, 0) << c.fen << " " << c.text;
            continue;
        }
        ASSERT_EQ(result, 1) << c.fen << " " << c.text;
        EXPECT_EQ(m, c.expected) << c.fen << " " << c.text;
        EXPECT_EQ(san(m), (m & MoveCastleShort) ? "O-O" : "O-O-O");
    }
}

TEST_F(SanTest, WriterUsesTheLanguageLetters) {
    set_fen("k2r4/4P3/8/8/8/8/8/4K1N1 w - -");
    const MoveWord knight = make_move_word(sq("g1"), sq("f3"));
    const MoveWord promotion = make_move_word(sq("e7"), sq("d8"), BRook, WQueen);
    struct {
        const char *language;
        const char *knight;
        const char *promotion;
    } cases[] = {{"English", "Nf3", "exd8=Q"}, {"Spanish", "Cf3", "exd8=D"},
                 {"German", "Sf3", "exd8=D"},  {"French", "Cf3", "exd8=D"},
                 {"Polish", "Sf3", "exd8=H"},  {"Hungarian", "Hf3", "exd8=V"},
                 {"Czech", "Jf3", "exd8=D"},   {"Icelandic", "Rf3", "exd8=D"}};
    for (const auto &c : cases) {
        ASSERT_EQ(select_piece_language(c.language), 1) << c.language;
        EXPECT_EQ(san(knight), c.knight) << c.language;
        EXPECT_EQ(san(promotion), c.promotion) << c.language;
    }
    // Names are compared exactly; an unknown name changes nothing.
    EXPECT_EQ(select_piece_language("english"), 0);
    EXPECT_EQ(select_piece_language(""), 0);
    EXPECT_EQ(san(knight), "Rf3");
}

TEST(SanLanguages, TableRowsAndDefault) {
    EXPECT_STREQ(LanguageTable[SpanishLanguage].Name, "Spanish");
    EXPECT_STREQ(LanguageTable[EnglishLanguage].Name, "English");
    EXPECT_STREQ(LanguageTable[EnglishLanguage].Letters, "PNBRQK");
    for (const LanguageEntry &entry : LanguageTable) {
        EXPECT_EQ(std::strlen(entry.Letters), 6u) << entry.Name;
        EXPECT_EQ(entry.Letters[6], 0) << entry.Name;
        EXPECT_EQ(entry.Letters[7], 0) << entry.Name;
    }
    EXPECT_STREQ(LanguageTable[16].Name, "Swedish");
    EXPECT_STREQ(LanguageTable[0].Name, "Czech");
}

TEST_F(SanTest, WriterWritesNoCheckSignAndKeepsTheRecord) {
    // Scholar's mate: Qxf7 mates, written without a sign.
    set_fen("r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq -");
    const MoveWord mate = make_move_word(sq("h5"), sq("f7"), BPawn);
    PlyHistory[Ply].Move = 0x123456;
    PlyHistory[Ply].Flags = 15 | BookChoiceMark;
    EXPECT_EQ(san(mate), "Qxf7");
    EXPECT_EQ(PlyHistory[Ply].Move, 0x123456u);
    EXPECT_EQ(PlyHistory[Ply].Flags, 15u | BookChoiceMark);
}

TEST_F(SanTest, WriterRefusesMovesItCannotWrite) {
    set_fen("k7/4P3/8/8/8/8/8/4K3 w - -");
    const uint64_t key = HashGlob;
    // Empty from-square, a piece of the side not to move, a capture of an
    // own piece.
    EXPECT_EQ(san(make_move_word(sq("d4"), sq("d5"))), "<-1:>");
    EXPECT_EQ(san(make_move_word(sq("a8"), sq("a7"))), "<-1:>");
    EXPECT_EQ(san(make_move_word(sq("e1"), sq("e7"), WPawn)), "<-1:>");
    // Promotion codes that are no piece of the mover: checked before the
    // letter table is read.
    for (int code : {1, 6, 7, 8, 11, 12, 13, 14, 15})
        EXPECT_EQ(san(make_move_word(sq("e7"), sq("e8"), 0, code)), "<-1:>") << code;
    EXPECT_EQ(san(make_move_word(sq("e7"), sq("e8"), 0, WRook)), "e8=R");
    EXPECT_EQ(HashGlob, key);
}

TEST_F(SanTest, WriterOutputFitsTheBuffer) {
    // The longest forms: piece, file, rank, capture, square; pawn capture
    // with promotion.
    set_fen("1k6/8/8/8/4Q2Q/8/8/K3r2Q w - -");
    EXPECT_EQ(san(make_move_word(sq("h4"), sq("e1"), BRook)), "Qh4xe1");
    set_fen("k2r4/4P3/8/8/8/8/8/4K3 w - -");
    EXPECT_EQ(san(make_move_word(sq("e7"), sq("d8"), BRook, WKnight)), "exd8=N");
}

} // namespace
