// Console commands that exercise the search: "quies" (one quiescence search
// and its variation), "debugpv" (checks a line of moves) and "dprune" (the
// static null-move test on its own).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/book.h"
#include "eval/eval.h"
#include "interface/interface.h"
#include "search/search.h"

// The lazy-evaluation margins never fall below this when halved.
constexpr int MinLazyMargin = 100;
// debugpv plays no move past this ply, leaving the rest of the game record
// to the searches.
constexpr int DebugPvPlyLimit = MaxGamePly;

static void halve_lazy_margins();
static void print_pv_move(const PvEntry &entry);
static int read_bound_argument();

// The lazy-evaluation margins are halved (floor 100), as at a search start.
static void halve_lazy_margins() {
    MaxPosB = MaxPosB >> 1 < MinLazyMargin ? MinLazyMargin : MaxPosB >> 1;
    MaxPosN = MaxPosN >> 1 < MinLazyMargin ? MinLazyMargin : MaxPosN >> 1;
}

// Reads the next word as a search bound, held within +-Infinity: the search
// adds margins to its bounds and negates them, which a bound near the int
// limits would overflow.
static int read_bound_argument() {
    char word[InputBufferSize];
    next_token(word);
    long value = std::strtol(word, nullptr, 10);
    return value < -Infinity ? -Infinity : (value > Infinity ? Infinity : static_cast<int>(value));
}

// Prints one variation move in the current move form.
static void print_pv_move(const PvEntry &entry) {
    if (CoordMode)
        print_move_coord(entry.Move);
    else
        print_move_short(entry.Move, entry.Piece, print_and_log);
}

// "egtbload": registers the tablebases of the configured directories.
int cmd_egtbload(int) {
    return egtb_init();
}

// "quies ALPHA BETA": one quiescence search of the current position.
int cmd_quies(int words) {
    // 1.
    if (words != 3) {
        print_and_log("Need a search window\n");
        return 0;
    }
    // 2.-4. No more book in this game; fresh tables; as at a search start.
    BookProbesLeft = 0;
    clear_search_tables(ClearEmptyAndMarkOld);
    check_game_end(0);
    halve_lazy_margins();
    PvLength[0] = 0;
    select_pawn_table();
    InCheck[1] = king_in_check(SideToMove);
    // 5.-6.
    int alpha = read_bound_argument();
    int beta = read_bound_argument();
    int result = quiesce(alpha, beta, OnePly, 1);
    // 7. The variation of ply 1 starts in its column 1.
    print_and_log("Resultado Quiesce(%d,%d) = %d\nPV: ", alpha, beta, result);
    for (int j = 1; j < PvLength[1]; j++)
        print_pv_move(Pv[1][j]);
    print_and_log("\n");
    return 1;
}

// "debugpv MOVES...": plays the moves in turn and takes them all back; the
// first word that is no legal move is reported and ends the reading.
int cmd_debugpv(int words) {
    char word[InputBufferSize];
    char text[InputBufferSize];
    int made = 0;
    for (int i = 1; i < words; i++) {
        next_token(word);
        std::memcpy(text, word, sizeof(text)); // the parser edits its text
        MoveWord move;
        if (Ply >= DebugPvPlyLimit) {
            // The game record must keep room for the searches above it.
            print_and_log("Invalid PV! Move %s past the %d plies of the game record.\n", word,
                          DebugPvPlyLimit);
            break;
        }
        if (!parse_move_text(text, &move)) {
            print_and_log("Invalid PV! Move %s not recongnized as legal.\n", word);
            break;
        }
        do_move(move);
        made++;
    }
    for (; made > 0; made--) {
        undo_move();
    }
    return 1;
}

// "dprune BETA": the static null-move test against BETA, silently; only
// "beta: %d" is printed, on standard output.
int cmd_dprune(int words) {
    (void)words;
    int beta = read_bound_argument();
    RootSide = White;
    select_pawn_table();
    clear_search_tables(ClearEmptyAndMarkOld);
    std::printf("beta: %d\n", beta);
    std::fflush(stdout);
    // The root list is given up; the next change of position rebuilds it.
    MoveListEnd[0] = MoveStack;
    int score = evaluate(beta - 1, Infinity);
    if (score >= beta) {
        begin_opponent_view();
        MoveListEntry *end = generate_captures(MoveStack);
        int holds = 1;
        for (MoveListEntry *e = MoveStack; e < end; e++)
            if (score - static_exchange(e->Move) < beta) holds = 0;
        (void)holds;
        end_opponent_view();
    }
    return 1;
}
