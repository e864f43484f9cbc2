// Quiescence search: captures and promotions below the leaves, with a
// stand-pat score, delta pruning and static-exchange pruning.
#include "eval/eval.h"
#include "search/search.h"

// 30 capture plies below a depth-0 leaf the node stands pat at once.
constexpr int QuiesceDepthFloor = -1920;
// A generator value above this is the capture of a king.
constexpr int KingCaptureValue = 3000;
// Pruning applies only while the opponent keeps more than this material.
constexpr int PruneMaterialFloor = 400;
constexpr int DeltaMargin = 100;
constexpr int ExchangeMargin = 200;

uint32_t QuiescentNodes = 0;

static void sort_by_value(MoveListEntry *list, int n);
static int prune_capture(MoveWord move, int stand_pat, int alpha);
static void copy_child_pv(int ply, MoveWord move);

// Captures-and-promotions search; the result is from the side to move's view.
int quiesce(int alpha, int beta, int depth, int ply) {
    // 1. Count the node.
    PvLength[ply] = ply;
    Nodes++;
    QuiescentNodes++;
    // 2. Stand pat.
    int stand_pat = evaluate(alpha, beta);
    // 3. Too deep in captures, or at the end of the per-ply tables.
    MoveListEntry *start = MoveListEnd[ply - 1];
    if (depth <= QuiesceDepthFloor || ply >= SearchPlyLimit ||
        MoveStack + MoveStackSize - start < MaxMovesPerPosition)
        return stand_pat;
    // 4. The side to move may stop capturing.
    if (stand_pat > alpha) {
        if (stand_pat >= beta) return stand_pat;
        alpha = stand_pat;
    }
    // 5. Captures and promotions, best generator value first.
    MoveListEntry *end = generate_captures(start);
    MoveListEnd[ply] = end;
    int n = static_cast<int>(end - start);
    if (n == 0) return stand_pat;
    sort_by_value(start, n);
    // 6. The previous move left a king en prise: it was illegal.
    if (start[0].Value > KingCaptureValue) return Infinity;
    // 7. Search each capture that is not pruned.
    for (int i = 0; i < n; i++) {
        MoveWord move = start[i].Move;
        if (prune_capture(move, stand_pat, alpha)) continue;
        do_move(move);
        if (king_in_check(SideToMove ^ 1)) {
            undo_move();
            continue;
        }
        int score = -quiesce(-beta, -alpha, depth - OnePly, ply + 1);
        undo_move();
        if (score > alpha) {
            if (score >= beta) return score;
            alpha = score;
            copy_child_pv(ply, move);
        }
    }
    return alpha;
}

// Stable insertion sort, descending Value: equal values keep their order.
static void sort_by_value(MoveListEntry *list, int n) {
    for (int i = 1; i < n; i++) {
        MoveListEntry moving = list[i];
        int j = i;
        for (; j > 0 && moving.Value > list[j - 1].Value; j--)
            list[j] = list[j - 1];
        list[j] = moving;
    }
}

// Delta and exchange pruning, only while the opponent keeps enough material
// that giving material back could not matter.
static int prune_capture(MoveWord move, int stand_pat, int alpha) {
    int opponent = SideToMove ^ 1;
    int victim = PieceValue[move_captured(move)];
    if (Piezas[opponent] <= 1 || Material[opponent] - victim <= PruneMaterialFloor) return 0;
    if (PieceValue[move_promotion(move)] + stand_pat + victim + DeltaMargin < alpha) return 1;
    int exchange = static_exchange(move);
    if (exchange < 0) return 1;
    return stand_pat + exchange + ExchangeMargin < alpha;
}

// Pv[ply] = the move (with its piece, back on its square) and the child's line.
static void copy_child_pv(int ply, MoveWord move) {
    Pv[ply][ply] = PvEntry{move, Board[move_from(move)]};
    for (int j = ply + 1; j < PvLength[ply + 1]; j++)
        Pv[ply][j] = Pv[ply + 1][j];
    PvLength[ply] = PvLength[ply + 1];
}
