// The UCI protocol: identification and options, isready, setoption,
// position (keeping the search tables for a continuation of the same game),
// go with its parameters and the bestmove line, stop.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "book/book.h"
#include "interface/interface.h"
#include "search/search.h"

// Option ranges as the "option" lines announce them.
constexpr int HashMinMb = 1, HashMaxMb = 128;
constexpr int EgtbCacheMinMb = 1, EgtbCacheMaxMb = 32;
constexpr int MultiPvMin = 1, MultiPvMax = 50;
// Transposition entries per megabyte (16-byte entries).
constexpr uint32_t EntriesPerMegabyte = 65536;
// Fixed-depth searches stay well inside the per-ply arrays.
constexpr int MaxGoDepth = 100;
// Depth limit of "go" without "depth" (35 plies).
constexpr int DefaultSearchDepth = 2240;
// Moves to the time control that "movestogo" may name.
constexpr int MaxMovesToGo = 1000;
// The book budget that "uci" and OwnBook restore.
constexpr int UciBookProbes = 3;
// Words of one "setoption", "position" or "go" line we look at.
constexpr int MaxLineWords = InputBufferSize / 2;

// One UCI command line split into words (pointers into Text).
struct LineWords {
    char Text[InputBufferSize];
    char *Word[MaxLineWords];
    int Count;
};

// What "go" asked for; MoveTime is set when "movetime" gave the budget.
struct GoRequest {
    int Ponder;
    int Infinite;
    uint32_t Budget;
    int SearchMoves;
    int MoveTime;
};

// One UCI option: the first word of its name in lower case (as setoption
// matches it), its exact "option" line as "uci" prints it (the Book file's
// line ends with the book's name), and what setoption does with its value
// text and the value's first word (nothing when null).
using OptionHandler = void (*)(const char *value, const char *first_value);
struct UciOption {
    const char *Name;
    const char *Line;
    int ShowsBookFile;
    OptionHandler Set;
};

// One parameter word of "go": reads its arguments from word i on (the word
// after it) and returns the index of the next parameter word.
using GoHandler = int (*)(LineWords *line, int i, GoRequest *go);
struct GoParameter {
    const char *Word;
    GoHandler Read;
};

static void set_text(std::string &dest, const char *value);
template <size_t N> static void set_text(char (&dest)[N], const char *value);
static const char *text_of(const std::string &text);
static void split_rest_of_line(LineWords *line);
static int clamp_int(long value, int low, int high);
static int centiseconds_of(const char *ms);
static void lower_case(char *text);
static void set_hash_option(const char *value, const char *first_value);
static void set_clear_option(const char *value, const char *first_value);
static void set_multipv_option(const char *value, const char *first_value);
static void set_book_option(const char *value, const char *first_value);
static void set_egtb_cache_option(const char *value, const char *first_value);
static void set_egtb_path_option(const char *value, const char *first_value);
static void set_style_option(const char *value, const char *first_value);
static void set_own_book_option(const char *value, const char *first_value);
static void set_option(char *name, const char *value, const char *first_value);
static int position_is_continuation(const MoveWord *previous, int p0);
static void play_move_list(LineWords *line, int first);
static int read_search_moves(LineWords *line, int i);
static const char *go_argument(const LineWords *line, int i);
static int go_clock(LineWords *line, int i, int white);
static int go_searchmoves(LineWords *line, int i, GoRequest *go);
static int go_ponder(LineWords *line, int i, GoRequest *go);
static int go_infinite(LineWords *line, int i, GoRequest *go);
static int go_wtime(LineWords *line, int i, GoRequest *go);
static int go_btime(LineWords *line, int i, GoRequest *go);
static int go_winc(LineWords *line, int i, GoRequest *go);
static int go_binc(LineWords *line, int i, GoRequest *go);
static int go_movestogo(LineWords *line, int i, GoRequest *go);
static int go_depth(LineWords *line, int i, GoRequest *go);
static int go_movetime(LineWords *line, int i, GoRequest *go);
static int go_nodes(LineWords *line, int i, GoRequest *go);
static void read_go_request(LineWords *line, GoRequest *go);
static void wait_for_stop(const GoRequest *go);
static MoveWord legal_best_move(MoveWord best);
static void print_best_move(MoveWord best);

// The options in the order "uci" lists them.
static const UciOption UciOptions[] = {
    {"hash", "option name Hash type spin default 8 min 1 max 128", 0, set_hash_option},
    {"nalimovpath", "option name NalimovPath type string default <empty>", 0, set_egtb_path_option},
    {"nalimovcache", "option name NalimovCache type spin default 1 min 1 max 32", 0,
     set_egtb_cache_option},
    {"ponder", "option name Ponder type check default false", 0, nullptr},
    {"ownbook", "option name OwnBook type check default true", 0, set_own_book_option},
    {"clear", "option name Clear Hash type button", 0, set_clear_option},
    {"multipv", "option name MultiPV type spin min 1 max 50 default 1", 0, set_multipv_option},
    {"book", "option name Book file type string default ", 1, set_book_option},
    {"gamestyle",
     "option name GameStyle type combo default Solid var Solid var Normal var Agressive", 0,
     set_style_option},
};

// The parameters of "go"; other words are skipped.
static const GoParameter GoParameters[] = {
    {"searchmoves", go_searchmoves},
    {"ponder", go_ponder},
    {"infinite", go_infinite},
    {"wtime", go_wtime},
    {"btime", go_btime},
    {"winc", go_winc},
    {"binc", go_binc},
    {"movestogo", go_movestogo},
    {"depth", go_depth},
    {"movetime", go_movetime},
    {"nodes", go_nodes},
};

// Text settings are held as strings or as bounded character arrays.
static void set_text(std::string &dest, const char *value) {
    dest = value;
}
template <size_t N> static void set_text(char (&dest)[N], const char *value) {
    snprintf(dest, N, "%s", value);
}
static const char *text_of(const std::string &text) {
    return text.c_str();
}

// Takes the rest of the current line and splits it at blanks; the line is
// consumed.
static void split_rest_of_line(LineWords *line) {
    snprintf(line->Text, sizeof line->Text, "%s", LineCursor);
    LineCursor += strlen(LineCursor);
    line->Count = 0;
    char *p = line->Text;
    while (*p != '\0' && line->Count < MaxLineWords) {
        while (*p == ' ')
            *p++ = '\0';
        if (*p == '\0') break;
        line->Word[line->Count++] = p;
        while (*p != '\0' && *p != ' ')
            ++p;
    }
}

static int clamp_int(long value, int low, int high) {
    return value < low ? low : (value > high ? high : static_cast<int>(value));
}

// A millisecond value from the interface as centiseconds, never negative.
static int centiseconds_of(const char *ms) {
    long value = strtol(ms, nullptr, 10) / 10;
    return clamp_int(value, 0, INT_MAX);
}

// "uci": UCI defaults, identification and the option list.
int cmd_uci(int) {
    ResignMargin = -32767;
    PlayStyle = 0;
    UciMode = 1;
    CoordMode = 1;
    ActiveCommandTable = &UciCommands;
    UseBook = BookProbesLeft = UciBookProbes;
    print_and_log("\nid name Zorbel v1.59\n");
    print_and_log("id author Varnholt\n");
    for (const UciOption &option : UciOptions) {
        print_and_log("%s", option.Line);
        if (option.ShowsBookFile) print_and_log("%s", text_of(BookFile));
        print_and_log("\n");
    }
    print_and_log("uciok\n");
    return 1;
}

// "isready": the engine is ready as soon as it reads the word.
int uci_isready(int) {
    print_and_log("readyok\n");
    return 1;
}

// "stop": ends a running search (the poll serves it during a search).
int uci_stop(int) {
    SearchAbort = SearchStopped;
    return 1;
}

// The Hash option: megabytes, rounded down to a power of two.
static void set_hash_option(const char *, const char *first_value) {
    uint32_t mb =
        static_cast<uint32_t>(clamp_int(strtol(first_value, nullptr, 10), HashMinMb, HashMaxMb));
    while (mb & (mb - 1))
        mb &= mb - 1;
    log_printf("Hash size set to %u MB\n", mb);
    HashSize = mb * EntriesPerMegabyte;
    free_trans_table();
    if (!alloc_trans_table()) exit(1);
}

// Lower-cases text in place.
static void lower_case(char *text) {
    for (char *c = text; *c; ++c)
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
}

// "Clear Hash": a new game's tables and book budget.
static void set_clear_option(const char *, const char *) {
    log_printf("Clearing hash tables...\n");
    BookProbesLeft = UseBook;
    clear_search_tables();
}

static void set_multipv_option(const char *, const char *first_value) {
    MultiPvLines = clamp_int(strtol(first_value, nullptr, 10), MultiPvMin, MultiPvMax);
    log_printf("Setting multipv %d\n", MultiPvLines);
}

// "Book file": the book is opened anew under the new name when next probed.
static void set_book_option(const char *value, const char *) {
    set_text(BookFile, value);
    if (BookHandle != nullptr) {
        book_close(BookHandle);
        BookHandle = nullptr;
    }
    log_printf("Setting own book... %s\n", value);
}

// "NalimovCache": megabytes; a failed resize keeps the old size.
static void set_egtb_cache_option(const char *, const char *first_value) {
    int mb = clamp_int(strtol(first_value, nullptr, 10), EgtbCacheMinMb, EgtbCacheMaxMb);
    if (egtb_resize_cache(static_cast<int64_t>(mb) << 20))
        EgtbCacheSize = static_cast<int64_t>(mb) << 20;
}

static void set_egtb_path_option(const char *value, const char *) {
    set_text(EgtbPath, value);
    egtb_init();
    log_printf("EGTBs initialized\n");
}

// "GameStyle": Solid, Normal or Agressive in any case; other words change
// nothing.
static void set_style_option(const char *, const char *first_value) {
    static constexpr const char *Styles[] = {"solid", "normal", "agressive"};
    char lower[16];
    snprintf(lower, sizeof lower, "%.15s", first_value);
    lower_case(lower);
    for (int style = 0; style < 3; ++style)
        if (strcmp(lower, Styles[style]) == 0) PlayStyle = style;
}

static void set_own_book_option(const char *, const char *first_value) {
    UseBook = BookProbesLeft = strcmp(first_value, "true") == 0 ? UciBookProbes : 0;
    log_printf("Using own book\n");
}

// Applies one option by the first word of its name (any case); value is
// the whole value text, first_value its first word. Unknown names and
// options without a handler (Ponder) change nothing.
static void set_option(char *name, const char *value, const char *first_value) {
    lower_case(name);
    for (const UciOption &option : UciOptions) {
        if (strcmp(name, option.Name) != 0) continue;
        if (option.Set) option.Set(value, first_value);
        return;
    }
}

// "setoption name NAME [value VALUE]": the nine options; the confirmations
// go to the log only. String values keep their blanks.
int uci_setoption(int) {
    char rest[InputBufferSize];
    snprintf(rest, sizeof rest, "%s", LineCursor);
    LineCursor += strlen(LineCursor);
    // 1. The option's first word follows the first word ("name").
    char *p = rest;
    while (*p == ' ')
        ++p;
    while (*p && *p != ' ')
        ++p;
    while (*p == ' ')
        ++p;
    char name[InputBufferSize];
    int n = 0;
    while (*p && *p != ' ')
        name[n++] = *p++;
    name[n] = '\0';
    // 2. The value is whatever follows the word "value".
    const char *value = "";
    char *marker = strstr(p, " value ");
    if (marker != nullptr) {
        value = marker + 7;
        while (*value == ' ')
            ++value;
    }
    char value_text[InputBufferSize];
    snprintf(value_text, sizeof value_text, "%s", value);
    for (int i = static_cast<int>(strlen(value_text)) - 1; i >= 0 && value_text[i] == ' '; --i)
        value_text[i] = '\0';
    char first_value[InputBufferSize];
    snprintf(first_value, sizeof first_value, "%s", value_text);
    char *blank = strchr(first_value, ' ');
    if (blank != nullptr) *blank = '\0';
    set_option(name, value_text, first_value);
    return 1;
}

// 1 when the position just set up continues the previous game record.
static int position_is_continuation(const MoveWord *previous, int p0) {
    if (Ply == 0 || Ply - p0 > 2 || p0 - Ply > 2) return 0;
    for (int p = 0; p + 1 < p0 && p < Ply; ++p)
        if (PlyHistory[p].Move != previous[p]) return 0;
    return 1;
}

// Plays the move words from index first on; words that are no legal move
// are skipped, and the list stops at the game-record limit.
static void play_move_list(LineWords *line, int first) {
    for (int i = first; i < line->Count; ++i) {
        if (Ply >= MaxGamePly) {
            print_and_log("info string move list cut at ply %d: the game record is full\n", Ply);
            return;
        }
        char text[InputBufferSize];
        snprintf(text, sizeof text, "%s", line->Word[i]);
        MoveWord move;
        if (parse_move_text(text, &move)) {
            do_move(move);
        }
    }
}

// "position startpos|fen FEN [moves M...]".
int uci_position(int) {
    static MoveWord previous[MaxGamePly];
    static LineWords line;
    int p0 = Ply < MaxGamePly ? Ply : MaxGamePly;
    for (int p = 0; p < p0; ++p)
        previous[p] = PlyHistory[p].Move;
    split_rest_of_line(&line);
    // 1. The start.
    int i = 0;
    if (line.Count > 0 && strcmp(line.Word[0], "startpos") == 0) {
        write_start_position();
        setup_position(0);
        time_left = OpponentTime = BaseTime;
        EngineSide = Black;
        i = 1;
    } else if (line.Count > 0 && strcmp(line.Word[0], "fen") == 0) {
        char fen[InputBufferSize] = "";
        size_t used = 0;
        for (i = 1; i < line.Count && strcmp(line.Word[i], "moves") != 0; ++i)
            used += static_cast<size_t>(
                snprintf(fen + used, sizeof fen - used, "%s%s", used ? " " : "", line.Word[i]));
        if (!parse_fen_epd(fen, nullptr)) print_and_log("Not a FEN position\n");
        time_left = OpponentTime = BaseTime;
        ForceMode = 1;
    }
    // 2. The moves.
    if (i < line.Count && strcmp(line.Word[i], "moves") == 0) play_move_list(&line, i + 1);
    // 3. A new game clears what the search learned.
    if (!position_is_continuation(previous, p0)) {
        BookProbesLeft = UseBook;
        clear_search_tables();
    }
    check_game_end(1);
    return 1;
}

// Replaces the root list by the legal moves listed from word i on (each
// once); returns the index of the first word that is no move.
static int read_search_moves(LineWords *line, int i) {
    static MoveWord listed[MaxMovesPerPosition];
    int count = 0;
    for (; i < line->Count; ++i) {
        char text[InputBufferSize];
        snprintf(text, sizeof text, "%s", line->Word[i]);
        MoveWord move;
        if (!parse_move_text(text, &move)) break;
        int seen = 0;
        for (int k = 0; k < count; ++k)
            seen |= listed[k] == move;
        if (!seen && count < MaxMovesPerPosition) listed[count++] = move;
    }
    for (int k = 0; k < count; ++k) {
        MoveStack[k].Move = listed[k];
        MoveStack[k].Value = 0;
    }
    MoveListEnd[0] = MoveStack + count;
    return i;
}

// The word after a parameter, "0" when the line ends.
static const char *go_argument(const LineWords *line, int i) {
    return i < line->Count ? line->Word[i] : "0";
}

// "searchmoves M...": the root list becomes the listed legal moves.
static int go_searchmoves(LineWords *line, int i, GoRequest *go) {
    go->SearchMoves = 1;
    return read_search_moves(line, i);
}

static int go_ponder(LineWords *, int i, GoRequest *go) {
    go->Ponder = 1;
    go->Budget = NoTimeLimit;
    go->MoveTime = 0;
    return i;
}

static int go_infinite(LineWords *, int i, GoRequest *go) {
    go->Infinite = 1;
    MaxSearchDepth = DefaultSearchDepth;
    go->Budget = NoTimeLimit;
    go->MoveTime = 0;
    return i;
}

// A clock of white (white 1) or black, the engine's or the opponent's as
// the side to move says; a clock at or below zero is still a running clock.
static int go_clock(LineWords *line, int i, int white) {
    int own = white == (SideToMove == White);
    int cs = centiseconds_of(go_argument(line, i));
    (own ? time_left : OpponentTime) = cs > 0 ? cs : 1;
    return i + 1;
}

static int go_wtime(LineWords *line, int i, GoRequest *) {
    return go_clock(line, i, 1);
}

static int go_btime(LineWords *line, int i, GoRequest *) {
    return go_clock(line, i, 0);
}

// Only the increment of the side to move counts.
static int go_winc(LineWords *line, int i, GoRequest *) {
    if (SideToMove == White) TimeIncrement = centiseconds_of(go_argument(line, i));
    return i + 1;
}

static int go_binc(LineWords *line, int i, GoRequest *) {
    if (SideToMove == Black) TimeIncrement = centiseconds_of(go_argument(line, i));
    return i + 1;
}

static int go_movestogo(LineWords *line, int i, GoRequest *) {
    mv_ctrl = clamp_int(strtol(go_argument(line, i), nullptr, 10), 1, MaxMovesToGo) + Ply / 2;
    log_printf("ctrl: %d\n", mv_ctrl);
    return i + 1;
}

static int go_depth(LineWords *line, int i, GoRequest *go) {
    MaxSearchDepth = clamp_int(strtol(go_argument(line, i), nullptr, 10), 1, MaxGoDepth) * 64;
    go->Budget = NoTimeLimit;
    go->MoveTime = 0;
    return i + 1;
}

static int go_movetime(LineWords *line, int i, GoRequest *go) {
    int cs = centiseconds_of(go_argument(line, i));
    go->Budget = static_cast<uint32_t>(cs > 0 ? cs : 1);
    go->MoveTime = 1;
    return i + 1;
}

// "nodes N" is accepted and not obeyed.
static int go_nodes(LineWords *, int i, GoRequest *) {
    return i + 1;
}

// Reads the parameters of "go" into the clocks, limits and the request.
static void read_go_request(LineWords *line, GoRequest *go) {
    for (int i = 0; i < line->Count;) {
        const char *word = line->Word[i++];
        for (const GoParameter &parameter : GoParameters) {
            if (strcmp(word, parameter.Word) == 0) {
                i = parameter.Read(line, i, go);
                break;
            }
        }
    }
}

// Under "go infinite" and "go ponder" the result waits for "stop" (or
// "ponderhit"); "isready" is answered meanwhile. Any other command ends the
// wait and is left for the main loop.
static void wait_for_stop(const GoRequest *go) {
    if (!go->Infinite && !go->Ponder) return;
    if (SearchAbort == SearchStopped || (go->Ponder && PonderHit) ||
        SearchAbort >= SearchInterrupted)
        return;
    for (;;) {
        next_token(CommandWord);
        if (strcmp(CommandWord, "stop") == 0 ||
            (go->Ponder && strcmp(CommandWord, "ponderhit") == 0))
            break;
        if (strcmp(CommandWord, "isready") == 0) {
            print_and_log("readyok\n");
            continue;
        }
        if (CommandWord[0] == '\0') continue;
        LineCursor = InputLine;
        return;
    }
    LineCursor += strlen(LineCursor);
}

// The move to report: the search's move when it is legal here, else the
// first legal move, else 0 (no move at all).
static MoveWord legal_best_move(MoveWord best) {
    check_game_end(0);
    MoveWord first = MoveListEnd[0] != MoveStack ? MoveStack[0].Move : 0;
    for (MoveListEntry *e = MoveStack; e < MoveListEnd[0]; ++e)
        if (e->Move == best) return best;
    return first;
}

// "bestmove M [ponder R]"; "bestmove 0000" when there is no legal move.
static void print_best_move(MoveWord best) {
    print_and_log("bestmove ");
    if (best == 0) {
        print_and_log("0000 \n");
        return;
    }
    print_move_coord(best);
    if (PvLength[0] > 1 && Pv[0][0].Move == best && Pv[0][1].Move != 0) {
        print_and_log("ponder ");
        print_move_coord(Pv[0][1].Move);
    }
    print_and_log("\n");
}

// "go ...": searches the current position and prints "bestmove". The move
// is not made on the board.
int uci_go(int) {
    static LineWords line;
    GoRequest go = {0, 0, 0, 0, 0};
    // The limits of one "go" do not carry over to the next.
    MaxSearchDepth = DefaultSearchDepth;
    mv_ctrl = 0;
    TimeIncrement = 0;
    // A hit belongs to the ponder search it ended, not to the next one.
    PonderHit = 0;
    split_rest_of_line(&line);
    read_go_request(&line, &go);
    if (go.Budget == 0) go.Budget = allocate_time(mv_ctrl, Ply, time_left, TimeIncrement);
    if (!go.SearchMoves) check_game_end(1);
    MoveWord best = 0;
    PvLength[0] = 0;
    // "movetime" is the time to search: the clock's extensions do not apply.
    FixedBudget = go.MoveTime;
    if (MoveListEnd[0] != MoveStack) {
        if (MultiPvLines <= 1)
            search_root(&best, go.Ponder, go.Budget, nullptr);
        else
            search_root_multipv(&best, go.Ponder, go.Budget, MultiPvLines);
    }
    FixedBudget = 0;
    wait_for_stop(&go);
    print_best_move(legal_best_move(best));
    return 1;
}
