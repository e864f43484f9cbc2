// The interior node of the principal-variation alpha-beta search: table
// probe, tablebases, null move, futility and razoring, extensions, late-move
// reduction and draw detection.
#include "eval/eval.h"
#include "platform/debug_assert.h"
#include "search/search.h"

// Stored mate scores are turned back to this node above this threshold.
constexpr int MateReadThreshold = 9600;
// Null move.
constexpr int NullStaticDepth = 64; // at or below: the static form
constexpr int NullDeepDepth = 384;  // above: the larger reduction
constexpr int NullReductionDeep = 256;
constexpr int NullReductionShallow = 192;
constexpr int NullGuardDepth = 448; // endgame guard from this depth
constexpr int NullGuardReduction = 320;
constexpr int NullTableMarginDeep = 192; // table entry deep enough to skip it
constexpr int NullTableMarginShallow = 128;
// Futility and razoring.
constexpr int FutilityDepth = 192;
constexpr int FutilityMarginSmall = 300;
constexpr int FutilityMarginLarge = 600;
constexpr int RazorMaterialMargin = 950;
// Extensions and reduction (1/64 ply).
constexpr int ShelterCaptureChange = -58;
constexpr int RecheckRepeatChange = 96;
constexpr int LosingRecaptureBonus = 6;
constexpr int CaptureReplyBonus = 6;
constexpr int ThreatMaterialLimit = 200;
constexpr int LateMoveCount = 15;
constexpr int LateMoveMargin = 100;
constexpr int LateMoveChange = -128;
// Tablebase probe.
constexpr int EgtbMaterialMargin = 300;
constexpr int EgtbStoreDepth = 6400;

int32_t SearchAbort = SearchRunning;
uint64_t Nodes = 0;
int32_t SearchStartTime = 0;

SearchPly SearchStackBase[SearchStackGuard + MaxPly];
PvEntry Pv[MaxPly + 1][MaxPly + 1];
int32_t PvLength[MaxPly + 1];
KillerPair Killers[MaxPly];
// Change of depth for a check by the number of replies (capped at 5).
const int32_t SingleReplyTable[6] = {0, 64, 6, 0, 0, -6};

uint32_t NullTries, NullCutoffs, FutilityCutoffs, BetaCutoffs, FirstMoveCutoffs;
uint32_t CheckExtensions, ThreatExtensions, PawnPushExtensions, EgtbHits;

// What a node knows while it walks its moves.
struct NodeState {
    int alpha, beta, depth, ply, null_ok, ext_mask;
    int side, opponent;
    int threat;    // a mate threat against the side to move was seen
    int margin;    // futility margin, 0 for none
    int futile;    // futility mark
    int full;      // full-ply check extensions at this ply
    SearchPly *ss; // SearchStack[ply]
};

static int side_in_check(int side);
static MoveWord game_move(int back);
static int field_of(int side);
static void remove_entry(int ply, MoveListEntry *e);
static void set_pv(int ply, MoveWord move);
static int probe_table(NodeState &n, int *result);
static int probe_tablebases(NodeState &n, int *result);
static int try_null_move(NodeState &n, int *result);
static int null_static_test(NodeState &n);
static int null_endgame_guard(NodeState &n);
static int search_null_move(NodeState &n);
static void set_futility(NodeState &n);
static int draw_in_tree();
static int insufficient_material();
static int move_change(NodeState &n, MoveWord move, int count, int a, int *flags, int *mates);
static int check_change(NodeState &n, MoveWord move, int change, int *mates);
static int quiet_change(NodeState &n, MoveWord move, int count, int *flags);
static int shelter_capture(MoveWord move);
static int child_mask(int mask, MoveWord move, int flags, int gives_check);
static int search_child(int alpha, int beta, int depth, int ply, int mask);
static int ready_evasions_match(int ply, MoveListEntry *end);
static void credit_cutoff(NodeState &n, MoveWord move, int score, int count);

// Searches the interior node at ply to depth (1/64 ply).
int search_node(int alpha, int beta, int depth, int ply, int null_ok, int ext_mask) {
    // 1. Poll the input and the clock now and then.
    if (Nodes > NextPoll) {
        poll_input(ply);
        if (SearchAbort) return 0;
    }
    // 2. Count the node; no score can exceed a mate right here.
    Nodes++;
    if (alpha + ply == MateScore) return alpha;
    // 3. Fresh per-ply state; at the end of the per-ply tables, or without
    //    room in the move stack for this node's lists, stand pat.
    PvLength[ply] = ply;
    SearchStack[ply].HashMove = 0;
    if (ply >= SearchPlyLimit ||
        MoveStack + MoveStackSize - MoveListEnd[ply - 1] < 2 * MaxMovesPerPosition)
        return evaluate(alpha, beta);
    NodeState n{.alpha = alpha,
                .beta = beta,
                .depth = depth,
                .ply = ply,
                .null_ok = null_ok,
                .ext_mask = ext_mask,
                .side = SideToMove,
                .opponent = SideToMove ^ 1,
                .threat = 0,
                .margin = 0,
                .futile = 0,
                .full = ply <= IterationPly,
                .ss = &SearchStack[ply]};
    // 4. Transposition table (may also forbid the null move).
    int result;
    int hit = probe_table(n, &result);
    if (hit < 0) return result;
    // 5. First stage of the picker.
    n.ss->Stage = n.ss->HashMove  ? StageHashMove
                  : n.ss->InCheck ? StageGenerateEvasions
                                  : StageGenerateCaptures;
    // 6. Tablebases, only on a table miss.
    if (!hit && probe_tablebases(n, &result)) return result;
    // 7. The list starts empty.
    MoveListEnd[ply] = MoveListEnd[ply - 1];
    // 8. Null move.
    if (try_null_move(n, &result)) return result;
    // 9. Futility and razoring (razoring lowers n.depth).
    set_futility(n);
    depth = n.depth;
    // In check without a hash move, the picker starts on the evasions the
    // parent generated to count them.
    if (n.ss->Stage == StageGenerateEvasions && n.ss->ReadyEvasions != nullptr) {
        ZORBEL_ASSERT(ready_evasions_match(ply, n.ss->ReadyEvasions));
        take_evasions(ply, n.ss->ReadyEvasions);
    }
    // 10. The move loop.
    int best = -Infinity, count = 0, pruned = 0;
    MoveWord best_move = 0;
    int a = alpha, b = beta;
    n.ss->Tried = 0;
    while (MoveListEntry *e = next_move(ply)) {
        MoveWord move = e->Move;
        // 10.1 Legality; generated evasions need no test.
        do_move(move);
        if ((!n.ss->InCheck || (count == 0 && n.ss->HashMove != 0)) && side_in_check(n.side)) {
            undo_move();
            remove_entry(ply, e);
            continue;
        }
        // 10.2 The child's table bucket starts loading while the draw
        //      test, the extensions and the child's first steps run.
        count++;
        tt_prefetch(HashGlob);
        int score = 0;
        if (draw_in_tree()) {
            // 10.3 Repetition, fifty moves or no mating material: 0 unsearched.
            PvLength[ply + 1] = ply + 1;
        } else {
            // 10.4 Does the move give check?
            n.ss[1].InCheck = side_in_check(n.opponent);
            // 10.5 Futility pruning of quiet, hopeless moves.
            if (!n.ss[1].InCheck && a == b - 1 && n.futile &&
                Material[n.side] - Material[n.opponent] + n.margin < a) {
                undo_move();
                FutilityCutoffs++;
                pruned = 1;
                remove_entry(ply, e);
                continue;
            }
            // 10.6 Extensions and reduction.
            int flags = 0, mates = 0;
            int change = move_change(n, move, count, a, &flags, &mates);
            if (mates) {
                // A check without replies: mate, stored as exact.
                n.ss[1].ReadyEvasions = nullptr;
                undo_move();
                int mate = MateScore - 1 - ply;
                tt_store(move, mate, depth, BoundExact, 0, ply);
                if (a < mate && mate < beta) {
                    Pv[ply][ply] = PvEntry{move, Board[move_from(move)]};
                    PvLength[ply] = ply + 1;
                }
                return mate;
            }
            // 10.7 Search the child; re-search a move that beat the null
            //      window, or came back above alpha from a reduction.
            n.ss->Extensions = flags;
            int mask = child_mask(ext_mask, move, flags, n.ss[1].InCheck);
            score = -search_child(-b, -a, depth + change, ply + 1, mask);
            n.ss[1].ReadyEvasions = nullptr;
            if (score > a && (score < beta || change < -OnePly) && count != 1 && !SearchAbort) {
                int redepth = depth + (change > -OnePly ? change : -OnePly);
                score = -search_child(-beta, -a, redepth, ply + 1, mask);
            }
        }
        // 10.8 Take the move back.
        undo_move();
        if (SearchAbort) return 0;
        // 10.9 A new best, possibly a cut-off.
        if (score > best) {
            best = score;
            if (score > a) {
                best_move = move;
                if (score >= beta) {
                    credit_cutoff(n, move, score, count);
                    return score;
                }
                a = score;
                set_pv(ply, move);
            }
        }
        // 10.10 The next moves get a null window.
        b = a + 1;
        remove_entry(ply, e);
    }
    // 11. No legal move: mated or stalemate, nothing stored.
    if (count == 0) return n.ss->InCheck ? ply - MateScore : 0;
    if (a == alpha && pruned) best = a;
    if (!SearchAbort) {
        tt_store(best_move, best, depth, a > alpha ? BoundExact : BoundUpper, n.threat, ply);
        if (best_move != 0 && !move_is_tactical(best_move) && !n.ss->InCheck)
            history_credit(best_move, n.side, depth);
    }
    return best;
}

// king_in_check with the side as a constant in each branch, so that the
// tests of the move loop read fixed addresses.
static int side_in_check(int side) {
    return side == White ? king_in_check(White) : king_in_check(Black);
}

// The move made `back` plies before the current position (0 before the set-up).
static MoveWord game_move(int back) {
    return Ply - back >= 0 ? PlyHistory[Ply - back].Move : 0;
}

// The 2-bit field of a side in the extension mask: 3 x 4^side.
static int field_of(int side) {
    return 3 << (2 * side);
}

// Drops a used entry: the list's last entry takes its slot.
static void remove_entry(int ply, MoveListEntry *e) {
    *e = *--MoveListEnd[ply];
}

// Pv[ply] = the move with the piece on its from-square, then the child's line.
static void set_pv(int ply, MoveWord move) {
    Pv[ply][ply] = PvEntry{move, Board[move_from(move)]};
    for (int j = ply + 1; j < PvLength[ply + 1]; j++)
        Pv[ply][j] = Pv[ply + 1][j];
    PvLength[ply] = PvLength[ply + 1];
}

// The node's transposition-table probe: -1 when the stored result decides
// the node (*result), else 1 on a hit and 0 on a miss; sets the hash move
// and the threat mark, and forbids the null move when the table says it
// cannot help.
static int probe_table(NodeState &n, int *result) {
    MoveWord move;
    int score, depth, bound, threat;
    if (!tt_probe(&move, &score, &depth, &bound, &threat)) return 0;
    n.ss->HashMove = move;
    n.threat = threat;
    // 1. A result deep enough, or a mate bound, decides by its bound.
    if (depth >= n.depth || (score > MateReadThreshold && bound != BoundUpper)) {
        int s = score;
        if (s > MateReadThreshold)
            s -= n.ply;
        else if (s < -MateReadThreshold)
            s += n.ply;
        *result = s;
        if (bound == BoundNullFailHigh && n.null_ok && s >= n.beta) return -1;
        if (bound == BoundLower && s >= n.beta) return -1;
        if (bound == BoundUpper && s <= n.alpha) return -1;
        if (bound == BoundExact) {
            if (n.alpha < s && s < n.beta && move != 0) {
                Pv[n.ply][n.ply] = PvEntry{move, Board[move_from(move)]};
                PvLength[n.ply] = n.ply + 1;
            }
            return -1;
        }
    }
    // 2. A null move at the reduced depth would be no deeper than the stored
    //    search, which stayed below beta.
    if (threat) {
        n.null_ok = 0;
    } else if ((bound == BoundUpper || bound == BoundExact) && score < n.beta) {
        int margin = n.depth > NullDeepDepth ? NullTableMarginDeep : NullTableMarginShallow;
        if (n.depth <= depth + margin) n.null_ok = 0;
    }
    return 1;
}

// The node's tablebase probe: 1 when the tablebases know the position
// (*result), in small positions right below the root or after a capture
// that did not already win material for the side to move.
static int probe_tablebases(NodeState &n, int *result) {
    if (EgtbMaxPieces == 0) return 0;
    int men = NumPeones[White] + NumPeones[Black] + Piezas[White] + Piezas[Black];
    if (men > EgtbMaxPieces - 2) return 0;
    if (n.ply != 1) {
        if (!move_is_tactical(game_move(1))) return 0;
        int gain = n.side == White ? (MaterialB - MaterialN) - GameMaterialDiff
                                   : (MaterialN - MaterialB) + GameMaterialDiff;
        if (gain >= EgtbMaterialMargin) return 0;
    }
    int v = egtb_probe(n.ply);
    if (v == -1) return 0;
    EgtbHits++;
    tt_store(0, v, EgtbStoreDepth, BoundExact, 0, n.ply);
    *result = v;
    return 1;
}

// The null move: 1 when it (or its static form) decides the node (*result).
static int try_null_move(NodeState &n, int *result) {
    if (!n.null_ok || n.ss->InCheck || Piezas[n.side] == 0) return 0;
    // 1. Near the leaves a static test replaces the null search.
    if (n.depth <= NullStaticDepth && Piezas[n.side] > 3) {
        if (!null_static_test(n)) return 0;
        tt_store(0, n.beta, n.depth, BoundNullFailHigh, 0, n.ply);
        *result = n.beta;
        return 1;
    }
    // 2. Endgame guard against zugzwang.
    if (Piezas[n.side] <= 2 && n.depth >= NullGuardDepth) {
        if (n.beta != n.alpha + 1) return 0;
        if (!null_endgame_guard(n)) return 0;
        if (SearchAbort) {
            *result = 0;
            return 1;
        }
    }
    // 3. The null move itself.
    int r = search_null_move(n);
    if (SearchAbort) {
        *result = 0;
        return 1;
    }
    // 4. A fail high decides the node; a mate right after the pass is a
    //    threat.
    if (r >= n.beta) {
        NullCutoffs++;
        tt_store(0, r, n.depth, BoundNullFailHigh, 0, n.ply);
        *result = r;
        return 1;
    }
    if (r == n.ply - (MateScore - 2)) n.threat = 1;
    return 0;
}

// The static form of the null move: 1 when the static score holds beta even
// after the opponent's best capture by static exchange (or the opponent has
// none).
static int null_static_test(NodeState &n) {
    int s = evaluate(n.beta - 1, Infinity);
    if (s < n.beta) return 0;
    begin_opponent_view();
    MoveListEntry *start = MoveListEnd[n.ply];
    MoveListEntry *end = generate_captures(start);
    MoveListEnd[n.ply + 1] = end;
    int holds = 1;
    for (MoveListEntry *e = start; e < end && holds; e++)
        if (s - static_exchange(e->Move) < n.beta) holds = 0;
    end_opponent_view();
    return holds;
}

// The endgame guard: a reduced search of this node without null move; 1
// when it still reaches beta. Restores the picker, taking the cut-off move of the reduced
// search as hash move when there was none.
static int null_endgame_guard(NodeState &n) {
    int ply = n.ply;
    MoveWord hash_move = n.ss->HashMove;
    MoveWord before = PlyHistory[Ply].Move;
    int r = search_node(n.beta - 1, n.beta, n.depth - NullGuardReduction, ply, 0, n.ext_mask);
    if (hash_move != 0) {
        n.ss->HashMove = hash_move;
        n.ss->Stage = StageHashMove;
    } else if (r >= n.beta && PlyHistory[Ply].Move != before) {
        n.ss->HashMove = PlyHistory[Ply].Move;
        n.ss->Stage = StageHashMove;
    } else {
        n.ss->HashMove = 0;
        n.ss->Stage = n.ss->InCheck ? StageGenerateEvasions : StageGenerateCaptures;
    }
    MoveListEnd[ply] = MoveListEnd[ply - 1];
    return r >= n.beta;
}

// Passes the move, searches the opponent reduced, takes the pass back.
static int search_null_move(NodeState &n) {
    int ply = n.ply;
    int reduction = n.depth > NullDeepDepth ? NullReductionDeep : NullReductionShallow;
    // 1. Pass: the opponent is not in check and nothing was extended.
    do_null_move();
    n.ss[1].InCheck = 0;
    n.ss->Extensions = 0;
    NullTries++;
    // 2. The opponent's reduced search.
    int d = n.depth - reduction;
    int mask = n.ext_mask & ~field_of(SideToMove);
    int r = d <= 0 ? -quiesce(-n.beta, -n.beta + 1, d, ply + 1)
                   : -search_node(-n.beta, -n.beta + 1, d, ply + 1, 0, mask);
    // 3. Take the pass back.
    undo_null_move();
    return r;
}

// Futility margin and mark of the node; razoring lowers the depth by a ply.
static void set_futility(NodeState &n) {
    int prev = n.ss[-1].Extensions;
    if (n.ss->InCheck || n.depth > FutilityDepth || Piezas[n.opponent] <= 1 ||
        (prev & ExtendThreat))
        return;
    if (n.depth <= OnePly && Piezas[n.side] > 1) {
        n.margin = FutilityMarginSmall;
    } else if (n.depth <= 2 * OnePly) {
        if (prev == 0) n.margin = FutilityMarginLarge;
    } else if (prev == 0 && Piezas[n.opponent] > 3 &&
               Material[n.side] + RazorMaterialMargin - Material[n.opponent] <= n.alpha) {
        n.depth -= OnePly;
        n.margin = FutilityMarginLarge;
    }
    if (n.margin != 0 && Material[n.side] - Material[n.opponent] + n.margin <= n.alpha)
        n.futile = 1;
}

// The draw test of the move loop, after a move (the opponent to move): a
// repetition since the last irreversible move (one earlier occurrence), the
// fifty-move rule, or no mating material on either side.
static int draw_in_tree() {
    int base = PlyHistory[Ply].FiftyBase;
    // Two plies back cannot match: the move just made moved a piece of its
    // side for good, and one move (or pass) of the other side cannot undo it.
    for (int i = Ply - 4; i >= base && i >= 0; i -= 2)
        if (PlyHistory[i].Key == HashGlob) return 1;
    if (base + 100 < Ply) return 1;
    return insufficient_material();
}

// No pawn, rook or queen, and each side at most one minor or exactly two knights.
static int insufficient_material() {
    // The pawn counts answer most calls with two loads.
    if (NumPeones[White] | NumPeones[Black]) return 0;
    const uint64_t *pb = PieceBitboards;
    if (pb[WRook] | pb[BRook] | pb[WQueen] | pb[BQueen]) return 0;
    for (int side = Black; side <= White; side++) {
        uint64_t knights = pb[side == White ? WKnight : BKnight];
        if (Piezas[side] > 2 || (Piezas[side] == 2 && popcount(knights) != 2)) return 0;
    }
    return 1;
}

// The change of depth for the move just made (the opponent to move).
// *mates is set for a check that leaves no reply.
static int move_change(NodeState &n, MoveWord move, int count, int a, int *flags, int *mates) {
    int change = n.ply == 1 && shelter_capture(move) ? ShelterCaptureChange : -OnePly;
    if (n.ss[1].InCheck) {
        *flags = ExtendCheck;
        return check_change(n, move, change, mates);
    }
    change += quiet_change(n, move, count, flags);
    if (change > 0) change = 0;
    // Late-move reduction.
    if (count > LateMoveCount && change == -OnePly && a == n.alpha &&
        Material[n.side] - Material[n.opponent] > a - LateMoveMargin && n.depth > OnePly &&
        Piezas[n.opponent] > 1 && n.ply > 1 && n.ss[-1].Extensions == 0 && n.ss[-3].Extensions == 0)
        change = LateMoveChange;
    return change;
}

// The depth change of a checking move, from the base change; a check
// that leaves no reply sets *mates.
static int check_change(NodeState &n, MoveWord move, int change, int *mates) {
    int ply = n.ply;
    change += n.full ? OnePly : OnePly / 2;
    CheckExtensions++;
    MoveWord last = game_move(2), previous = game_move(3);
    // Checking after a root shelter capture, the opponent having gone to the
    // square of this side's previous move.
    if ((n.ss[-2].Extensions & ExtendShelterCapture) && Ply >= 3 &&
        move_to(last) == move_to(previous))
        return RecheckRepeatChange;
    MoveListEntry *end = generate_evasions(MoveListEnd[ply]);
    MoveListEnd[ply + 1] = end;
    n.ss[1].ReadyEvasions = end;
    int replies = static_cast<int>(end - MoveListEnd[ply]);
    if (replies > 5) replies = 5;
    // The same piece checks again, while the mask field of the side in check allows it.
    if (n.ss[-1].InCheck && Ply >= 3 && move_from(move) == move_to(previous) &&
        (n.ext_mask & field_of(n.opponent)))
        return change + OnePly / 2;
    if (replies == 0) {
        *mates = 1;
        return change;
    }
    change += n.full ? SingleReplyTable[replies] : SingleReplyTable[replies] / 2;
    if (move_captured(last) != 0) change += CaptureReplyBonus;
    return change;
}

// The extensions of a non-checking move (recapture, threat, pawn to
// the seventh); the caller caps the result at the node's depth.
static int quiet_change(NodeState &n, MoveWord move, int count, int *flags) {
    int change = 0;
    // Recapture; the move's own capture is tested first, being in a register.
    MoveWord last = move_captured(move) != 0 ? game_move(2) : 0;
    if (move_captured(last) != 0 && !(n.ss[-1].Extensions & ExtendRecapture)) {
        int victim = PieceValue[move_captured(move)], last_victim = PieceValue[move_captured(last)];
        if (n.beta != n.alpha + 1 && count == 1 && n.full && victim < last_victim) {
            change += LosingRecaptureBonus;
        } else if (move_to(move) == move_to(last) && victim == last_victim && victim != 100) {
            change += n.full ? OnePly : OnePly / 2;
            *flags = ExtendRecapture;
        }
    }
    // A mate threat against the mover that the material does not explain.
    if (n.threat && Material[n.opponent] - Material[n.side] < ThreatMaterialLimit) {
        change += n.full ? OnePly : OnePly / 2;
        ThreatExtensions++;
        *flags |= ExtendThreat;
    }
    // A pawn reaching its seventh rank against few pieces.
    int to = move_to(move);
    int pawn = n.side == White ? WPawn : BPawn;
    if (Board[to] == pawn && row_of(to) == (n.side == White ? 1 : 6) && Piezas[n.opponent] < 4) {
        change += OnePly;
        PawnPushExtensions++;
        *flags |= ExtendSeventh;
    }
    return change;
}

// At ply 1, a capture of a pawn of the opponent's castled king's shelter
// (three files and three home ranks of the wing where it castled).
static int shelter_capture(MoveWord move) {
    int opponent = SideToMove; // the move is made: the side whose pawn went
    if (move_captured(move) != (opponent == White ? WPawn : BPawn)) return 0;
    int square = move_to(move);
    if (move & MoveEnPassant) square += opponent == White ? -8 : 8;
    int file = file_of(square), row = row_of(square);
    int home = opponent == White ? row >= 5 : row <= 2;
    if (!home) return 0;
    uint16_t short_mark = opponent == White ? WhiteCastledShort : BlackCastledShort;
    uint16_t long_mark = opponent == White ? WhiteCastledLong : BlackCastledLong;
    return ((CastleFlags & short_mark) && file >= 5) || ((CastleFlags & long_mark) && file <= 2);
}

// The child's extension mask. A check or a tactical move sets the
// field of the side now to move to 2; a quiet move lowers the whole word by
// that field (borrowing into the other field), while the field has bits.
static int child_mask(int mask, MoveWord move, int flags, int gives_check) {
    int field = field_of(SideToMove);
    if (!(mask & field)) return mask;
    if ((flags & ExtendCheck) || move_is_tactical(move))
        return (mask & ~field) | (2 << (2 * SideToMove));
    if (!gives_check) return (mask - field) & 15;
    return mask;
}

// Searches a child node, or its quiescence search when no depth is left.
static int search_child(int alpha, int beta, int depth, int ply, int mask) {
    if (depth <= 0) return quiesce(alpha, beta, depth, ply);
    return search_node(alpha, beta, depth, ply, 1, mask);
}

// A cut-off: killers, counters, the table and the history.
static void credit_cutoff(NodeState &n, MoveWord move, int score, int count) {
    int piece = Board[move_from(move)];
    if (!move_is_tactical(move)) {
        KillerPair &k = Killers[n.ply];
        if (move == k.Move1) {
            k.Move2 = move;
            k.Piece2 = piece;
        } else {
            k.Move2 = k.Move1;
            k.Piece2 = k.Piece1;
            k.Move1 = move;
            k.Piece1 = piece;
        }
    }
    BetaCutoffs++;
    if (count == 1) FirstMoveCutoffs++;
    tt_store(move, score, n.depth, BoundLower, n.threat, n.ply);
    if (!move_is_tactical(move) && !n.ss->InCheck) history_credit(move, n.side, n.depth);
}

// The debug check of the evasions a parent hands to its child: the child is
// in check, and its evasions generated afresh (above the ready list, whose
// room the node has) are the ready list's moves in the same order.
static int ready_evasions_match(int ply, MoveListEntry *end) {
    MoveListEntry *start = MoveListEnd[ply - 1];
    if (!SearchStack[ply].InCheck || end < start || end - start > MaxMovesPerPosition) return 0;
    MoveListEntry *again = generate_evasions(end);
    if (again - end != end - start) return 0;
    for (MoveListEntry *e = start; e < end; e++)
        if (e->Move != e[end - start].Move) return 0;
    return 1;
}
