// Input that arrives while the engine thinks: the words served on the spot
// and their table, the ponder hit with the match of a typed or sent move
// against the predicted one, the answer to a command unknown under xboard,
// and the interruption by any other word. The search's poll reaches all of
// it through PollInputHook.
#include <cctype>
#include <cinttypes>
#include <cstring>

#include "interface/interface.h"

// From-squares of the other pieces of the predicted move's kind that can go
// to its destination too: a SAN text must then say which piece moves.
static uint64_t PonderRivals = 0;

// Handler of a word served while thinking; words is the count of the line.
using ServedHandler = void (*)(int words);

struct ServedCommand {
    const char *Word;
    ServedHandler Handler;
    int UciOnly;
};

static void serve_progress(int words);
static void serve_ping(int words);
static void serve_stop(int words);
static void serve_hard(int words);
static void serve_easy(int words);
static void serve_post(int words);
static void serve_nopost(int words);
static void serve_time(int words);
static void serve_otim(int words);
static void serve_isready(int words);
static int line_has_more_words();
static void interrupt_search();
static int is_unknown_word(const char *word);
static int is_ponder_hit(char *word);

// The words answered during a search without interrupting it.
static const ServedCommand ServedCommands[] = {
    {".", serve_progress, 0},      {"ping", serve_ping, 0}, {"stop", serve_stop, 0},
    {"hard", serve_hard, 0},       {"easy", serve_easy, 0}, {"post", serve_post, 0},
    {"nopost", serve_nopost, 0},   {"time", serve_time, 0}, {"otim", serve_otim, 0},
    {"isready", serve_isready, 1},
};

// Progress report: elapsed time, nodes, depth, root move number and count,
// and the root move being searched.
static void serve_progress(int) {
    int index = RootCursor ? static_cast<int>(RootCursor - MoveStack) : 0;
    int count = static_cast<int>(MoveListEnd[0] - MoveStack);
    MoveWord move = RootCursor ? RootCursor->Move : 0;
    int from = move_from(move), to = move_to(move);
    print_and_log("stat01: %d %" PRIu64 " %d %d %d %c%c%c%c\n", elapsed_cs(), Nodes,
                  IterationDepth / 64, index, count, file_letter(from), rank_digit(from),
                  file_letter(to), rank_digit(to));
}

// "ping N": answered at once; a ping without its number is answered with an
// empty one rather than waiting for the next line inside the search.
static void serve_ping(int) {
    char number[InputBufferSize];
    number[0] = '\0';
    if (line_has_more_words()) next_token(number);
    print_and_log("pong %s\n", number);
}

static void serve_stop(int) {
    SearchAbort = SearchStopped;
}
static void serve_hard(int) {
    PonderOn = 1;
}
static void serve_easy(int) {
    PonderOn = 0;
}
static void serve_post(int) {
    PostThinking = 1;
}
static void serve_nopost(int) {
    PostThinking = 0;
}

// The clock handlers read their number; without one the word is dropped.
static void serve_time(int words) {
    if (line_has_more_words()) cmd_time(words);
}

static void serve_otim(int words) {
    if (line_has_more_words()) cmd_otim(words);
}

// UCI interfaces may ask "isready" at any time; a search answers at once.
static void serve_isready(int) {
    print_and_log("readyok\n");
}

// 1 when the current line holds another word after LineCursor.
static int line_has_more_words() {
    const char *p = LineCursor;
    while (*p == ' ')
        p++;
    return *p != '\0';
}

// Serves a word answered while thinking; 0 when it is not one of them.
int serve_command_while_thinking(char *word) {
    for (const ServedCommand &c : ServedCommands) {
        if (strcmp(word, c.Word) != 0 || (c.UciOnly && !UciMode)) continue;
        c.Handler(line_word_count());
        return 1;
    }
    return 0;
}

// Promotion piece kind (1..6) of the letter in a coordinate or SAN move.
static int promotion_kind(char c) {
    switch (tolower(static_cast<unsigned char>(c))) {
    case 'n':
        return WKnight;
    case 'b':
        return WBishop;
    case 'r':
        return WRook;
    case 'q':
        return WQueen;
    default:
        return 0;
    }
}

// Kind 1..6 of a piece code of either colour, 0 for none.
static int piece_kind(int code) {
    return code > 6 ? code - 6 : code;
}

// 1 when the SAN piece letter names this piece kind.
static int san_letter_kind(char c) {
    switch (c) {
    case 'K':
        return WKing;
    case 'Q':
        return WQueen;
    case 'R':
        return WRook;
    case 'B':
        return WBishop;
    case 'N':
        return WKnight;
    default:
        return 0;
    }
}

// Square of a file letter and rank digit, or -1.
static int text_square(const char *t) {
    if (t[0] < 'a' || t[0] > 'h' || t[1] < '1' || t[1] > '8') return -1;
    return square_at(8 - (t[1] - '0'), t[0] - 'a');
}

// Sets the predicted move and, from the root list of the position before
// it, the rivals a SAN text must tell it from. Called by the ponder step.
void set_ponder_move(MoveWord move) {
    PonderMove = move;
    PonderMovePiece = Board[move_from(move)];
    PonderRivals = 0;
    for (MoveListEntry *e = MoveStack; e < MoveListEnd[0]; e++) {
        int from = move_from(e->Move);
        if (move_to(e->Move) == move_to(move) && from != move_from(move) &&
            Board[from] == PonderMovePiece)
            PonderRivals |= SetMask[from];
    }
}

// 1 when the letters and digits between the piece letter and the
// destination single out the predicted move's piece among its rivals.
static int san_disambiguates(const char *text, int destination) {
    if (PonderRivals == 0) return 1;
    int from = move_from(PonderMove);
    uint64_t candidates = PonderRivals | SetMask[from];
    for (int k = 1; k < destination; k++) {
        char c = text[k];
        if (c >= 'a' && c <= 'h')
            candidates &= FileMask[c - 'a'];
        else if (c >= '1' && c <= '8')
            candidates &= RowMask[8 - (c - '0')];
        else if (c != 'x')
            return 0;
    }
    return candidates == SetMask[from];
}

// Castling texts: 1 or 0 when the text is one, -1 when it is not.
static int match_castling(const char *text) {
    if (!strcmp(text, "O-O-O") || !strcmp(text, "e1c1") || !strcmp(text, "e8c8"))
        return (PonderMove & MoveCastleLong) ? 1 : -1;
    if (!strcmp(text, "O-O") || !strcmp(text, "e1g1") || !strcmp(text, "e8g8"))
        return (PonderMove & MoveCastleShort) ? 1 : -1;
    return -1;
}

// 1 when the text names PonderMove; may drop a promotion's "=" in place.
int matches_ponder_move(char *text) {
    if (PonderMove == 0) return 0;
    int length = static_cast<int>(strlen(text));
    if (length < 2) return 0;
    // 1. Castling in both notations.
    if (match_castling(text) == 1) return 1;
    // 2. The destination square, skipping a check sign or promotion letter.
    int i = length - 2;
    int promo = 0;
    if (text[i] >= '1' && text[i] <= '8' && i >= 1) {
        promo = promotion_kind(text[length - 1]);
        i--;
    }
    if (text[i] == '=') {
        promo = promotion_kind(text[length - 1]);
        memmove(text + i, text + i + 1, static_cast<size_t>(length - i));
        length--;
        i -= 2;
    } else if (i >= 1 && text[i - 1] == '=') {
        promo = promotion_kind(text[i]);
        i -= 3;
    }
    if (i < 0 || text_square(text + i) != move_to(PonderMove)) return 0;
    // The promotion piece must agree (a move without one names none).
    if (promo != piece_kind(move_promotion(PonderMove))) return 0;
    // 3. By the first character.
    int kind = san_letter_kind(text[0]);
    if (kind) return piece_kind(PonderMovePiece) == kind && san_disambiguates(text, i);
    if (length == 2) return piece_kind(PonderMovePiece) == WPawn && move_captured(PonderMove) == 0;
    if (length == 4 || length == 5) return text_square(text) == move_from(PonderMove);
    return 0;
}

// Interrupts the search so that the main loop reads the word just read
// again, and the rest of its line after it. Not the line from its start: the
// word may come from a line whose first words were handled already, and
// reading those again would repeat them (forever, in the analyze loop).
static void interrupt_search() {
    print_and_log("Interrupting search...\n");
    LineCursor -= strlen(CommandWord);
    InputInterrupted = 1;
    SearchAbort = Pondering ? SearchPonderInterrupted : SearchInterrupted;
}

// 1 for a word under xboard that neither the current table, nor the main
// loop, nor the move parser would act on: it is answered at once and the
// search goes on, as an interface that sends a command the engine lacks
// expects.
static int is_unknown_word(const char *word) {
    if (!XboardMode || UciMode || word[0] == '\0' || word[0] == '?') return 0;
    if (find_command(ActiveCommandTable, word) != nullptr) return 0;
    if (AnalyzeMode && strcmp(word, "exit") == 0) return 0;
    return !is_move_shaped(word);
}

// 1 when the word turns a ponder search into timed thinking.
static int is_ponder_hit(char *word) {
    if (!Pondering || PonderHit) return 0;
    if (!strcmp(word, "ponderhit")) return UciMode || PonderMove != 0;
    return matches_ponder_move(word);
}

// Serves the lines waiting while the search runs: words answered on the
// spot, a ponder hit that turns the search into timed thinking, and any
// other word, which interrupts the search. 1 when the poll must return at
// once (the search stops), 0 when it goes on with its clock.
int serve_waiting_input() {
    while (input_line_waiting()) {
        next_token(CommandWord);
        if (serve_command_while_thinking(CommandWord)) {
            if (SearchAbort) return 1;
            continue;
        }
        if (is_ponder_hit(CommandWord)) {
            AllocatedTime = allocate_time(mv_ctrl, RootPly, time_left, TimeIncrement);
            PonderHit = 1;
            break;
        }
        if (is_unknown_word(CommandWord)) {
            reject_word(CommandWord);
            continue;
        }
        interrupt_search();
        return 1;
    }
    fill_input_buffer();
    return 0;
}

// Lets the search's poll read and serve the input.
void connect_input_poll() {
    PollInputHook = serve_waiting_input;
}
