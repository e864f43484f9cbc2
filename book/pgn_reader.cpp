// PGN game reader: plays the next game of a PGN file on the global position
// and reports the position after each of its first plies to a callback, for
// the book builder and the PGN importer. Beside it, what every build and
// import shares: its progress line and fault reports, the opening of its
// input file, and the user's game, kept while the games are played over.

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "platform/platform.h"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------
// A line holds at most MaxLineLength characters (carriage returns are not
// stored); one more ends the game with a message.
constexpr int LineBufferSize = 4096;
constexpr int MaxLineLength = LineBufferSize - 1;

// Results handed to the callback.
constexpr int ResultDraw = 0, ResultWhiteWins = 1, ResultBlackWins = 2, ResultUnknown = 3;
// Annotations handed to the callback: the move text ended in "!" or "?".
constexpr int AnnotationNone = 0, AnnotationGood = 1, AnnotationBad = 2;
// Room for a fault report: a word and the line it stands in, with the text
// around them.
constexpr int FaultTextSize = 2 * LineBufferSize + 256;

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------
// The state of the game being read, one per call.
//   Callback   called after each of the first moves, with Context
//   Line       the current line, carriage returns dropped
//   Result     from the Result tag, ResultUnknown without one
//   Depth      nesting of comments and variations around the current word
//   Error      the game is faulty: a move unreadable, its FEN refused or
//              the game longer than the game record
//   Skip       its FEN was refused: no move of it is read
//   Ended      a result word was seen: the game ends with this line
struct GameReading {
    FILE *File;
    PositionCallback Callback;
    void *Context;
    char Line[LineBufferSize];
    int Result;
    int Depth;
    int Error;
    int Skip;
    int Ended;
};

// One word of the moves being read, cut out of a copy of the line.
//   Text        the word in the copy, which the move parser may edit
//   Original    where it stands in the line itself, for the log
//   Length      its length, without the move number or the annotation
//               sign once they are taken off
//   Annotation  what the sign taken off means
struct LineWord {
    char *Text;
    const char *Original;
    size_t Length;
    int Annotation;
};

// ---------------------------------------------------------------------------
// Variables
// ---------------------------------------------------------------------------
int maxply = 25;
int ProgressLineOpen = 0;

// ---------------------------------------------------------------------------
// Helpers (table of contents)
// ---------------------------------------------------------------------------
static int at_end_of_file(FILE *file);
static int read_line(GameReading *game);
static int is_header_filler(const char *line);
static void read_tag(GameReading *game);
static int is_result_word(const char *word, size_t length);
static void count_nesting(GameReading *game, const char *word);
static void read_move_word(GameReading *game, LineWord *word);
static void play_move_text(GameReading *game, const LineWord *word);
static void read_move_line(GameReading *game);
static int read_game(GameReading *game);

// ---------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------
// 1 when nothing is left to read. Looks one character ahead and puts it
// back, so that the stream's end-of-file indicator is set as soon as the
// last character has been read.
static int at_end_of_file(FILE *file) {
    const int c = std::getc(file);
    if (c == EOF) return 1;
    std::ungetc(c, file);
    return 0;
}

// Reads the next line into game->Line, dropping carriage returns wherever
// they stand. Returns 1, or 0 for a line too long for the buffer: the
// message is printed and the rest of the line is read away, so that its
// tail is not taken for the next line. Characters are taken straight from
// the stream's buffer: the stream is read by this thread alone.
static int read_line(GameReading *game) {
    char *p = game->Line;
    char *const full = game->Line + MaxLineLength;
    for (;;) {
        const int c = getc_unlocked(game->File);
        // Nearly every character is printable: one test for those.
        if (c > '\r' || (c != '\n' && c != '\r' && c != EOF)) {
            if (p == full) break;
            *p++ = static_cast<char>(c);
        } else if (c != '\r') {
            *p = 0;
            return 1;
        }
    }
    int c;
    while ((c = getc_unlocked(game->File)) != EOF && c != '\n') {
    }
    game->Line[0] = 0;
    print_and_log("Error!!! (Line exceeds maximum legnth)\n");
    return 0;
}

// ---------------------------------------------------------------------------
// Header
// ---------------------------------------------------------------------------
// Lines of the header that carry nothing: empty, a ";" comment, a lone "-".
static int is_header_filler(const char *line) {
    return line[0] == 0 || line[0] == ';' || std::strcmp(line, "-") == 0;
}

// A tag line "[Name "value"]": FEN sets the game's position up and Result
// notes the result; every other tag is ignored. A refused FEN makes the game
// faulty and skips its moves, which belong to that position and not to the
// start position.
static void read_tag(GameReading *game) {
    const char *p = game->Line + 1;
    while (*p == ' ')
        p++;
    const char *name = p;
    while (*p && *p != ' ')
        p++;
    const size_t name_length = static_cast<size_t>(p - name);
    char value[LineBufferSize];
    size_t value_length = 0;
    if (const char *quote = std::strchr(p, '"')) {
        const char *end = std::strchr(quote + 1, '"');
        value_length = end ? static_cast<size_t>(end - quote - 1) : std::strlen(quote + 1);
        std::memcpy(value, quote + 1, value_length);
    }
    value[value_length] = 0;
    if (name_length == 3 && std::memcmp(name, "FEN", 3) == 0) {
        if (read_fen_epd(value, nullptr)) {
            reset_lazy_margins();
        } else {
            if (!game->Error)
                report_fault("Error parsing FEN: '%s' at line %s\n", value, game->Line);
            game->Error = 1;
            game->Skip = 1;
        }
    } else if (name_length == 6 && std::memcmp(name, "Result", 6) == 0) {
        if (value[0] == '1')
            game->Result = value[1] == '-' ? ResultWhiteWins : ResultDraw;
        else if (value[0] == '0')
            game->Result = ResultBlackWins;
    }
}

// ---------------------------------------------------------------------------
// Moves
// ---------------------------------------------------------------------------
// The four game-end words.
static int is_result_word(const char *word, size_t length) {
    switch (length) {
    case 1:
        return word[0] == '*';
    case 3:
        return std::memcmp(word, "1-0", 3) == 0 || std::memcmp(word, "0-1", 3) == 0;
    case 7:
        return std::memcmp(word, "1/2-1/2", 7) == 0;
    default:
        return 0;
    }
}

// Follows the nesting of comments and variations through a word; a stray
// closer at the outer level is ignored, so that it cannot turn the next
// comment's text into moves.
static void count_nesting(GameReading *game, const char *word) {
    for (const char *p = word; *p; p++) {
        if (*p == '(' || *p == '{')
            game->Depth++;
        else if ((*p == ')' || *p == '}') && game->Depth > 0)
            game->Depth--;
    }
}

// Parses a move and plays it; the callback sees the position after each
// of the first maxply - 1 plies. A game that outgrows the game record
// plays no further move and counts as faulty; it is still read to its end.
// The parser may edit text ("e8=Q" becomes "e8Q"), so the log quotes the
// word from the line itself.
static void play_move_text(GameReading *game, const LineWord *word) {
    if (game->Skip) return;
    const int length = static_cast<int>(word->Length);
    if (Ply >= MaxGamePly) {
        if (!game->Error)
            report_fault("Game too long: the game record holds %d plies; '%.*s' at line %s not "
                         "played\n",
                         MaxGamePly, length, word->Original, game->Line);
        game->Error = 1;
        return;
    }
    MoveWord move = 0;
    if (!parse_move_text(word->Text, &move)) {
        if (!game->Error)
            report_fault("Error parsing move: '%.*s' at line %s\n", length, word->Original,
                         game->Line);
        game->Error = 1;
        return;
    }
    do_move(move);
    if (Ply < maxply) game->Callback(game->Context, game->Result, word->Annotation);
}

// One word of the moves: a result word, a comment or variation, a move
// number, a numeric annotation or a move with an optional "!" or "?".
static void read_move_word(GameReading *game, LineWord *word) {
    char *text = word->Text;
    if (is_result_word(text, word->Length)) {
        game->Ended = 1;
        return;
    }
    if (game->Depth > 0 || text[0] == '(' || text[0] == '{') {
        count_nesting(game, text);
        return;
    }
    if (text[0] >= '0' && text[0] <= '9') {
        // Move numbers are short: a plain scan beats a library call.
        size_t dot = 1;
        while (dot < word->Length && text[dot] != '.')
            dot++;
        if (dot < word->Length) {
            word->Text += dot + 1;
            word->Original += dot + 1;
            word->Length -= dot + 1;
            text = word->Text;
        }
    }
    if (word->Length == 0 || text[0] == '$') return;
    word->Annotation = AnnotationNone;
    const char last = text[word->Length - 1];
    if (last == '?' || last == '!') {
        word->Annotation = last == '?' ? AnnotationBad : AnnotationGood;
        text[--word->Length] = 0;
    }
    play_move_text(game, word);
}

// Cuts a copy of the current line into words at blanks and reads each in
// turn.
static void read_move_line(GameReading *game) {
    char words[LineBufferSize];
    std::strcpy(words, game->Line);
    char *p = words;
    for (;;) {
        while (*p == ' ')
            p++;
        if (*p == 0) return;
        LineWord word;
        word.Text = p;
        word.Original = game->Line + (p - words);
        while (*p && *p != ' ')
            p++;
        word.Length = static_cast<size_t>(p - word.Text);
        const int more = *p != 0;
        *p = 0;
        read_move_word(game, &word);
        if (!more) return;
        p++;
    }
}

// ---------------------------------------------------------------------------
// Games
// ---------------------------------------------------------------------------
// The header lines, then the moves up to a result word, an empty line or
// the end of the file. Returns 1 when the game is faulty.
static int read_game(GameReading *game) {
    // 1. Header: tags and filler lines up to the first line of moves.
    for (;;) {
        if (at_end_of_file(game->File)) return game->Error;
        if (!read_line(game)) return game->Error;
        if (game->Line[0] == '[')
            read_tag(game);
        else if (!is_header_filler(game->Line))
            break;
    }
    // 2. Moves, line after line.
    for (;;) {
        read_move_line(game);
        if (game->Ended || at_end_of_file(game->File)) return game->Error;
        if (!read_line(game)) return game->Error;
        if (game->Line[0] == 0 || std::strcmp(game->Line, "-") == 0) return game->Error;
    }
}

// Reads the next game from file, from the start position or its FEN tag.
int pgn_read_game(FILE *file, PositionCallback callback, void *context) {
    write_start_position();
    derive_position();
    reset_lazy_margins();
    GameReading game;
    game.File = file;
    game.Callback = callback;
    game.Context = context;
    game.Line[0] = 0;
    game.Result = ResultUnknown;
    game.Depth = 0;
    game.Error = 0;
    game.Skip = 0;
    game.Ended = 0;
    const int faulty = read_game(&game);
    // Leaves the end-of-file indicator set when no further game can follow.
    at_end_of_file(file);
    return faulty;
}

// ---------------------------------------------------------------------------
// Progress and faults
// ---------------------------------------------------------------------------
void show_progress(const char *what, int count) {
    print_and_log("\rFinished parsing %s %d", what, count);
    ProgressLineOpen = 1;
}

void report_fault(const char *format, ...) {
    char text[FaultTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (LogFile != nullptr) {
        log_printf("%s", text);
        return;
    }
    // A faulty line may be binary data: its control characters would drive
    // the terminal instead of being shown.
    const size_t length = std::strlen(text);
    for (size_t i = 0; i + 1 < length; i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < ' ' && c != '\t') || c == 0x7F) text[i] = '?';
    }
    print_and_log("%s%s", ProgressLineOpen ? "\n" : "", text);
    ProgressLineOpen = 0;
}

// Without a log the details have been shown on the screen as they came.
void warn_faults(const char *what, int errors) {
    if (errors == 0) return;
    if (LogFile != nullptr)
        print_and_log("WARNING! %s contained %d error(s). See zorbel.log for details\n", what,
                      errors);
    else
        print_and_log("WARNING! %s contained %d error(s). See above for details\n", what, errors);
}

// ---------------------------------------------------------------------------
// Input files
// ---------------------------------------------------------------------------
FILE *open_book_input(const char *name, const char *missing) {
    FILE *file = file_open_input_told(name);
    if (file == nullptr && errno != EINVAL) print_and_log("%s", missing);
    return file;
}

// ---------------------------------------------------------------------------
// The user's game
// ---------------------------------------------------------------------------
void save_game(SavedGame *game) {
    game->position = Pos;
    std::memcpy(game->history, PlyHistory, sizeof PlyHistory);
    game->game_length = GameLength;
    game->opponent_book_ply = OpponentBookPly;
    game->engine_book_ply = EngineBookPly;
    game->last_move_ply = LastMovePly;
    game->game_material_diff = GameMaterialDiff;
    game->max_pos_white = MaxPosB;
    game->max_pos_black = MaxPosN;
}

void restore_game(const SavedGame *game) {
    Pos = game->position;
    std::memcpy(PlyHistory, game->history, sizeof PlyHistory);
    GameLength = game->game_length;
    OpponentBookPly = game->opponent_book_ply;
    EngineBookPly = game->engine_book_ply;
    LastMovePly = game->last_move_ply;
    GameMaterialDiff = game->game_material_diff;
    MaxPosB = game->max_pos_white;
    MaxPosN = game->max_pos_black;
}
