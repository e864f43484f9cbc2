// The game in play: the game-end check after every change of the position,
// which announces a finished game and stops the engine from moving, and
// playing a game move.
#include "interface/interface.h"

// Rebuilds the root list; with announce set, announces a finished game.
void check_game_end(int announce) {
    // 1. The root list and the root's check flag.
    build_root_list();
    // 2. A changed position counts as out of book until the book filter runs.
    InBook = 0;
    // 3. A finished game is announced, and the engine stops moving.
    if (!announce) return;
    const char *result = game_end_result();
    if (result == nullptr) return;
    print_and_log("%s", result);
    ForceMode = 1;
    SearchAbort = SearchGameOver;
}

// Plays a legal move of the side to move as a game move.
int play_move(MoveWord move, int flags) {
    if (!make_game_move(move, flags)) return 0;
    check_game_end(1);
    return 1;
}
