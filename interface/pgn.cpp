// PGN game writer: appends each finished xboard game to "zorbel.pgn" in
// export layout, with lines wrapped at 78 columns. A game is composed in
// memory and appended in one write, so that engines sharing a directory do
// not interleave their games.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "board/board.h"
#include "interface/interface.h"
#include "platform/platform.h"

// Longest line of move text, without its line feed.
constexpr int PgnLineWidth = 78;
// Room for one formatted piece of move text.
constexpr int PgnPieceSize = 2048;
// Room for the texts of the date, time and time-control helpers.
constexpr int PgnStampSize = 256;
// Scores beyond these are mates.
constexpr int PgnMateBound = 9000;
// Room for one whole game: twelve tags of at most a few kilobytes (the
// result word is one input line, escaped), and some fifty characters for
// each ply of the longest game record.
constexpr size_t PgnTextSize = 128 * 1024;

int32_t PgnColumn = 0;

// The game being written, appended to the file by pgn_flush.
static char PgnText[PgnTextSize];
static size_t PgnTextLength = 0;

static void pgn_put(const char *bytes, size_t count);
static void pgn_putc(char c);
static void pgn_flush();
static void pgn_write_wrapped(const char *piece);
static void pgn_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void pgn_write_tag(const char *name, const char *value);
static int pgn_started_from_standard_position();
static void pgn_write_header(const char *result);
static void pgn_format_score(int score, char *out, int size);
static void pgn_write_move(int p);
static const char *english_letters();

// The local date now as "%Y.%m.%d".
const char *pgn_date_string() {
    static char text[PgnStampSize];
    time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    strftime(text, sizeof text, "%Y.%m.%d", &local);
    return text;
}

// The local time now as "%H:%M:%S".
const char *pgn_time_string() {
    static char text[PgnStampSize];
    time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// The xboard time control as moves/seconds or seconds[+increment].
const char *pgn_time_control_string() {
    static char text[PgnStampSize];
    if (mv_ctrl != 0)
        snprintf(text, sizeof text, "%d/%d", mv_ctrl, BaseTime / 100);
    else if (TimeIncrement != 0)
        snprintf(text, sizeof text, "%d+%d", BaseTime / 100, TimeIncrement / 100);
    else
        snprintf(text, sizeof text, "%d", BaseTime / 100);
    return text;
}

// Adds bytes to the game being written; should a game ever outgrow the
// buffer, the part composed so far goes to the file first.
static void pgn_put(const char *bytes, size_t count) {
    while (count > 0) {
        if (PgnTextLength == PgnTextSize) pgn_flush();
        size_t n = count < PgnTextSize - PgnTextLength ? count : PgnTextSize - PgnTextLength;
        memcpy(PgnText + PgnTextLength, bytes, n);
        PgnTextLength += n;
        bytes += n;
        count -= n;
    }
}

static void pgn_putc(char c) {
    pgn_put(&c, 1);
}

// Appends the game composed so far to the PGN file in one write.
static void pgn_flush() {
    if (PgnTextLength == 0) return;
    fflush(PgnFile);
    file_append(fileno(PgnFile), PgnText, PgnTextLength);
    PgnTextLength = 0;
}

// Writes one piece of move text, breaking lines only at the piece's own
// blanks; a blank-free run wider than a whole line is cut at the margin.
static void pgn_write_wrapped(const char *piece) {
    if (PgnFile == nullptr) return;
    const char *p = piece;
    while (*p != '\0') {
        // 1. Collect what fits on the current line.
        int start_column = PgnColumn;
        const char *from = p;
        int n = 0;
        while (PgnColumn + n < PgnLineWidth && *p != '\0' && *p != '\n') {
            if (*p == ' ' && PgnColumn == 0 && n == 0) {
                from = ++p;
                continue;
            }
            ++n;
            ++p;
        }
        PgnColumn += n;
        // 2. A word would be cut: hand back what follows the last blank. A
        // word that does not fit even on an empty line is cut instead.
        if (PgnColumn >= PgnLineWidth && *p != '\0' && *p != ' ' && *p != '\n') {
            int keep = n;
            while (keep > 0 && from[keep - 1] != ' ')
                --keep;
            if (keep > 0 || start_column > 0) {
                p = from + keep;
                n = keep;
            }
        }
        pgn_put(from, static_cast<size_t>(n));
        // 3. End the line when it is full or the piece asks for it.
        if (PgnColumn >= PgnLineWidth || *p == '\n') {
            pgn_putc('\n');
            PgnColumn = 0;
            if (*p == '\n') ++p;
        }
    }
}

// Formats a piece of move text and writes it wrapped.
static void pgn_printf(const char *format, ...) {
    char piece[PgnPieceSize];
    va_list args;
    va_start(args, format);
    vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    pgn_write_wrapped(piece);
}

// Writes one tag line whole, escaping the quote and the backslash.
static void pgn_write_tag(const char *name, const char *value) {
    pgn_putc('[');
    pgn_put(name, strlen(name));
    pgn_put(" \"", 2);
    for (const char *c = value; *c != '\0'; ++c) {
        if (*c == '"' || *c == '\\') pgn_putc('\\');
        pgn_putc(*c);
    }
    pgn_put("\"]\n", 3);
}

// 1 when the position on the board is the standard start position.
static int pgn_started_from_standard_position() {
    static constexpr int8_t Start[64] = {
        BRook, BKnight, BBishop, BQueen,  BKing,  BBishop, BKnight, BRook,   BPawn, BPawn, BPawn,
        BPawn, BPawn,   BPawn,   BPawn,   BPawn,  0,       0,       0,       0,     0,     0,
        0,     0,       0,       0,       0,      0,       0,       0,       0,     0,     0,
        0,     0,       0,       0,       0,      0,       0,       0,       0,     0,     0,
        0,     0,       0,       0,       WPawn,  WPawn,   WPawn,   WPawn,   WPawn, WPawn, WPawn,
        WPawn, WRook,   WKnight, WBishop, WQueen, WKing,   WBishop, WKnight, WRook};
    return memcmp(Board, Start, sizeof Start) == 0 && SideToMove == White &&
           (CastleFlags & 15) == 15 && EnPassantSquare == NoSquare;
}

// The twelve tags (and SetUp/FEN for a set-up position) and a blank line;
// the board must hold the game's starting position.
static void pgn_write_header(const char *result) {
    const char *white = EngineSide == White ? EngineName : OpponentName;
    const char *black = EngineSide == White ? OpponentName : EngineName;
    int white_book = EngineSide == White ? EngineBookPly : OpponentBookPly;
    int black_book = EngineSide == White ? OpponentBookPly : EngineBookPly;
    char number[32];
    if (PgnColumn != 0) {
        pgn_putc('\n');
        PgnColumn = 0;
    }
    pgn_write_tag("Event", "?");
    pgn_write_tag("Site", IcsHost);
    pgn_write_tag("Date", pgn_date_string());
    pgn_write_tag("Round", "?");
    pgn_write_tag("White", white);
    pgn_write_tag("Black", black);
    pgn_write_tag("Result", result);
    snprintf(number, sizeof number, "%d", GameLength);
    pgn_write_tag("PlyCount", number);
    pgn_write_tag("TimeControl", pgn_time_control_string());
    snprintf(number, sizeof number, "%d", white_book / 2 + 1);
    pgn_write_tag("WhiteLastBkMove", number);
    snprintf(number, sizeof number, "%d", black_book / 2 + 1);
    pgn_write_tag("BlackLastBkMove", number);
    pgn_write_tag("Time", pgn_time_string());
    if (!pgn_started_from_standard_position()) {
        // The four position fields, then the move counters of a set-up.
        char fields[FenBufferSize], fen[FenBufferSize + 8];
        format_fen(fields);
        snprintf(fen, sizeof fen, "%s 0 1", fields);
        pgn_write_tag("SetUp", "1");
        pgn_write_tag("FEN", fen);
    }
    pgn_putc('\n');
}

// A score in pawns with two decimals, or a mate distance in moves.
static void pgn_format_score(int score, char *out, int size) {
    if (score > PgnMateBound)
        snprintf(out, static_cast<size_t>(size), "+M%d", (10001 - score) / 2);
    else if (score < -PgnMateBound)
        snprintf(out, static_cast<size_t>(size), "-M%d", (10000 + score) / 2);
    else
        snprintf(out, static_cast<size_t>(size), "%s%.2f", score > 0 ? "+" : "", score * 0.01);
}

// Writes the move of ply p (the current Ply) with its number, check sign
// and search comment, and makes it.
static void pgn_write_move(int p) {
    char san[SanBufferSize];
    MoveWord move = PlyHistory[p].Move;
    if (format_san_move(move, san) != 0) snprintf(san, sizeof san, "??");
    if (p % 2 == 0) pgn_printf("%d. ", p / 2 + 1);
    do_move(move);
    if (king_in_check(SideToMove)) {
        // The game-end check makes test moves at this ply: keep the record.
        HistoryEntry next = PlyHistory[p + 1];
        check_game_end(0);
        PlyHistory[p + 1] = next;
        pgn_printf("%s%c", san, MoveListEnd[0] == MoveStack ? '#' : '+');
    } else {
        pgn_printf("%s", san);
    }
    const HistoryEntry &entry = PlyHistory[p];
    if (SideToMove != EngineSide && entry.Depth > 0) {
        char score[32];
        pgn_format_score(entry.Score, score, sizeof score);
        int seconds = entry.Seconds;
        pgn_printf(" {%d %s %d:%s%d}", entry.Depth, score, seconds / 60,
                   seconds % 60 <= 9 ? "0" : "", seconds % 60);
    }
    pgn_printf(" ");
}

// The piece letters of the English row of the language table.
static const char *english_letters() {
    for (const LanguageEntry &language : LanguageTable)
        if (strcmp(language.Name, "English") == 0) return language.Letters;
    return PieceLetters;
}

// Appends the game that just ended to the PGN file (when one is open); the
// game is replayed from its start and left after its last move.
void write_pgn_game(const char *result) {
    const char *saved_letters = PieceLetters;
    PieceLetters = english_letters();
    int length = GameLength;
    // 1. Back to the position the game started from.
    while (Ply > 0) {
        undo_move();
    }
    if (PgnFile != nullptr) pgn_write_header(result);
    // 2. Replay and write every move.
    for (int p = 0; p < length; ++p)
        pgn_write_move(p);
    pgn_printf("%s\n\n", result);
    if (PgnFile != nullptr) pgn_flush();
    check_game_end(0);
    PieceLetters = saved_letters;
}
