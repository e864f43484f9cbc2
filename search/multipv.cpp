// The UCI root search with several principal variations: it keeps the best
// root moves, each with its own variation searched to the same depth, and
// reports them all with "info multipv" after every change.
#include <cinttypes>

#include "book/book.h"
#include "platform/platform.h"
#include "search/search.h"

// Lines kept at most (the UCI option offers 1 to 50).
constexpr int MaxMultiPvLines = 64;
// Moves a line's variation holds.
constexpr int LineCapacity = MaxPly + 1;

// One reported line: its variation (root move first), root score, the
// iteration depth (1/64 ply) that stored it, and the elapsed time and node
// count at that moment. Score -Infinity and Depth -1 mark a line never filled.
struct MultiPvLine {
    PvEntry *Moves;
    int32_t Length;
    int32_t Score;
    int32_t Depth;
    int32_t Time;
    uint64_t Nodes;
};

static PvEntry LineBuffers[MaxMultiPvLines][LineCapacity];
static MultiPvLine Lines[MaxMultiPvLines];
static int LineCount = 0;

static void create_line_table(int lines);
static int current_bar();
static int enter_line(MoveWord move, int score);
static void fill_line_variation(MultiPvLine *line);
static void print_lines();
static int run_multipv_iterations(int *expectation, MoveWord *fallback, int *stopped_index);

// Lines reset for a new call, each on its own buffer.
static void create_line_table(int lines) {
    LineCount = lines;
    for (int i = 0; i < lines; i++) {
        Lines[i] = MultiPvLine{LineBuffers[i], 0, -Infinity, -1, 0, 0};
        LineBuffers[i][0] = PvEntry{0, 0};
    }
}

// The score a root move must beat to enter the table in this iteration.
static int current_bar() {
    const MultiPvLine &last = Lines[LineCount - 1];
    return last.Depth == IterationDepth ? last.Score : -Infinity;
}

// Puts a root move that beat the bar into the table; returns its line number.
static int enter_line(MoveWord move, int score) {
    int k = 0;
    while (k < LineCount - 1 && Lines[k].Depth >= IterationDepth && Lines[k].Score >= score)
        k++;
    if (Lines[k].Moves[0].Move != move || Lines[k].Length == 0) {
        PvEntry *reused = Lines[LineCount - 1].Moves;
        for (int i = LineCount - 1; i > k; i--)
            Lines[i] = Lines[i - 1];
        Lines[k].Moves = reused;
    }
    MultiPvLine &line = Lines[k];
    line.Moves[0] = PvEntry{move, Board[move_from(move)]};
    line.Length = PvLength[1];
    line.Score = score;
    line.Depth = IterationDepth;
    int64_t elapsed = elapsed_cs();
    line.Time = static_cast<int32_t>(elapsed > 0 ? elapsed : 0);
    line.Nodes = Nodes;
    return k;
}

// The line's variation from the search, extended from the
// transposition table up to the buffer's end; the board is restored.
static void fill_line_variation(MultiPvLine *line) {
    int made = 0, length = 1;
    do_move(line->Moves[0].Move);
    made++;
    for (int i = 1; i < PvLength[1] && length < LineCapacity; i++) {
        MoveWord move = Pv[1][i].Move;
        if (move == 0 || move_is_invalid(move)) break;
        line->Moves[length++] = Pv[1][i];
        do_move(move);
        made++;
    }
    while (length < LineCapacity) {
        MoveWord move;
        int score, depth, bound, threat;
        if (!tt_probe(&move, &score, &depth, &bound, &threat) || move == 0 || is_repetition(0))
            break;
        line->Moves[length++] = PvEntry{move, Board[move_from(move)]};
        do_move(move);
        made++;
    }
    line->Length = length;
    while (made-- > 0)
        undo_move();
}

// Every line of the table, best first; a line never filled shows its head.
static void print_lines() {
    for (int i = 0; i < LineCount; i++) {
        const MultiPvLine &line = Lines[i];
        print_and_log("info multipv %d ", i + 1);
        if (line.Depth == -1) {
            print_and_log("\n");
            continue;
        }
        print_and_log("score ");
        print_uci_score(line.Score);
        print_and_log("depth %d nodes %" PRIu64 " time %d nps %" PRIu64 " pv ", line.Depth / OnePly,
                      line.Nodes, line.Time * 10, nodes_per_second(line.Nodes, line.Time));
        for (int j = 0; j < line.Length; j++)
            print_pv_move(line.Moves[j], print_and_log);
        print_and_log("\n");
    }
}

// The iterations, without aspiration or null windows. Returns when the
// search stops; at least one iteration runs.
static int run_multipv_iterations(int *expectation, MoveWord *fallback, int *stopped_index) {
    RootUnstable = 0;
    TimeExtensions = 0;
    for (;;) {
        int bar = -Infinity;
        for (RootCursor = MoveListEnd[0] - 1; RootCursor >= MoveStack; RootCursor--) {
            print_current_move(static_cast<int>(MoveListEnd[0] - RootCursor));
            if (*fallback == 0) *fallback = RootCursor->Move;
            int child_depth, mask, score = 0;
            if (!make_root_move(RootCursor->Move, &child_depth, &mask))
                score = -search_node(-Infinity, -bar, child_depth, 1, 1, mask);
            if (*expectation > 9000 && score == *expectation) *expectation = EgtbMaxPieces;
            undo_move();
            if (SearchAbort) {
                *stopped_index = static_cast<int>(RootCursor - MoveStack);
                return 0;
            }
            if (score <= bar) continue;
            int k = enter_line(RootCursor->Move, score);
            bar = current_bar();
            fill_line_variation(&Lines[k]);
            print_lines();
            MoveListEntry *place = MoveListEnd[0] - 1 - k;
            if (place >= RootCursor && place != RootCursor) {
                MoveListEntry swap = *place;
                *place = *RootCursor;
                *RootCursor = swap;
            }
        }
        IterationNodes[IterationDepth / OnePly] = static_cast<uint64_t>(Nodes) + FutilityCutoffs;
        if (Lines[0].Length > 0) root_history_bonus(Lines[0].Moves[0].Move);
        int64_t elapsed = elapsed_cs();
        if (elapsed > 0 && static_cast<uint64_t>(elapsed) > 2 * uint64_t{AllocatedTime} / 3 &&
            time_left != 0)
            return 1;
        IterationPly += 1;
        IterationDepth += OnePly;
        if (IterationDepth > MaxSearchDepth || IterationDepth > MaxRootDepth) return 1;
    }
}

// Thinks on the current position for UCI with `lines` principal variations.
void search_root_multipv(MoveWord *best, int ponder, uint32_t budget, int lines) {
    // 1. Set-up.
    begin_root_search();
    *best = 0;
    if (MoveListEnd[0] == MoveStack) return;
    lines = lines < 1 ? 1 : (lines > MaxMultiPvLines ? MaxMultiPvLines : lines);
    // 2. Book step, then the line table.
    MoveListEnd[0] = book_root_moves(MoveListEnd[0], AnalyzeMode);
    create_line_table(lines);
    if (InBook && BookRandom) {
        *best = pick_book_move(1);
        return;
    }
    // 3. A single legal move is played at once outside pondering.
    if (MoveListEnd[0] - MoveStack == 1 && !ponder) {
        *best = MoveStack[0].Move;
        return;
    }
    // 4. Tables, counters, ordering, easy move, depth, root tablebases.
    prepare_search_tables(ponder, budget);
    int expectation = 0, stopped_index = -1;
    MoveWord fallback = 0;
    for (;;) {
        order_root_moves();
        set_easy_move(ponder);
        IterationDepth = OnePly;
        IterationPly = 2;
        int verdict = root_tablebase_expectation();
        if (verdict) expectation = verdict;
        // 5. Iterations, and the retry without tablebases.
        stopped_index = -1;
        run_multipv_iterations(&expectation, &fallback, &stopped_index);
        if (!retry_without_tablebases(&expectation)) break;
    }
    // 6. Statistics; line 0 becomes the root variation.
    log_search_statistics(stopped_index);
    const MultiPvLine &top = Lines[0];
    PvLength[0] = top.Length;
    for (int i = 0; i < top.Length; i++)
        Pv[0][i] = top.Moves[i];
    *best = top.Length > 0 ? top.Moves[0].Move : fallback;
    if (top.Length == 0) {
        Pv[0][0] = PvEntry{fallback, Board[move_from(fallback)]};
    }
}
