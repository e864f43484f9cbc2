// The think and ponder steps of the main loop: the engine thinks on its own
// turn and plays its move, and thinks on the opponent's time about the move
// it expects.
#include "interface/interface.h"
#include "search/search.h"

// Nodes between polls while pondering.
constexpr int32_t PonderPollInterval = 50000;

int32_t LastMoveFromBook = 0;

static MoveWord predicted_move();
static void play_engine_move(MoveWord move);
static void keep_predicted_move();

// Prints the engine's move and plays it with the search's book flag.
static void play_engine_move(MoveWord move) {
    print_and_log("move ");
    print_move_coord(move);
    print_and_log("\n");
    play_move(move, LastMoveFromBook);
}

// Think step: on the engine's turn with force mode off, allocates time,
// searches and plays, resigns, or leaves an interrupting line to the read
// step. Returns 1 when the ponder step comes next.
int think_step(MoveWord *best) {
    if (ForceMode) return 0;
    if (SideToMove != EngineSide) return 1;
    // A full game record takes no move: say so once and wait, rather than
    // announce moves that are never played.
    if (game_record_full()) {
        ForceMode = 1;
        return 0;
    }
    uint32_t budget = allocate_time(mv_ctrl, Ply, time_left, TimeIncrement);
    search_root(best, 0, budget, &LastMoveFromBook);
    if (SearchAbort == SearchInterrupted) return 0;
    if (SearchAbort == SearchResigned) {
        print_and_log("resign\n");
        ForceMode = 1;
        return 0;
    }
    if (!root_list_has_move(*best)) return 0;
    play_engine_move(*best);
    return 1;
}

// The move stored for the current position in the transposition table, when
// it is legal here; 0 when there is none.
static MoveWord predicted_move() {
    MoveWord move;
    int score, depth, bound, threat;
    if (!tt_probe(&move, &score, &depth, &bound, &threat) || move == 0) return 0;
    move &= 0xffffff;
    return root_list_has_move(move) ? move : 0;
}

// After a ponder hit: the predicted move stays as the opponent's move, with
// the bookkeeping of a played move and the announcement of a game it ended.
static void keep_predicted_move() {
    LastMovePly = Ply;
    check_game_end(1);
    GameMaterialDiff = MaterialB - MaterialN;
}

// Ponder step: on the opponent's turn with pondering allowed, makes the
// predicted move and thinks on it until the opponent's move arrives.
void ponder_step(MoveWord *best) {
    if (!PonderOn || Ply == 0 || LastMoveFromBook || ForceMode || SideToMove == EngineSide) return;
    // The predicted move and the reply must both fit the game record.
    if (Ply + 2 > MaxGamePly) return;
    CONTROL_IN = PonderPollInterval;
    MoveWord move = predicted_move();
    if (move == 0) return;
    PonderHit = 0;
    set_ponder_move(move);
    say("Pondering: ");
    if (CoordMode)
        print_move_coord(move);
    else
        print_move_short(move, PonderMovePiece, say);
    say("\n");
    do_move(move);
    check_game_end(0);
    if (MoveListEnd[0] != MoveStack) search_root(best, 1, NoTimeLimit, &LastMoveFromBook);
    // A predicted move counts as a hit only in a search this step started.
    PonderMove = 0;
    if (!PonderHit) {
        undo_move();
        check_game_end(1);
        return;
    }
    // The hit made the predicted move the opponent's real move and started
    // the engine's clock: the move found is played whatever ended the timed
    // search. A line that interrupted it is read afterwards.
    keep_predicted_move();
    if (ForceMode || !root_list_has_move(*best)) return;
    play_engine_move(*best);
}
