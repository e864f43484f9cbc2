// The evaluation driver: phase and material, the stages in their order, the
// cannot-win caps, the two lazy exits with their self-adjusting margins, the
// evaluation cache, the side-to-move term and the final rounding. Also the
// allocation of the pawn hash and the evaluation cache.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "eval/eval.h"
#include "eval/eval_side.h"
#include "platform/platform.h"

// Tuning values.
constexpr int32_t ImbalanceBonus = 100; // more pieces for up to 3 pawns of material
constexpr int32_t MaxImbalancePawns = 3;
constexpr int32_t NonPawnCap = 32;
constexpr int32_t SideToMoveBonus = 4;
constexpr int32_t NoCap = 32767;
// Lazy-exit margins of a position just set up.
constexpr int32_t SetupLazyMargin = 100;

uint32_t PawnHashSize = 0x20000;
uint32_t ECacheSize = 0x8000;
int32_t PlayStyle = 0;

int32_t MaxPosB = 100, MaxPosN = 100;
int32_t RootSide = White;
int32_t StyleMask = 0;

PawnHashEntry *PawnHashTable = nullptr;
EvalCacheEntry *EvalCacheTable = nullptr;

uint32_t Evaluations, LazyEvaluations, CachedEvals;

EvalInfo Eval;

// Index masks fixed when a table is allocated, so that a later change of
// the size setting cannot index past the table.
uint32_t PawnHashMask;
static uint32_t EvalCacheMask;

template <int Us> static int non_pawn_material();
static int lazy_exit(int s, int alpha, int beta, int hard);
static int round_to_three(int r);

// A new position forgets what the margins learnt on the last one.
void reset_lazy_margins() {
    MaxPosB = MaxPosN = SetupLazyMargin;
}

// ---------------------------------------------------------------------------
// Tables in memory
// ---------------------------------------------------------------------------

// Allocates the pawn hash of PawnHashSize entries (0 counts as 1), all empty.
int alloc_pawn_hash() {
    free_pawn_hash();
    uint32_t n = PawnHashSize ? PawnHashSize : 1;
    PawnHashTable =
        static_cast<PawnHashEntry *>(alloc_table_memory(uint64_t{n} * sizeof(PawnHashEntry)));
    PawnHashMask = n - 1;
    return PawnHashTable != nullptr;
}

// Allocates the evaluation cache of ECacheSize entries (0 counts as 1), all empty.
int alloc_eval_cache() {
    free_eval_cache();
    uint32_t n = ECacheSize ? ECacheSize : 1;
    EvalCacheTable =
        static_cast<EvalCacheEntry *>(alloc_table_memory(uint64_t{n} * sizeof(EvalCacheEntry)));
    EvalCacheMask = n - 1;
    return EvalCacheTable != nullptr;
}

// Releases the pawn hash when it is allocated.
void free_pawn_hash() {
    free(PawnHashTable);
    PawnHashTable = nullptr;
}

// Releases the evaluation cache when it is allocated.
void free_eval_cache() {
    free(EvalCacheTable);
    EvalCacheTable = nullptr;
}

// Zeroes every pawn-hash entry (nothing when the table is absent).
void clear_pawn_hash() {
    if (PawnHashTable) memset(PawnHashTable, 0, (size_t(PawnHashMask) + 1) * sizeof(PawnHashEntry));
}

// Zeroes every evaluation-cache entry (nothing when the table is absent).
void clear_eval_cache() {
    if (EvalCacheTable)
        memset(EvalCacheTable, 0, (size_t(EvalCacheMask) + 1) * sizeof(EvalCacheEntry));
}

// Index of the pawn-hash slot for the current pawn key and a table salt.
uint32_t pawn_hash_index(uint32_t salt) {
    return pawn_slot_index(salt);
}

// ---------------------------------------------------------------------------
// Style
// ---------------------------------------------------------------------------

// StyleMask for PlayStyle with root_side to move at the root.
int style_mask_for(int root_side) {
    switch (PlayStyle) {
    case 0:
        return 2 >> root_side; // solid: only our own king
    case 2:
        return 3; // aggressive: both kings
    default:
        return 0; // normal, or an unknown value
    }
}

void reset_eval_choices() {
    RootSide = White;
    StyleMask = 0;
    select_pawn_table();
}

// ---------------------------------------------------------------------------
// Driver
// ---------------------------------------------------------------------------

// Us's non-pawn material in whole pawns, at most NonPawnCap. The piece
// material is never negative, so the cheaper unsigned division gives the
// same quotient.
template <int Us> static int non_pawn_material() {
    return std::min(NonPawnCap, int(unsigned(Material[Us] - 100 * NumPeones[Us]) / 100u));
}

// Phase, non-pawn material and the material score with its imbalance term.
void eval_material() {
    int pawns = NumPeonesB + NumPeonesN, pieces = PiezasB + PiezasN;
    Eval.Phase = (pawns > 8 && pieces > 7) ? 1 : (pawns > 6 && pieces > 5) ? 2 : 3;
    Eval.NonPawn[White] = non_pawn_material<White>();
    Eval.NonPawn[Black] = non_pawn_material<Black>();
    Eval.MaterialScore = MaterialB - MaterialN;
    int diff = Eval.NonPawn[White] - Eval.NonPawn[Black];
    if (PiezasB > PiezasN && diff > 0 && diff <= MaxImbalancePawns)
        Eval.MaterialScore += ImbalanceBonus;
    else if (PiezasN > PiezasB && -diff > 0 && -diff <= MaxImbalancePawns)
        Eval.MaterialScore -= ImbalanceBonus;
}

// The first lazy exit (hard = 0: fail-high V - H, fail-low V) or the second
// (hard = 1: beta or alpha); returns 0x7fffffff when no exit is taken.
static int lazy_exit(int s, int alpha, int beta, int hard) {
    int white = SideToMove == White;
    int v = white ? s : -s;
    int high = white ? MaxPosB : MaxPosN, low = white ? MaxPosN : MaxPosB;
    int own = white ? 1 : 2, their = white ? 2 : 1;
    if (v > beta + high && (hard || !(Eval.KingDangerFlags & own))) {
        LazyEvaluations++;
        return hard ? beta : v - high;
    }
    if (v < alpha - low && (hard || !(Eval.KingDangerFlags & their))) {
        LazyEvaluations++;
        return hard ? alpha : v;
    }
    return 0x7fffffff;
}

// R truncated toward zero to a multiple of 3.
static int round_to_three(int r) {
    return r - r % 3;
}

// Static evaluation of the current position for the side to move.
int evaluate(int alpha, int beta) {
    constexpr int NoExit = 0x7fffffff;
    // 1. Start loading the cache slot, which is read after the lazy exits.
    if (EvalCacheTable)
        __builtin_prefetch(&EvalCacheTable[static_cast<uint32_t>(HashGlob) & EvalCacheMask]);
    // 2. Count, phase and material.
    Evaluations++;
    eval_material();
    // 3. Start values.
    Eval.WinCap[White] = NoCap;
    Eval.WinCap[Black] = -NoCap;
    Eval.OppositeBishops = 0;
    Eval.ExtraScore = Eval.PawnScore = Eval.PositionalScore = 0;
    Eval.PieceScore = Eval.KingSafetyScore = 0;
    Eval.KingDangerFlags = 0;
    // 4. Development, or the special endings, which may answer at once.
    int special;
    if (Eval.Phase == 1)
        Eval.ExtraScore = eval_development();
    else if (eval_phase_stage(&special))
        return special;
    // 5. Pawns, kings, cheap piece patterns.
    eval_pawn_stage();
    eval_king_stage();
    eval_cheap_pieces();
    // 6. Endgame-only pawn and bishop rules.
    if (Eval.Phase == 3) {
        eval_endgame_caps();
        eval_candidates();
    }
    // 7. Combine, with the cannot-win caps.
    int m = Eval.MaterialScore, s;
    if (m > Eval.WinCap[White] || m < Eval.WinCap[Black]) {
        int t = Eval.PawnScore + Eval.PositionalScore;
        if (t > Eval.WinCap[White] || t < Eval.WinCap[Black])
            return SideToMove == White ? m / 100 : -(m / 100);
        s = t >> 1;
    } else {
        s = m + Eval.PawnScore + Eval.PositionalScore;
    }
    // 8. Bishops of opposite colours halve everything.
    if (Eval.OppositeBishops) s >>= 1;
    // 9. First lazy exit.
    int lazy = lazy_exit(s, alpha, beta, 0);
    if (lazy != NoExit) return lazy;
    // 10. King attacks for a king in danger, then the second lazy exit.
    if (Eval.KingDangerFlags) {
        s = eval_king_attacks(s);
        lazy = lazy_exit(s, alpha, beta, 1);
        if (lazy != NoExit) return lazy;
    }
    // 11. Evaluation cache.
    int e = s;
    EvalCacheEntry *slot = &EvalCacheTable[static_cast<uint32_t>(HashGlob) & EvalCacheMask];
    if (slot->Key == HashGlob) {
        CachedEvals++;
        return round_to_three(slot->Score);
    }
    // 12. Full piece terms and the king-safety product.
    eval_full_pieces();
    eval_king_safety();
    int f = e + Eval.PieceScore + Eval.KingSafetyScore;
    // 13. Margins, side term (the side to move gets 4), cache, rounding.
    MaxPosN = std::max(MaxPosN, f - e);
    MaxPosB = std::max(MaxPosB, e - f);
    int r = SideToMove == White ? f + SideToMoveBonus : -f + SideToMoveBonus;
    slot->Key = HashGlob;
    slot->Score = r;
    return round_to_three(r);
}
