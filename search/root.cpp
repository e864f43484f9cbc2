// The root search: iterative deepening over the root move list with
// aspiration windows and a principal-variation scheme of its own, seeded
// from the transposition table, with thinking lines, the stop rules, the
// resign test and the retry without tablebases.
#include <cinttypes>

#include "book/book.h"
#include "platform/platform.h"
#include "search/search.h"

// Aspiration: a table seed opens this window around its score, a new best
// move this one; a fail high widens by FailHighStep, a fail low by
// FailLowStep, each once before the window opens fully.
constexpr int SeedWindow = 50;
constexpr int BestMoveWindow = 33;
constexpr int FailHighStep = 100;
constexpr int FailLowStep = 100;
// First iteration depth without a deeper table entry (two plies).
constexpr int FirstIterationDepth = 2 * OnePly;
// Iterations stop on a found mate in this score range (not in analysis).
constexpr int MateStopLow = 9000, MateStopHigh = 11000;

// State of one run of the iterations, shared by the steps below.
struct RootRun {
    int Ponder;
    int Expectation;    // tablebase verdict still to be confirmed, or put aside
    int IterationScore; // score of the last move that raised alpha
    int BestSet;        // a new best line was found (or seeded) in this call
    MoveWord Fallback;  // first root move searched: played when nothing better is known
    int StoppedIndex;   // root entry the search stopped in, -1 when none
    MoveListEntry *BestEntry;
};

static void seed_from_table(RootRun *run);
static int search_iterations(RootRun *run);
static int run_move_loop(RootRun *run, int *fail_high_seen, int *alpha_out);
static void print_new_best_line(int score);
static void print_end_of_iteration_line(int alpha);
static void promote_best_entry(MoveListEntry *best);
static void store_root_variation(int score);
static int should_stop_after_iteration(const RootRun *run);

// An exact table entry for the root seeds depth, window and move.
static void seed_from_table(RootRun *run) {
    IterationDepth = FirstIterationDepth;
    IterationPly = 2;
    MoveWord move;
    int score, depth, bound, threat;
    if (!tt_probe(&move, &score, &depth, &bound, &threat) || bound != BoundExact || move == 0)
        return;
    MoveListEntry *last = MoveListEnd[0] - 1, *e = MoveStack;
    while (e <= last && e->Move != move)
        e++;
    if (e > last) return;
    // The per-ply tables bound the depth a table entry may ask for.
    if (depth > MaxRootDepth) depth = MaxRootDepth;
    if (depth > FirstIterationDepth) IterationDepth = depth & ~(OnePly - 1);
    Pv[0][0].Move = move;
    Pv[0][0].Piece = Board[move_from(move)];
    run->BestSet = 1;
    IterationPly = IterationDepth / OnePly;
    RootAlpha = score - SeedWindow;
    RootBeta = score + SeedWindow;
    MoveListEntry swap = *e;
    *e = *last;
    *last = swap;
}

// One root move: its search in (alpha, beta) with the
// principal-variation re-search; returns the score (meaningless once
// SearchAbort is set).
static int search_root_move(RootRun *run, int alpha, int beta, int first) {
    int child_depth, mask, score = 0;
    if (!make_root_move(RootCursor->Move, &child_depth, &mask)) {
        score = -search_node(-beta, -alpha, child_depth, 1, 1, mask);
        if (score > alpha && score < RootBeta && !first && !SearchAbort) {
            EasyMove = 0;
            RootUnstable |= 1;
            score = -search_node(-RootBeta, -alpha, child_depth, 1, 1, mask);
            RootUnstable &= RootUnstable - 1;
        }
    }
    if (run->Expectation > 9000 && score == run->Expectation) run->Expectation = EgtbMaxPieces;
    undo_move();
    return score;
}

// A new best move: records it and prints its line.
static void record_new_best(RootRun *run, int score, int show) {
    PlyHistory[Ply].Score = static_cast<int16_t>(score);
    PlyHistory[Ply].Depth = static_cast<uint8_t>(IterationPly);
    PvLength[0] = PvLength[1];
    if (RootCursor->Move != Pv[0][0].Move) {
        RootUnstable = 1;
        Pv[0][0].Move = RootCursor->Move;
    }
    Pv[0][0].Piece = Board[move_from(RootCursor->Move)];
    for (int i = 1; i < PvLength[1]; i++)
        Pv[0][i] = Pv[1][i];
    run->BestEntry = RootCursor;
    run->BestSet = 1;
    if (show) print_new_best_line(score);
}

// One run of the move loop over all root moves in (RootAlpha,
// RootBeta). Returns 0 when the search was stopped, else 1 with the final
// alpha in *alpha_out.
static int run_move_loop(RootRun *run, int *fail_high_seen, int *alpha_out) {
    int alpha = RootAlpha, beta = RootBeta, first = 1, show = 0;
    RootCursor = MoveListEnd[0] - 1;
    while (RootCursor >= MoveStack) {
        // 1. Progress line, node count at the start of this move.
        if (UciMode) print_current_move(static_cast<int>(MoveListEnd[0] - RootCursor));
        uint64_t noted = static_cast<uint64_t>(Nodes) + FutilityCutoffs;
        if (run->Fallback == 0) run->Fallback = RootCursor->Move;
        // 2. The move's search; a stopped search drops its result.
        int score = search_root_move(run, alpha, beta, first);
        if (SearchAbort) {
            run->StoppedIndex = static_cast<int>(RootCursor - MoveStack);
            return 0;
        }
        // 3. Its Value orders the next iteration.
        RootCursor->Value = static_cast<int32_t>(noted);
        if ((PostThinking || UciMode) && IterationDepth >= DisplayMargin) show = 1;
        // 4. New best, fail high, or a first move at or below alpha.
        if (score > alpha) {
            record_new_best(run, score, show);
            if (score >= RootBeta) {
                RootUnstable = 1;
                RootBeta = *fail_high_seen ? Infinity : score + FailHighStep;
                *fail_high_seen = 1;
                beta = RootBeta;
                root_history_bonus(RootCursor->Move);
                first = 1;
                continue;
            }
            alpha = score;
            run->IterationScore = score;
            RootAlpha = score - BestMoveWindow;
            RootBeta = score + BestMoveWindow;
        } else if (first) {
            RootAlpha = score;
            alpha = score;
            RootUnstable = 3;
            EasyMove = 0;
        }
        // 5. The next moves get a null window.
        beta = alpha + 1;
        first = 0;
        RootCursor--;
    }
    IterationNodes[IterationDepth / OnePly] = static_cast<uint64_t>(Nodes) + FutilityCutoffs;
    if (show) print_end_of_iteration_line(alpha);
    *alpha_out = alpha;
    return 1;
}

// The iterations of search_root. Returns when the search stops for any reason.
// At least one iteration runs, whatever depth the table or a limit asks.
static int search_iterations(RootRun *run) {
    RootUnstable = 0;
    TimeExtensions = 0;
    for (;;) {
        int fail_high_seen = 0, fail_low_seen = 0, alpha = 0;
        for (;;) {
            if (!run_move_loop(run, &fail_high_seen, &alpha)) return 0;
            if (alpha != RootAlpha) break;
            // Fail low: widen below and run the same depth again.
            RootUnstable = 3;
            EasyMove = 0;
            PlyHistory[Ply].Score = static_cast<int16_t>(RootAlpha);
            PlyHistory[Ply].Depth = static_cast<uint8_t>(IterationPly);
            int r = RootAlpha;
            RootAlpha = fail_low_seen ? -Infinity : r - FailLowStep;
            RootBeta = r + 1;
            fail_low_seen = 1;
        }
        // The iteration has finished.
        RootUnstable &= RootUnstable - 1;
        if (run->BestEntry) {
            root_history_bonus(run->BestEntry->Move);
            promote_best_entry(run->BestEntry);
        }
        run->BestEntry = nullptr;
        store_root_variation(run->IterationScore);
        if (should_stop_after_iteration(run)) return 1;
    }
}

// After an iteration: the two-thirds rule, the reordering, the next depth and
// its limits.
static int should_stop_after_iteration(const RootRun *run) {
    if (static_cast<uint64_t>(elapsed_cs() < 0 ? 0 : elapsed_cs()) >
            2 * uint64_t{AllocatedTime} / 3 &&
        RootUnstable == 0 && time_left != 0)
        return 1;
    if (MoveListEnd[0] - MoveStack > 2) root_sort(MoveStack, MoveListEnd[0] - 2);
    IterationPly += 1;
    IterationDepth += OnePly;
    if (IterationDepth > MaxSearchDepth || IterationDepth > MaxRootDepth) return 1;
    return run->IterationScore >= MateStopLow && run->IterationScore <= MateStopHigh &&
           !AnalyzeMode;
}

// After an iteration: the best entry goes last, the last second-last, and the
// second-last to the best entry's old place.
static void promote_best_entry(MoveListEntry *best) {
    MoveListEntry *last = MoveListEnd[0] - 1;
    if (best == last || last == MoveStack) return;
    MoveListEntry chosen = *best, second = last[-1];
    last[-1] = *last;
    *last = chosen;
    if (best != last - 1) *best = second;
}

// After an iteration: writes the principal variation into the transposition table
// where the table holds nothing for its positions, exact, with the score
// negated at every ply and not adjusted for mates.
static void store_root_variation(int score) {
    int made = 0;
    for (int i = 0; i < PvLength[0] && Pv[0][i].Move != 0; i++) {
        MoveWord move = Pv[0][i].Move;
        if (move_is_invalid(move)) break;
        MoveWord m;
        int s, d, b, t;
        if (!tt_probe(&m, &s, &d, &b, &t)) {
            int depth = IterationDepth - OnePly - OnePly * i;
            tt_store_unadjusted(move, (i & 1) ? -score : score, depth < 0 ? 0 : depth, BoundExact,
                                0);
        }
        do_move(move);
        made++;
    }
    while (made-- > 0)
        undo_move();
}

// The xboard or UCI line of a new best move.
static void print_new_best_line(int score) {
    int64_t elapsed = elapsed_cs();
    if (UciMode) {
        print_and_log("info score ");
        print_uci_score(score);
        print_and_log("%s depth %d nodes %" PRIu64 " time %" PRId64 " nps %" PRIu64
                      " hashfull %d tbhits %u pv ",
                      score >= RootBeta ? "lowerbound" : "", IterationDepth / OnePly, Nodes,
                      elapsed * 10, nodes_per_second(Nodes, elapsed), tt_hashfull(), EgtbHits);
        print_root_variation(0);
    } else {
        print_and_log("%2d %5d %5" PRId64 " %8" PRIu64 "  ", IterationDepth / OnePly, score,
                      elapsed, Nodes);
        print_pv_move(Pv[0][0], print_and_log);
        if (score >= RootBeta) print_and_log("!! ");
        print_root_variation(1);
    }
    print_and_log("\n");
}

// The xboard or UCI line at the end of an iteration's move loop.
static void print_end_of_iteration_line(int alpha) {
    int64_t elapsed = elapsed_cs();
    int failed_low = alpha == RootAlpha;
    if (UciMode) {
        print_and_log("info score ");
        print_uci_score(alpha);
        print_and_log("%s depth %d nodes %" PRIu64 " time %" PRId64 " tbhits %u pv ",
                      failed_low ? "upperbound" : "", IterationDepth / OnePly, Nodes, elapsed * 10,
                      EgtbHits);
        print_root_variation(0);
    } else {
        print_and_log("%2d %5d %5" PRId64 " %8" PRIu64 "  ", IterationDepth / OnePly, alpha,
                      elapsed, Nodes);
        print_pv_move(Pv[0][0], print_and_log);
        if (failed_low) print_and_log("?? ");
        print_root_variation(1);
    }
    print_and_log("\n");
}

// Thinks on the current position and decides the engine's move.
void search_root(MoveWord *best, int ponder, uint32_t budget, int *bookflag) {
    // 1. Set-up.
    begin_root_search();
    if (bookflag) *bookflag = 0;
    PlyHistory[Ply].Depth = 0;
    *best = 0;
    // An empty root list (mate, stalemate) has no move to think about.
    if (MoveListEnd[0] == MoveStack) return;
    // 2. Book step.
    MoveListEnd[0] = book_root_moves(MoveListEnd[0], AnalyzeMode);
    if (InBook && BookRandom) {
        if (bookflag && MoveListEnd[0] - MoveStack > 1) *bookflag = BookChoiceMark;
        *best = pick_book_move(0);
        EngineBookPly = Ply;
        return;
    }
    // 3. A single legal move is played at once outside pondering.
    if (MoveListEnd[0] - MoveStack == 1 && !ponder) {
        *best = MoveStack[0].Move;
        return;
    }
    // 4. Tables, counters, time.
    prepare_search_tables(ponder, budget);
    RootRun run{ponder, 0, -Infinity, 0, 0, -1, nullptr};
    for (;;) {
        // 5. Root ordering, easy move, table seed, root tablebases.
        order_root_moves();
        set_easy_move(ponder);
        seed_from_table(&run);
        int verdict = root_tablebase_expectation();
        if (verdict) run.Expectation = verdict;
        // 6. Iterations.
        run.StoppedIndex = -1;
        search_iterations(&run);
        // 7. Retry without tablebases when they were not borne out.
        if (!retry_without_tablebases(&run.Expectation)) break;
    }
    // 8. Resign with a clock running in a lost position.
    if (time_left != 0 && RootBeta < ResignMargin) SearchAbort = SearchResigned;
    // 9. Statistics, the move, its time, the kibitz.
    log_search_statistics(run.StoppedIndex);
    if (!run.BestSet || !root_list_has_move(Pv[0][0].Move)) {
        Pv[0][0].Move = run.Fallback ? run.Fallback : MoveListEnd[0][-1].Move;
        Pv[0][0].Piece = Board[move_from(Pv[0][0].Move)];
    }
    *best = Pv[0][0].Move;
    int64_t elapsed = elapsed_cs();
    PlyHistory[Ply].Seconds = static_cast<uint16_t>(elapsed > 0 ? elapsed / 100 : 0);
    if (IcsMode) kibitz_search_summary();
}
