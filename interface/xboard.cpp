// The xboard protocol: feature negotiation, game control, clocks, position
// set-up and editing, take-backs, the game result, and the analyze loop.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "interface/interface.h"
#include "search/search.h"

// Centiseconds per minute of a "level" base time and per second of its
// increment.
constexpr int64_t CentisecondsPerMinute = 6000;
constexpr int64_t CentisecondsPerSecond = 100;
// An opponent reply counts as a book reply when it took less than this
// (centiseconds) and less than a tenth of its time per move; the clock is
// spread over this many moves when there is no move control.
constexpr int64_t OpponentBookReplyTime = 50;
constexpr int64_t BookReplyShare = 10;
constexpr int64_t MovesWithoutControl = 40;
// Host name recorded when "ics" names no host.
constexpr const char *LocalHostName = "localhost";

int32_t mv_ctrl = 0;
int32_t BaseTime = 0;
int32_t TimeIncrement = 0;
char EngineName[256] = "";
char OpponentName[256] = "";
char IcsHost[256] = "";
const char *const StyleNames[3] = {"Conservador", "Normal", "Agresivo"};

static int read_int_argument();
static int32_t clamp_centiseconds(int64_t value);
static int64_t saturate_int32(long long value);
static int32_t base_time_of(const char *word);
static int32_t increment_of(const char *word);
static void copy_rest_of_line(char *dest, int size);
static void take_back_half_move();
static void set_side_to_move(int side);
static void forget_search_records();
static int is_book_reply(int32_t clock, int ply);
static int edit_square(const char *word);
static void edit_read_board(int8_t *board);
static uint16_t edit_castle_rights(const int8_t *board);
static int edit_commit(const int8_t *board, uint16_t rights);
static int analyze_dispatch(int words);

// Reads the next word as a number (the runtime's integer conversion).
static int read_int_argument() {
    char word[InputBufferSize];
    next_token(word);
    return parse_int(word);
}

// Clock values from the interface: never negative (an unsigned budget of a
// negative clock would mean unlimited thinking), never past int range.
static int32_t clamp_centiseconds(int64_t value) {
    if (value < 0) return 0;
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

// A number read with the runtime's conversion, within the int range.
static int64_t saturate_int32(long long value) {
    return value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : value);
}

// Copies what is left of the current line after the one blank behind the
// command word (bounded) and consumes it.
static void copy_rest_of_line(char *dest, int size) {
    const char *text = LineCursor;
    if (*text == ' ') ++text;
    snprintf(dest, static_cast<size_t>(size), "%s", text);
    LineCursor += strlen(LineCursor);
}

// Takes back the last half-move of the game.
static void take_back_half_move() {
    undo_move();
}

// The search fields of the game record belong to the game that wrote them:
// a new game must not show them for moves no search chose.
static void forget_search_records() {
    for (HistoryEntry &entry : PlyHistory) {
        entry.Depth = 0;
        entry.Score = 0;
        entry.Seconds = 0;
    }
}

// "xboard": switches to the xboard table and announces the features.
int cmd_xboard(int) {
    ActiveCommandTable = &XboardCommands;
    print_and_log("feature done=0\n");
    egtb_init();
    int style = PlayStyle >= 0 && PlayStyle <= 2 ? PlayStyle : 0;
    snprintf(EngineName, sizeof EngineName, "Zorbel v1.59 (%s)", StyleNames[style]);
    print_and_log("\nfeature ping=1 setboard=1 time=1 draw=0 sigint=0 sigterm=0 reuse=1 "
                  "analyze=1 myname=\"%s\" variants=\"normal\" colors=1 ics=1 name=1 done=1\n",
                  EngineName);
    XboardMode = 1;
    EngineSide = Black;
    ForceMode = 0;
    PostThinking = 0;
    UciMode = 0;
    return 1;
}

// "ping N": answers "pong N".
int cmd_ping(int) {
    char word[InputBufferSize];
    next_token(word);
    print_and_log("pong %s\n", word);
    return 1;
}

// "new": the start position, fresh clocks, the engine plays black.
int cmd_new(int) {
    write_start_position();
    setup_position(1);
    forget_search_records();
    check_game_end(1);
    time_left = OpponentTime = BaseTime;
    EngineSide = Black;
    ForceMode = 0;
    return 1;
}

// Centiseconds of a base time written as minutes or minutes:seconds.
static int32_t base_time_of(const char *word) {
    char *rest;
    int64_t minutes = saturate_int32(strtoll(word, &rest, 10));
    int64_t seconds = 0;
    if (rest[0] == ':' && isdigit(static_cast<unsigned char>(rest[1])))
        seconds = saturate_int32(strtoll(rest + 1, nullptr, 10));
    return clamp_centiseconds(minutes * CentisecondsPerMinute + seconds * CentisecondsPerSecond);
}

// Centiseconds of an increment written as seconds with an optional decimal
// fraction (0.1 is 10); digits below a centisecond are dropped, and a
// negative increment is none. The digits are read one by one: a binary
// fraction would turn 0.29 into 28.
static int32_t increment_of(const char *word) {
    while (isspace(static_cast<unsigned char>(*word)))
        ++word;
    if (*word == '-') return 0;
    char *rest;
    int64_t centiseconds = saturate_int32(strtoll(word, &rest, 10)) * CentisecondsPerSecond;
    if (*rest == '.') {
        int64_t place = CentisecondsPerSecond / 10;
        for (const char *d = rest + 1; isdigit(static_cast<unsigned char>(*d)) && place > 0;
             ++d, place /= 10)
            centiseconds += (*d - '0') * place;
    }
    return clamp_centiseconds(centiseconds);
}

// "level MPS BASE INC": moves per control, base minutes or minutes:seconds,
// increment seconds (fractions allowed), as xboard sends them.
int cmd_level(int words) {
    char base[InputBufferSize] = "0", increment[InputBufferSize] = "0";
    int moves = words > 1 ? read_int_argument() : 0;
    if (words > 2) next_token(base);
    if (words > 3) next_token(increment);
    mv_ctrl = moves < 0 ? 0 : moves;
    BaseTime = base_time_of(base);
    time_left = OpponentTime = BaseTime;
    TimeIncrement = increment_of(increment);
    return 1;
}

// "hard" / "easy": pondering on / off.
int cmd_hard(int) {
    PonderOn = 1;
    return 1;
}

int cmd_easy(int) {
    PonderOn = 0;
    return 1;
}

// "post" / "nopost": thinking lines on / off.
int cmd_post(int) {
    PostThinking = 1;
    return 1;
}

int cmd_nopost(int) {
    PostThinking = 0;
    return 1;
}

// "force": the engine stops moving by itself.
int cmd_force(int) {
    ForceMode = 1;
    return 1;
}

// Gives the move to side (an en-passant capture belonged to the other side
// and is dropped); not while the side to move is in check, as the other
// side could then take its king. The game record starts afresh from here:
// its moves alternate sides, and take-backs and the game writer unmake them
// on that assumption, which a side change without a move would break.
static void set_side_to_move(int side) {
    if (SideToMove == side || king_in_check(SideToMove)) return;
    SideToMove = side;
    EnPassantSquare = NoSquare;
    setup_position(0);
    check_game_end(0);
}

// "white" / "black": that side to move, the engine plays the other.
int cmd_white(int) {
    set_side_to_move(White);
    EngineSide = Black;
    ForceMode = 0;
    return 1;
}

int cmd_black(int) {
    set_side_to_move(Black);
    EngineSide = White;
    ForceMode = 0;
    return 1;
}

// "time N": the engine's clock in centiseconds.
int cmd_time(int words) {
    if (words < 2) return 1;
    time_left = clamp_centiseconds(read_int_argument());
    return 1;
}

// Whether the opponent's reply at ply, after which its clock reads clock
// (OpponentTime still holds the reading before it), was fast enough for a
// book reply. The reply took what the clock lost plus the increment it
// gained; a clock that rose by more (a new control) never counts. At a fast
// control an engine without a book answers within half a second all game
// long, so the reply must also be fast for the control: under a tenth of
// the clock spread over the moves left to the control, plus the increment.
static int is_book_reply(int32_t clock, int ply) {
    int64_t used = static_cast<int64_t>(OpponentTime) - clock + TimeIncrement;
    if (used < 0 || used >= OpponentBookReplyTime) return 0;
    int64_t moves_left = mv_ctrl > 0 ? mv_ctrl - (ply / 2) % mv_ctrl : MovesWithoutControl;
    int64_t per_move = OpponentTime / moves_left + TimeIncrement;
    return used * BookReplyShare < per_move;
}

// "otim N": the opponent's clock; a run of replies fast for the time control
// from the opponent's first move on marks it as answering from its book.
int cmd_otim(int words) {
    if (words < 2) return 1;
    int32_t t = clamp_centiseconds(read_int_argument());
    int p = LastMovePly;
    if (p % 2 == EngineSide && (p < 2 || (is_book_reply(t, p) && OpponentBookPly == p - 2))) {
        OpponentBookPly = p;
        print_and_log("Opponent is in book... ply: %d\n", p);
    }
    OpponentTime = t;
    return 1;
}

// "go": the engine plays the side to move.
int cmd_go(int) {
    EngineSide = SideToMove;
    ForceMode = 0;
    check_game_end(1);
    return 1;
}

// "remove": takes back the last two half-moves.
int cmd_remove(int) {
    if (Ply > 1) {
        take_back_half_move();
        take_back_half_move();
        check_game_end(1);
    }
    return 1;
}

// "result RESULT {comment}": learns from a lost game and records the game.
int cmd_result(int words) {
    char result[InputBufferSize] = "*";
    GameLength = Ply;
    if (words > 1) next_token(result);
    int status = 1;
    // The game is written first: a GUI may kill an engine that is slow to
    // quit, and a lesson slowed by a busy disk must not cost the record.
    // Writing replays the game, which clears the book marks of its record,
    // so the lesson is taken from the game as it was played, which is then
    // put back once more.
    static SavedGame played;
    save_game(&played);
    write_pgn_game(result);
    if (BookLearn) {
        restore_game(&played);
        if (book_learn_from_game(result, EngineSide) < 0) status = -1;
        restore_game(&played);
        check_game_end(0);
    }
    book_release_play_handle();
    cmd_ignore(words);
    return status;
}

// The square named by the second and third characters of an edit word, or
// NoSquare when they name none.
static int edit_square(const char *word) {
    if (word[1] < 'a' || word[1] > 'h' || word[2] < '1' || word[2] > '8') return NoSquare;
    return square_at('8' - word[2], word[1] - 'a');
}

// Reads edit words up to the one beginning with "." into a copy of the board.
static void edit_read_board(int8_t *board) {
    static constexpr char PieceChars[] = "PNBRQK";
    char word[InputBufferSize];
    int colour = White;
    for (;;) {
        next_token(word);
        if (word[0] == '.') return;
        if (word[0] == '#') {
            memset(board, 0, 64);
        } else if (word[0] == 'c') {
            colour ^= 1;
        } else if (word[0] == 'x') {
            int s = edit_square(word);
            if (s != NoSquare) board[s] = Empty;
        } else if (word[0] != '\0' && strchr(PieceChars, word[0]) != nullptr) {
            int s = edit_square(word);
            int code = static_cast<int>(strchr(PieceChars, word[0]) - PieceChars) + 1;
            if (s != NoSquare) board[s] = static_cast<int8_t>(colour == White ? code : code + 6);
        }
    }
}

// Castling rights implied by kings and rooks on their home squares.
static uint16_t edit_castle_rights(const int8_t *board) {
    uint16_t rights = 0;
    if (board[SquareE1] == WKing) {
        if (board[SquareH1] == WRook) rights |= WhiteShortRight;
        if (board[SquareA1] == WRook) rights |= WhiteLongRight;
    }
    if (board[SquareE8] == BKing) {
        if (board[SquareH8] == BRook) rights |= BlackShortRight;
        if (board[SquareA8] == BRook) rights |= BlackLongRight;
    }
    return rights;
}

// Sets the edited board up through the FEN reader, so that it passes the
// checks every set-up position passes; 0 leaves the old position as it was.
static int edit_commit(const int8_t *board, uint16_t rights) {
    char fen[FenBufferSize];
    format_fen_fields(board, SideToMove, rights, NoSquare, fen);
    return parse_fen_epd(fen, nullptr);
}

// "edit": xboard's piece-by-piece position editor, up to ".".
int cmd_edit(int) {
    int8_t board[64];
    memcpy(board, Board, sizeof board);
    edit_read_board(board);
    if (!edit_commit(board, edit_castle_rights(board))) {
        print_and_log("Error al inicializar posici\xF3n.\n");
        return 1;
    }
    setup_position(1);
    forget_search_records();
    check_game_end(1);
    if (!verify_position(SideToMove)) print_and_log("Error al inicializar posici\xF3n.\n");
    return 1;
}

// "name TEXT": the opponent's name.
int cmd_name(int) {
    copy_rest_of_line(OpponentName, sizeof OpponentName);
    return 1;
}

// "ics HOST": the server played on ("-" for none) and ICS mode.
int cmd_ics(int) {
    char host[256];
    copy_rest_of_line(host, sizeof host);
    if (strcmp(host, "-") == 0) {
        snprintf(IcsHost, sizeof IcsHost, "%s", LocalHostName);
    } else {
        snprintf(IcsHost, sizeof IcsHost, "%s", host);
        IcsMode = 1;
    }
    return 1;
}

// "perft N" in xboard mode: the perft report as telluser lines.
int cmd_xboard_perft(int words) {
    if (words < 2) return 1;
    run_perft(read_int_argument(), 1);
    return 1;
}

// "eval" in xboard mode: the evaluation report on one telluser line.
int cmd_xboard_eval(int) {
    check_game_end(1);
    print_evaluation(1);
    return 1;
}

// Runs the command or move just read into CommandWord inside the analyze
// loop; 0 when the word was "exit".
static int analyze_dispatch(int words) {
    CommandHandler handler = find_command(ActiveCommandTable, CommandWord);
    if (handler != nullptr) {
        handler(words);
        // Handlers such as setboard leave the root list to the next user.
        check_game_end(0);
        return 1;
    }
    if (strcmp(CommandWord, "exit") == 0) return 0;
    // "." asks for a progress report, which only a running search gives.
    if (strcmp(CommandWord, ".") == 0 || CommandWord[0] == '\0') return 1;
    char text[InputBufferSize];
    snprintf(text, sizeof text, "%s", CommandWord);
    MoveWord move;
    if (Ply < MaxGamePly && parse_move_text(text, &move)) {
        do_move(move);
        BookProbesLeft = UseBook;
        clear_search_tables();
        check_game_end(0);
        GameMaterialDiff = MaterialB - MaterialN;
    } else {
        reject_word(CommandWord);
    }
    return 1;
}

// "analyze": searches the current position without a time limit, between
// commands and moves of either side, until "exit".
int cmd_analyze(int) {
    int32_t saved_budget = BookProbesLeft;
    time_left = 0;
    BookProbesLeft = UseBook;
    clear_search_tables();
    check_game_end(0);
    AnalyzeMode = 1;
    for (;;) {
        if (MoveListEnd[0] != MoveStack) {
            MoveWord best = 0;
            search_root(&best, 1, NoTimeLimit, nullptr);
        } else {
            print_and_log("No legal moves available\n");
        }
        next_token(CommandWord);
        if (!analyze_dispatch(line_word_count())) break;
    }
    AnalyzeMode = 0;
    BookProbesLeft = saved_budget;
    return 0;
}
