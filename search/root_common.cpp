// Steps shared by the two root searches: set-up, the book pick, the root
// ordering, the easy move, the root tablebase probe, making a root move,
// the retry without tablebases, the end-of-search statistics and the
// thinking-line pieces.
#include <cinttypes>

#include "book/book.h"
#include "eval/eval.h"
#include "platform/platform.h"
#include "search/search.h"

// Lazy-exit margins never drop below this when halved at a search start.
constexpr int32_t MinLazyMargin = 100;
// History counters are aged by this many bits at each search start.
constexpr int HistoryAgeShift = 8;
// First poll after this many nodes when the budget is short.
constexpr uint64_t ShortBudgetFirstPoll = 2000;
constexpr uint32_t ShortBudget = 200;
// Easy move: the best ordering score leads the next by more than this, or
// the mover is this much behind in material.
constexpr int32_t EasyMoveLead = 200;
constexpr int32_t EasyMoveMaterialDeficit = 100;
// Scores beyond this are mates (thinking lines print them as such).
constexpr int MateThreshold = 9000;

int32_t UciMode = 0;
int32_t PostThinking = 1;
int32_t AnalyzeMode = 0;
int32_t time_left = 0;
int32_t ResignMargin = -900;
int32_t BookRandom = 1;
int32_t BookWidth = 255;
int32_t DisplayMargin = 320;
int32_t CoordMode = 0;
int32_t MaxSearchDepth = 2240;

int32_t IterationDepth = 0;
int32_t IterationPly = 0;
int32_t RootAlpha = -Infinity;
int32_t RootBeta = Infinity;
MoveListEntry *RootCursor = nullptr;
int32_t RootPly = 0;
uint32_t IidSearches = 0;
uint64_t IterationNodes[MaxPly + 1];

// Shell sort of [first, end) ascending by Value; the search takes entries
// from the end, so the highest Value is searched first.
void root_sort(MoveListEntry *first, MoveListEntry *end) {
    int n = static_cast<int>(end - first);
    for (int gap = n; gap > 0;) {
        if (gap < n) {
            for (int i = gap; i < n; i++) {
                MoveListEntry e = first[i];
                int j = i;
                for (; j >= gap && e.Value < first[j - gap].Value; j -= gap)
                    first[j] = first[j - gap];
                first[j] = e;
            }
        }
        if (gap == 1) break;
        gap = (gap > 1 && gap < 5) ? 1 : gap * 5 / 11;
    }
}

// Credits a quiet root move in History unless the root is in check.
void root_history_bonus(MoveWord move) {
    if (move_is_tactical(move) || InCheck[0]) return;
    history_credit(move, SideToMove, IterationDepth);
}

// 1 when the move stands in the root list.
int root_list_has_move(MoveWord move) {
    for (MoveListEntry *e = MoveStack; e < MoveListEnd[0]; e++)
        if (e->Move == move) return 1;
    return 0;
}

// Set-up of a root search: lazy margins, status, clock, History ageing, root side and style.
void begin_root_search() {
    MaxPosB = (MaxPosB >> 1) < MinLazyMargin ? MinLazyMargin : MaxPosB >> 1;
    MaxPosN = (MaxPosN >> 1) < MinLazyMargin ? MinLazyMargin : MaxPosN >> 1;
    PvLength[0] = 0;
    SearchAbort = SearchRunning;
    InputInterrupted = 0;
    SearchStartTime = tick_count_cs();
    for (auto &row : History)
        for (uint32_t &counter : row)
            counter >>= HistoryAgeShift;
    RootSide = SideToMove;
    RootPly = Ply;
    // The root list's flag, for the nodes of ply 1 that look a ply back.
    SearchStack[0].InCheck = static_cast<uint8_t>(InCheck[0]);
    StyleMask = style_mask_for(RootSide);
}

// The book step: picks a book move at random by weight among the BookWidth
// heaviest, printing the candidates with their shares. In the MultiPV form
// the line has no leading zeros.
MoveWord pick_book_move(int multipv) {
    MoveListEntry *end = MoveListEnd[0];
    int n = static_cast<int>(end - MoveStack);
    root_sort(MoveStack, end);
    int k = BookWidth < n ? (BookWidth < 1 ? 1 : BookWidth) : n;
    double total = 0;
    for (int i = 0; i < k; i++)
        total += end[-1 - i].Value;
    OutputRoutine out = multipv ? OutputRoutine(print_and_log) : OutputRoutine(say);
    if (!multipv) print_and_log("0 0 0 0 ");
    for (int i = 0; i < k; i++) {
        RootCursor = end - 1 - i;
        if (CoordMode)
            print_move_coord(RootCursor->Move);
        else
            print_move_short(RootCursor->Move, Board[move_from(RootCursor->Move)], out);
        out("(%.2f %%) ", RootCursor->Value * 100.0 / total);
    }
    out("\n");
    double x = random15() * total / Random15Max;
    double sum = 0;
    for (int i = 0; i < k; i++) {
        RootCursor = end - 1 - i;
        sum += RootCursor->Value;
        if (x <= sum) break;
    }
    return RootCursor->Move;
}

// Table preparation, counters, poll interval and budget.
void prepare_search_tables(int ponder, uint32_t budget) {
    if (select_pawn_table()) {
        clear_pawn_hash();
        tt_empty();
    } else {
        tt_mark_old();
    }
    QuiescentNodes = NullTries = NullCutoffs = HashHits = HashTouched = 0;
    PawnHashProbes = PawnHashHits = FutilityCutoffs = 0;
    LastNpsReport = 0;
    NextPoll = budget < ShortBudget ? ShortBudgetFirstPoll : static_cast<uint64_t>(CONTROL_IN);
    Pondering = ponder;
    AllocatedTime = budget;
    Nodes = FirstMoveCutoffs = BetaCutoffs = IidSearches = 0;
    CheckExtensions = ThreatExtensions = PawnPushExtensions = 0;
    EgtbProbes = EgtbHits = 0;
    Evaluations = CachedEvals = LazyEvaluations = 0;
    for (uint64_t &total : IterationNodes)
        total = 0;
}

// Orders the root moves by a quiescence search of each.
void order_root_moves() {
    RootAlpha = -Infinity;
    RootBeta = Infinity;
    for (RootCursor = MoveStack; RootCursor < MoveListEnd[0]; RootCursor++) {
        do_move(RootCursor->Move);
        RootCursor->Value = -quiesce(-Infinity, Infinity, OnePly, 1);
        undo_move();
    }
    root_sort(MoveStack, MoveListEnd[0]);
}

// An easy move clearly ahead of the rest (only with a clock and
// never in a ponder search; it needs two root moves to compare).
void set_easy_move(int ponder) {
    EasyMove = 0;
    MoveListEntry *last = MoveListEnd[0] - 1;
    if (ponder || time_left == 0 || last - MoveStack < 1) return;
    int behind = Material[SideToMove] < Material[SideToMove ^ 1] - EasyMoveMaterialDeficit;
    if (last->Value - last[-1].Value > EasyMoveLead && (move_captured(last->Move) == 0 || behind))
        EasyMove = 1;
}

// The tables' verdict at the root: 0 none, else the score a root
// move's search must reproduce (v + 1 for a win v).
int root_tablebase_expectation() {
    if (EgtbMaxPieces == 0 || NumPeonesB + NumPeonesN + PiezasB + PiezasN > EgtbMaxPieces - 2)
        return 0;
    int v = egtb_probe(0);
    return v > 0 ? v + 1 : 0;
}

// 1 when a root move that captured a shelter pawn of the side now to move
// landed on the wing where that side has castled.
static int captures_shelter_pawn(MoveWord move) {
    if (move_captured(move) != pawn_of_side(SideToMove)) return 0;
    int to = move_to(move), file = file_of(to), row = row_of(to);
    int home = SideToMove == White ? row >= 5 : row <= 2;
    uint16_t shortmark = SideToMove == White ? WhiteCastledShort : BlackCastledShort;
    uint16_t longmark = SideToMove == White ? WhiteCastledLong : BlackCastledLong;
    return home &&
           (((CastleFlags & shortmark) && file >= 5) || ((CastleFlags & longmark) && file <= 2));
}

// Makes a root move (undo_move takes it back) and prepares its search: SearchStack[1].InCheck,
// SearchStack[0].Extensions, the child depth and extension mask. Returns 1 when the position after
// it is a third repetition (score 0, nothing to search).
int make_root_move(MoveWord move, int *child_depth, int *mask) {
    do_move(move);
    SearchStack[1].InCheck = king_in_check(SideToMove);
    SearchStack[0].Extensions = captures_shelter_pawn(move) ? ExtendShelterCapture : 0;
    *child_depth = SearchStack[1].InCheck ? IterationDepth : IterationDepth - OnePly;
    PvLength[1] = 1;
    *mask = 10;
    if (!move_is_tactical(move) && !SearchStack[1].InCheck)
        *mask = (10 - (3 << (2 * SideToMove))) & 15;
    return is_repetition(0);
}

// The "info currmove" line of long UCI searches.
void print_current_move(int number) {
    if (Nodes <= 140000) return;
    print_and_log("info currmove ");
    print_move_coord(RootCursor->Move);
    print_and_log("currmovenumber %d\n", number);
}

// After the iterations: when the tables' verdict was not reproduced, puts them aside
// and clears the tables for a search without them (returns 1); otherwise
// restores EgtbMaxPieces after a retry (returns 0).
int retry_without_tablebases(int *expectation) {
    if (*expectation > MateThreshold) {
        log_printf("Faltan EGTBs! Probando busqueda sin Nalimov... %d\n", *expectation);
        *expectation = EgtbMaxPieces;
        EgtbMaxPieces = 0;
        clear_search_tables(ClearEmptyAndMarkOld);
        return 1;
    }
    if (*expectation >= 1) EgtbMaxPieces = *expectation;
    return 0;
}

// The score part of a UCI line: mates in moves, else centipawns.
void print_uci_score(int s) {
    if (s > MateThreshold)
        print_and_log("mate %d ", (10001 - s) / 2);
    else if (s < -MateThreshold)
        print_and_log("mate %d ", (-s - 10000) / 2);
    else
        print_and_log("cp %d ", s);
}

// One move of a variation in the form the mode asks for.
void print_pv_move(const PvEntry &entry, OutputRoutine out) {
    if (CoordMode)
        print_move_coord(entry.Move);
    else
        print_move_short(entry.Move, entry.Piece, out);
}

// The root variation; from = 1 prints all but the first move.
void print_root_variation(int from) {
    if (from == 0) print_pv_move(Pv[0][0], print_and_log);
    for (int i = 1; i < PvLength[0]; i++)
        print_pv_move(Pv[0][i], print_and_log);
}

// Real quotient for the statistics, 0 for a zero divisor.
static double ratio(double a, double b) {
    return b != 0 ? a / b : 0.0;
}

// The branching factor over the node totals of the finished depths.
static double branching_factor(int depth) {
    if (depth <= 2) return 0.0;
    uint64_t sum = 0;
    for (int d = 1; d <= depth - 2 && d + 1 <= MaxPly; d++)
        sum += IterationNodes[d] ? IterationNodes[d + 1] / IterationNodes[d] : 0;
    return static_cast<double>(sum) / (depth - 2);
}

// The end-of-search statistics, to the log only; cursor_index is the root
// entry the search stopped in, -1 when the last move loop ran to its end.
void log_search_statistics(int cursor_index) {
    float seconds = static_cast<float>(elapsed_cs()) * 0.01f;
    int depth = IterationDepth / OnePly;
    int n = static_cast<int>(MoveListEnd[0] - MoveStack);
    uint64_t nodes = Nodes, quiescent = QuiescentNodes, interior = nodes - quiescent;
    log_printf("\nTime spent: %0.2f\n", seconds);
    if (cursor_index > 0)
        log_printf("Depth reached: %0.3f\n", depth - 1 + ratio(cursor_index, n));
    else
        log_printf("Depth reached: %d\n", depth - 1);
    log_printf("Nodes per second: %0.8f\n", ratio(static_cast<double>(nodes), seconds));
    log_printf("Interior nodes: %" PRIu64 "\n", interior);
    log_printf("Quiescent nodes: %" PRIu64 "\n", quiescent);
    log_printf("First_success: %u/%u  (%0.3f %%).\n", FirstMoveCutoffs, BetaCutoffs,
               ratio(100.0 * FirstMoveCutoffs, BetaCutoffs));
    log_printf("BranchingFactor: %0.3f\n", branching_factor(depth));
    log_printf("Null-moves: %u/%u  (%0.3f %%).\n", NullCutoffs, NullTries,
               ratio(100.0 * NullCutoffs, NullTries));
    log_printf("Hash hits: %u/%" PRIu64 "  (%0.3f %%).\n", HashHits, interior,
               ratio(100.0 * HashHits, static_cast<double>(interior)));
    log_printf("EGTB hits: %u/%u  (%0.3f %%).\n", EgtbHits, EgtbProbes,
               ratio(100.0 * EgtbHits, EgtbProbes));
    log_printf("Pawn Hash hits: %u/%u  (%0.3f %%).\n", PawnHashHits, PawnHashProbes,
               ratio(100.0 * PawnHashHits, PawnHashProbes));
    log_printf("Futility cut-offs: %u.\n", FutilityCutoffs);
    log_printf("IID: %u.\n", IidSearches);
    log_printf("Evals:  %u.  Lazy:  %u. (%0.3f %%). Cached:   %u. (%0.3f %%).\n", Evaluations,
               LazyEvaluations, ratio(100.0 * LazyEvaluations, Evaluations), CachedEvals,
               ratio(100.0 * CachedEvals, static_cast<double>(Evaluations) - LazyEvaluations));
    log_printf("Extensions:   CHK  %u.  MRL  %u.  RCP  %u.\n", CheckExtensions, ThreatExtensions,
               PawnPushExtensions);
    log_printf("MaxPosB:   %d, MaxPosN: %d\n", MaxPosB, MaxPosN);
}

// The ICS summary of the search, sent as one kibitz line.
void kibitz_search_summary() {
    float seconds = static_cast<float>(elapsed_cs()) * 0.01f;
    HistoryEntry &h = PlyHistory[Ply];
    say("depth: %d  time: %ds  NPS: %d  score: %d  PV: ", h.Depth, h.Seconds,
        static_cast<int>(ratio(static_cast<double>(Nodes), seconds)), h.Score);
    for (int i = 0; i < PvLength[0]; i++)
        print_pv_move(Pv[0][i], say);
    say("\n");
}
