// The evaluation report of the console and xboard "eval" commands: the
// static score of the current position, once as if white were the root
// side and once as if black were, each on freshly cleared tables.
#include "board/board.h"
#include "eval/eval.h"
#include "interface/interface.h"
#include "search/search.h"

// The widest window: no lazy exit can fire.
constexpr int ReportWindow = 32767;

static int fresh_evaluation(int root_side);

// Evaluates the position with root_side as the root side on cleared tables.
static int fresh_evaluation(int root_side) {
    RootSide = root_side;
    select_pawn_table();
    clear_search_tables();
    return evaluate(-ReportWindow, ReportWindow);
}

// The console "eval": the game-end check, then the report.
int cmd_eval(int) {
    check_game_end(1);
    print_evaluation(0);
    return 1;
}

// Prints the report; telluser 1 gives the one-line xboard "telluser" form.
void print_evaluation(int telluser) {
    const char *separator = telluser ? ";  " : "\n";
    print_and_log("\n%sstm: %s", telluser ? "telluser " : "",
                  SideToMove == White ? "White" : "Black");
    // The style mask follows the side to move, as at a search root; it
    // stays the same for both halves of the report.
    StyleMask = style_mask_for(SideToMove);
    int white_score = fresh_evaluation(White);
    print_and_log("%sscore (comp white): %6.2f", separator, white_score * 0.01);
    int black_score = fresh_evaluation(Black);
    print_and_log("%sscore (comp black): %6.2f\n\n", separator, black_score * 0.01);
}
