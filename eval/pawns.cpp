// The pawn stage: choice of the pawn square table, the pawn hash, the full
// pawn-structure evaluation (centre, chains, backward, isolated, doubled,
// passed, outside and candidate passed pawns), the passed-pawn terms that
// depend on kings and material, and the pawn race of pawn endings.
#include <algorithm>

#include "board/board.h"
#include "eval/eval.h"
#include "eval/eval_side.h"

// Tuning values.
constexpr int32_t FullCentre = 12, CentreWithWing = 10, CentreAlone = 6;
constexpr int32_t SideBySide = 2;
constexpr int32_t Defended = 3;
constexpr int32_t WeakPawn = -6;
constexpr int32_t WeakUnderFire = -5; // weak, no pawn behind, front square lost
constexpr int32_t DoubledPawn = -4;
constexpr int32_t PassedBase = 5;
constexpr int32_t CandidateStep = 10;
constexpr int32_t WeakPasserOpposed = -30;
constexpr int32_t SeventhPair = 600; // two pawns abreast on the 6th/7th vs one piece
constexpr int32_t UnstoppablePawn = 800;
constexpr int NoQueening = 20; // moves to queen: no unstoppable pawn

const int32_t *PawnTable = PawnSquareMiddle;
uint32_t PawnHashProbes, PawnHashHits;

// Indexed like TableSalt.
static const int32_t *const PawnTables[4] = {PawnSquareMiddle, PawnSquareEnd, PawnStormQueenside,
                                             PawnStormKingside};

static int white_table_index();
template <int Us> static int centre_term();
template <int Us> static int can_advance(int s);
template <int Us> static int can_be_supported(int s);
template <int Us>
static int pawn_structure(const int32_t *table, uint64_t &weak, uint8_t &weak_files,
                          uint8_t &passed_files, int &outside, int &candidates);
static void full_pawn_evaluation(int white_index);
template <int Us> static uint64_t weak_from_files(uint8_t weak_files);
template <int Us> static int passed_terms(uint8_t files, uint64_t &passed);
template <int Us> static int race(int &queen_turns);
static void passed_pawn_stage();
static void passer_terms();

// Chooses the pawn table for the current material; 1 when it changed.
int select_pawn_table() {
    int pawns = popcount(PieceBitboards[WPawn] | PieceBitboards[BPawn]);
    int pieces = PiezasB + PiezasN;
    const int32_t *choice = (pawns >= 7 && pieces >= 6) ? PawnSquareMiddle : PawnSquareEnd;
    int changed = choice != PawnTable;
    PawnTable = choice;
    return changed;
}

// White's table for this evaluation: the storm tables replace PawnTable
// outside the endgame when the kings have castled to opposite sides.
static int white_table_index() {
    if (Eval.Phase != 3) {
        int w = castled_state_of<White>(), b = castled_state_of<Black>();
        if (w == 1 && b == 2) return 2;
        if (w == 2 && b == 1) return 3;
    }
    return PawnTable == PawnSquareEnd ? 1 : 0;
}

// Both centre pawns side by side on the fourth rank.
template <int Us> static int centre_term() {
    constexpr int Them = 1 - Us;
    uint64_t own = pieces_of<Us>(WPawn), opp = pieces_of<Them>(WPawn);
    int d4 = relative_square<Us>(35), e4 = relative_square<Us>(36);
    if (!(own & SetMask[d4]) || !(own & SetMask[e4])) return 0;
    if (!(opp & (SetMask[d4 + forward<Us>()] | SetMask[e4 + forward<Us>()]))) return FullCentre;
    if (own & (SetMask[d4 - 1] | SetMask[e4 + 1])) return CentreWithWing;
    return CentreAlone;
}

// Whether the pawn on s can step (or double-step) to a square its own
// pawns hold at least as strongly as the enemy's.
template <int Us> static int can_advance(int s) {
    constexpr int Them = 1 - Us;
    int front = s + forward<Us>();
    if (!on_board(front) || (pieces_of<Them>(WPawn) & SetMask[front])) return 0;
    int a1 = popcount(pawn_attackers<Them>(front)), d1 = popcount(pawn_attackers<Us>(front));
    if (a1 < 2 && d1 > 0 && d1 >= a1) return 1;
    int two = front + forward<Us>();
    if (a1 != 0 || relative_rank<Us>(s) != 1 || (pieces_of<Them>(WPawn) & SetMask[two])) return 0;
    int a2 = popcount(pawn_attackers<Them>(two)), d2 = popcount(pawn_attackers<Us>(two));
    return a2 < 2 && d2 > 0 && d2 >= a2;
}

// Whether a pawn two ranks behind on an adjacent file can come up to
// support s: the square diagonally behind s must be held by own pawns at
// least as strongly as by the enemy's (right side first, then left).
template <int Us> static int can_be_supported(int s) {
    constexpr int Them = 1 - Us;
    int f = file_of(s), back2 = s - 2 * forward<Us>();
    if (!on_board(back2)) return 0;
    uint64_t helpers = 0;
    if (f > 0) helpers |= SetMask[back2 - 1];
    if (f < 7) helpers |= SetMask[back2 + 1];
    if (!(pieces_of<Us>(WPawn) & helpers)) return 0;
    int back = s - forward<Us>();
    for (int side = 1; side >= -1; side -= 2) {
        if ((side == 1 && f == 7) || (side == -1 && f == 0)) continue;
        int x = back + side;
        int d = popcount(pawn_attackers<Us>(x)), a = popcount(pawn_attackers<Them>(x));
        if (d > 0 && d >= a) return 1;
    }
    return 0;
}

// Full pawn-structure score of side Us (positive is good for Us).
template <int Us>
static int pawn_structure(const int32_t *table, uint64_t &weak, uint8_t &weak_files,
                          uint8_t &passed_files, int &outside, int &candidates) {
    constexpr int Them = 1 - Us;
    uint64_t own = pieces_of<Us>(WPawn), opp = pieces_of<Them>(WPawn);
    int score = centre_term<Us>(), weak_open = 0, isolated = 0;
    // Visiting the rear pawns first would matter only for "a pawn in front
    // on the file", which the ray answers directly.
    for (uint64_t b = own; b; b &= b - 1) {
        int s = lowest_square(b), f = file_of(s), front = s + forward<Us>();
        score += table[relative_square<Us>(s)];
        if (own & RankAttacks[s][0xff]) score += SideBySide;
        if (pawn_attackers<Us>(s)) {
            score += Defended;
        } else if (!can_advance<Us>(s) && !can_be_supported<Us>(s)) {
            score += WeakPawn;
            weak |= SetMask[s];
            weak_files |= uint8_t(1u << f);
            if (!(own & span_behind<Us>(s)) && on_board(front) &&
                popcount(pawn_attackers<Them>(front)) > popcount(pawn_attackers<Us>(front)))
                score += WeakUnderFire;
            if (!(own & AdjacentFiles[f])) {
                score += IsolatedByFile[f];
                isolated++;
            }
            if (!(opp & FileMask[f])) weak_open++;
        }
        if (own & ray_ahead<Us>(s)) score += DoubledPawn;
        uint64_t span = span_ahead<Us>(s);
        if (!(opp & span)) {
            score += PassedBase;
            uint64_t wing = f <= 3 ? FilesLeftAndNext[f] : FilesRightAndPrevious[f];
            if (!((own | opp) & wing) && !(passed_files & (1u << f))) outside++;
            passed_files |= uint8_t(1u << f);
        } else if (relative_rank<Us>(s) >= 3 && !(opp & ray_ahead<Us>(s)) &&
                   !(f >= 1 && f <= 6 && (opp & span & FileMask[f - 1]) &&
                     (opp & span & FileMask[f + 1])) &&
                   popcount(opp & span) == 1) {
            candidates += CandidateStep;
        }
    }
    score += (RootSide == Us ? WeakOnOpenFileRoot : WeakOnOpenFileOther)[at_most(weak_open, 8)];
    score += IsolatedCount[at_most(isolated, 8)];
    return score;
}

// Runs the full pawn evaluation into Eval.Pawns and the weak-pawn sets; out
// of line, as a pawn-hash miss is rare.
[[gnu::noinline]] static void full_pawn_evaluation(int white_index) {
    int black_index = white_index >= 2 ? 5 - white_index : white_index;
    PawnHashEntry e{};
    int out_b = 0, out_n = 0, cand_b = 0, cand_n = 0;
    Eval.WeakPawns[White] = Eval.WeakPawns[Black] = 0;
    int w = pawn_structure<White>(PawnTables[white_index], Eval.WeakPawns[White], e.WeakFilesB,
                                  e.PassedFilesB, out_b, cand_b);
    int b = pawn_structure<Black>(PawnTables[black_index], Eval.WeakPawns[Black], e.WeakFilesN,
                                  e.PassedFilesN, out_n, cand_n);
    e.Key = PawnKey;
    e.Score = w - b;
    e.OutsidePassers = int8_t(out_b - out_n);
    int cand = cand_b - cand_n;
    e.CandidateBonus = int8_t(cand > 127 ? 127 : cand < -128 ? -128 : cand); // saturate
    Eval.Pawns = e;
}

// Us's weak pawns rebuilt from a pawn-hash entry's weak files: the pawns
// there that no own pawn defends.
template <int Us> static uint64_t weak_from_files(uint8_t weak_files) {
    return weak_files ? pieces_of<Us>(WPawn) & files_of(weak_files) & ~pawn_attack_set<Us>() : 0;
}

// Full pawn-structure score of one side (positive good for it) under this
// evaluation's table choice, without touching the pawn hash.
int pawn_side_score(int side) {
    int white_index = white_table_index();
    int black_index = white_index >= 2 ? 5 - white_index : white_index;
    uint64_t weak = 0;
    uint8_t weak_files = 0, passed_files = 0;
    int outside = 0, candidates = 0;
    if (side == White)
        return pawn_structure<White>(PawnTables[white_index], weak, weak_files, passed_files,
                                     outside, candidates);
    return pawn_structure<Black>(PawnTables[black_index], weak, weak_files, passed_files, outside,
                                 candidates);
}

// Passed-pawn terms of side Us for the most advanced pawn of each passed
// file; fills passed with those pawns.
template <int Us> static int passed_terms(uint8_t files, uint64_t &passed) {
    constexpr int Them = 1 - Us;
    uint64_t own = pieces_of<Us>(WPawn), opp = pieces_of<Them>(WPawn);
    uint64_t own_weak = Eval.WeakPawns[Us];
    uint64_t opp_weak = Eval.WeakPawns[Them];
    int scale = PassedScale[Eval.NonPawn[Them]], king = king_square<Us>();
    int score = 0;
    // Only the marked files are visited (in file order).
    for (unsigned left = files; left; left &= left - 1) {
        int f = __builtin_ctz(left);
        uint64_t on_file = own & FileMask[f];
        if (!on_file) continue;
        int p = Us == White ? lowest_square(on_file) : highest_square(on_file);
        int r = relative_rank<Us>(p), front = p + forward<Us>();
        int blocked = on_board(front) && (all_occupied() & SetMask[front]);
        score += (blocked ? PassedBlocked[r] : PassedFree[r]) * scale / 10;
        if (own_weak & SetMask[p]) {
            if (opp & FileMask[f] & ~opp_weak) score += WeakPasserOpposed;
        } else {
            score += PassedSound[r];
        }
        passed |= SetMask[p];
        if (KingDistance[king][p] == 1) score += KingNearPassed[relative_rank<Us>(king)];
    }
    return score;
}

// Race terms of Us's passed pawns against the enemy's pieces; returns the
// ExtraScore part (good for Us) and lowers queen_turns for a pawn that
// cannot be stopped.
template <int Us> static int race(int &queen_turns) {
    constexpr int Them = 1 - Us;
    uint64_t passed = Eval.PassedPawns[Us];
    int their_pieces = Piezas[Them], their_king = king_square<Them>(), own_king = king_square<Us>();
    int extra = 0;
    if (their_pieces >= 2) return 0;
    if (their_pieces == 1) {
        // One enemy piece: two pawns abreast on the sixth or seventh rank,
        // and the passers' file distance from the enemy king.
        uint64_t far = passed & (Us == White ? RowMask[1] | RowMask[2] : RowMask[6] | RowMask[5]);
        if (far) {
            int p = most_advanced<Us>(far);
            if (pieces_of<Us>(WPawn) & RankAttacks[p][0xff]) extra += SeventhPair;
        }
        for (uint64_t b = passed; b; b &= b - 1)
            extra += PasserKingFiles[abs_int(file_of(lowest_square(b)) - file_of(their_king))];
        return extra;
    }
    // No enemy piece: the rook-pawn draw of the enemy, then the race.
    rook_pawn_draw<Them>();
    int us_to_move = SideToMove == Us;
    uint64_t left = passed;
    while (left) {
        int q = most_advanced<Us>(left);
        left &= ~SetMask[q];
        int rr = relative_rank<Us>(q);
        int m = rr == 1 ? 5 : 7 - rr, t = m + 1 - us_to_move;
        if (left & KingAttacks[q]) extra += PassedFree[rr]; // connected passers
        int promo = Us == White ? file_of(q) : 56 + file_of(q);
        uint64_t own_king_bb = SetMask[own_king];
        if (t < KingDistance[their_king][promo]) {
            int king_in_way = (own_king_bb & ray_ahead<Us>(q)) != 0;
            queen_turns = std::min(queen_turns, king_in_way ? m + 1 : m);
        } else if (m < 4 && (own_king_bb & span_ahead<Us>(q - forward<Us>()))) {
            if (KingAttacks[their_king] & SetMask[q]) {
                if (KingDistance[own_king][q] - us_to_move <= 1)
                    queen_turns = std::min(queen_turns, t);
            } else if (relative_rank<Us>(own_king) == 6 &&
                       abs_int(file_of(own_king) - file_of(q)) <= 1 && m < 3) {
                queen_turns = std::min(queen_turns, m);
            }
        } else {
            uint64_t others = passed & ~SetMask[q] & rows_ahead<Us>(row_of(q), 1);
            if (others & (Us == White ? SquareRuleB[q] : SquareRuleN[q]))
                queen_turns = std::min(queen_turns, m);
        }
    }
    return extra;
}

// Passed-pawn, outside-passer and race terms (only when a passer exists).
static void passed_pawn_stage() {
    Eval.PassedPawns[White] = Eval.PassedPawns[Black] = 0;
    if (Eval.Pawns.PassedFilesB | Eval.Pawns.PassedFilesN) passer_terms();
}

// The terms of passed_pawn_stage, out of line so that the stage's usual
// path keeps few registers to save.
[[gnu::noinline]] static void passer_terms() {
    Eval.PawnScore += passed_terms<White>(Eval.Pawns.PassedFilesB, Eval.PassedPawns[White]);
    Eval.PawnScore -= passed_terms<Black>(Eval.Pawns.PassedFilesN, Eval.PassedPawns[Black]);
    int outside = Eval.Pawns.OutsidePassers;
    if (outside > 0)
        Eval.PawnScore += outside * OutsidePassedValue[Eval.NonPawn[Black]];
    else if (outside < 0)
        Eval.PawnScore += outside * OutsidePassedValue[Eval.NonPawn[White]];
    int turns_b = NoQueening, turns_n = NoQueening;
    Eval.ExtraScore += race<White>(turns_b);
    Eval.ExtraScore -= race<Black>(turns_n);
    if (turns_b < turns_n)
        Eval.ExtraScore += UnstoppablePawn;
    else if (turns_n < turns_b)
        Eval.ExtraScore -= UnstoppablePawn;
}

// The pawn stage: pawn hash probe or full pawn evaluation, then the
// per-evaluation passed-pawn terms.
void eval_pawn_stage() {
    int white_index = white_table_index();
    PawnHashProbes++;
    PawnHashEntry *slot = &PawnHashTable[pawn_slot_index(TableSalt[white_index])];
    if (slot->Key == PawnKey) {
        PawnHashHits++;
        Eval.Pawns = *slot;
        Eval.WeakPawns[White] = weak_from_files<White>(Eval.Pawns.WeakFilesB);
        Eval.WeakPawns[Black] = weak_from_files<Black>(Eval.Pawns.WeakFilesN);
    } else {
        full_pawn_evaluation(white_index);
        *slot = Eval.Pawns;
    }
    Eval.PawnScore = Eval.Pawns.Score;
    passed_pawn_stage();
}

// Candidate passed pawns, counted in the endgame only; five times as much
// against a side without pieces.
void eval_candidates() {
    int bonus = Eval.Pawns.CandidateBonus;
    if (!bonus) return;
    Eval.PawnScore += bonus;
    if ((bonus > 0 && PiezasN == 0) || (bonus < 0 && PiezasB == 0)) Eval.PawnScore += 4 * bonus;
}
