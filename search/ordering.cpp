// Move ordering: the staged move picker, static exchange, killer validity
// and the history counters of quiet moves.
#include "search/search.h"

// The exchange stage hands out captures whose exchange value is above this.
constexpr int ExchangeThreshold = -50;
// Evasions valued at or below this are never handed out.
constexpr int EvasionFloor = -32767;
// One gain per capture of an exchange; enough for any legal board.
constexpr int MaxExchangeGains = 32;
// The lines each piece code slides along, for the x-rays of an exchange.
constexpr uint8_t DiagonalSlider = 1, StraightSlider = 2;
constexpr uint8_t SliderLines[13] = {0, 0, 0, 1, 2, 3, 0, 0, 0, 1, 2, 3, 0};
// The rays of each Direction code (0 has none).
static const uint64_t *const RaysByDirection[9] = {nullptr,      RayNorthEast, RayEast,
                                                   RaySouthEast, RaySouth,     RaySouthWest,
                                                   RayWest,      RayNorthWest, RayNorth};

// Stands for a stage not handed out: no move word has every bit set.
constexpr MoveWord NotTried = ~MoveWord{0};

[[gnu::noinline]] static MoveListEntry *staged_move(int ply);
static inline MoveListEntry *pick_quiet(int ply);
static MoveListEntry *select_best(MoveListEntry *start, MoveListEntry *end, int floor);
static MoveListEntry *pick_capture(int ply, int floor);
static MoveListEntry *push_move(int ply, MoveWord move);
static MoveListEntry *pick_killer(int ply, MoveWord move, int piece, uint8_t tried,
                                  PickerStage next);
static void set_exchange_values(MoveListEntry *start, MoveListEntry *end);
static void tried_words(int mask, MoveWord hash_move, MoveWord killer1, MoveWord killer2,
                        MoveWord words[3]);
static inline int next_gap(int gap);
static void shell_sort(MoveListEntry *list, int n);
static uint64_t xray_behind(int target, int square);
[[gnu::noinline]] static int exchange_sequence(int target, uint64_t attackers, int first_gain,
                                               int on_target);

// Hands out the next move of the ply's list, generating lazily by stage.
// Most calls come in the quiet stage: it is tested first.
MoveListEntry *next_move(int ply) {
    if (SearchStack[ply].Stage == StageQuiet) return pick_quiet(ply);
    return staged_move(ply);
}

// next_move for every stage; out of line, so that the quiet stage's calls
// stay cheap.
static MoveListEntry *staged_move(int ply) {
    SearchPly &s = SearchStack[ply];
    MoveListEntry *start = MoveListEnd[ply - 1];
    for (;;) {
        switch (s.Stage) {
        case StageHashMove:
            s.Stage = s.InCheck ? StageGenerateEvasions : StageGenerateCaptures;
            s.Tried |= TriedHashMove;
            return push_move(ply, s.HashMove);
        case StageGenerateEvasions:
            take_evasions(ply, generate_evasions(start));
            [[fallthrough]];
        case StageEvasions: {
            // The hash move stays in this list: a legal one comes out twice.
            MoveListEntry *e = select_best(start, MoveListEnd[ply], EvasionFloor + 1);
            return e;
        }
        case StageGenerateCaptures:
            MoveListEnd[ply] = generate_captures(start);
            s.Stage = MoveListEnd[ply] == start ? StageKiller1 : StageGoodCaptures;
            break;
        case StageGoodCaptures: {
            MoveListEntry *e = pick_capture(ply, 0);
            if (e != nullptr) return e;
            set_exchange_values(start, MoveListEnd[ply]);
            s.Stage = StageExchanges;
            break;
        }
        case StageExchanges: {
            MoveListEntry *e = pick_capture(ply, ExchangeThreshold + 1);
            if (e != nullptr) return e;
            s.Stage = StageKiller1;
            break;
        }
        case StageKiller1: {
            const KillerPair &k = Killers[ply];
            MoveListEntry *e = pick_killer(ply, k.Move1, k.Piece1, TriedKiller1, StageKiller2);
            if (e != nullptr) return e;
            break;
        }
        case StageKiller2: {
            const KillerPair &k = Killers[ply];
            MoveListEntry *e =
                pick_killer(ply, k.Move2, k.Piece2, TriedKiller2, StageGenerateQuiet);
            if (e != nullptr) return e;
            break;
        }
        case StageGenerateQuiet:
            // After any losing captures the exchange stage left: they sort
            // below every history value and so come out last.
            MoveListEnd[ply] = generate_quiet_moves(MoveListEnd[ply]);
            shell_sort(start, static_cast<int>(MoveListEnd[ply] - start));
            tried_words(s.Tried, s.HashMove, Killers[ply].Move1, Killers[ply].Move2, s.QuietSkip);
            s.Stage = StageQuiet;
            [[fallthrough]];
        case StageQuiet:
            return pick_quiet(ply);
        default:
            return nullptr;
        }
    }
}

// The quiet stage: the last entry of the sorted list that was not handed out
// already, dropping those that were; nullptr at the list's start.
static inline MoveListEntry *pick_quiet(int ply) {
    const SearchPly &s = SearchStack[ply];
    MoveListEntry *start = MoveListEnd[ply - 1], *end = MoveListEnd[ply];
    if (s.Tried == 0) return end > start ? end - 1 : nullptr;
    // The moves handed out, as already_tried knows them.
    const MoveWord hash = s.QuietSkip[0], killer1 = s.QuietSkip[1], killer2 = s.QuietSkip[2];
    for (; end > start; end--) {
        const MoveWord m = end[-1].Move;
        if (m != hash && m != killer1 && m != killer2) break;
    }
    MoveListEnd[ply] = end;
    return end > start ? end - 1 : nullptr;
}

// The entry of greatest Value not below floor, scanning from the end so that
// among equals the one nearest the end wins; nullptr when none qualifies.
static MoveListEntry *select_best(MoveListEntry *start, MoveListEntry *end, int floor) {
    MoveListEntry *best = nullptr;
    for (MoveListEntry *e = end; e-- > start;)
        if (e->Value >= floor && (best == nullptr || e->Value > best->Value)) best = e;
    return best;
}

// The good-capture and exchange stages: the best capture at or above floor,
// dropping the hash move (already tried) when it comes up.
static MoveListEntry *pick_capture(int ply, int floor) {
    MoveListEntry *start = MoveListEnd[ply - 1];
    for (;;) {
        MoveListEntry *e = select_best(start, MoveListEnd[ply], floor);
        if (e == nullptr || e->Move != SearchStack[ply].HashMove) return e;
        *e = *--MoveListEnd[ply];
    }
}

// Appends a move at the list end and returns its entry (Value untouched).
static MoveListEntry *push_move(int ply, MoveWord move) {
    MoveListEntry *e = MoveListEnd[ply]++;
    e->Move = move;
    return e;
}

// The killer stages: hands out a killer that differs from the hash move and
// can still be played; always moves on to the next stage.
static MoveListEntry *pick_killer(int ply, MoveWord move, int piece, uint8_t tried,
                                  PickerStage next) {
    SearchPly &s = SearchStack[ply];
    s.Stage = next;
    if (move == s.HashMove || !move_still_valid(move, piece)) return nullptr;
    s.Tried |= tried;
    return push_move(ply, move);
}

// The evasion stage's list: the evasions generated from the ply's list start
// up to end, valued by static exchange.
void take_evasions(int ply, MoveListEntry *end) {
    MoveListEnd[ply] = end;
    set_exchange_values(MoveListEnd[ply - 1], end);
    SearchStack[ply].Stage = StageEvasions;
}

// Replaces every entry's Value by its static exchange value.
static void set_exchange_values(MoveListEntry *start, MoveListEntry *end) {
    for (MoveListEntry *e = start; e < end; e++)
        e->Value = static_exchange(e->Move);
}

// The gap of the Shell sort's pass after the pass of this gap; 0 ends it.
static inline int next_gap(int gap) {
    return (gap > 1 && gap < 5) ? 1 : gap * 5 / 11;
}

// Ascending Shell sort by Value with the gap sequence n, n*5/11, ..., 1 (the
// pass of gap n itself does nothing). An entry already in order with its
// predecessor is passed over before any copy.
static void shell_sort(MoveListEntry *list, int n) {
    MoveListEntry *end = list + n;
    for (int gap = next_gap(n); gap > 0; gap = next_gap(gap)) {
        MoveListEntry *low = list + gap;
        for (MoveListEntry *p = low; p < end; p++) {
            const MoveListEntry moving = *p;
            if (!(moving.Value < p[-gap].Value)) continue;
            MoveListEntry *q = p;
            do {
                *q = q[-gap];
                q -= gap;
            } while (q >= low && moving.Value < q[-gap].Value);
            *q = moving;
        }
    }
}

// The hash move and killers the mask records as handed out, NotTried for
// the others.
static void tried_words(int mask, MoveWord hash_move, MoveWord killer1, MoveWord killer2,
                        MoveWord words[3]) {
    words[0] = (mask & TriedHashMove) ? hash_move : NotTried;
    words[1] = (mask & TriedKiller1) ? killer1 : NotTried;
    words[2] = (mask & TriedKiller2) ? killer2 : NotTried;
}

// 1 when the move is one the mask records as handed out already.
int already_tried(MoveWord move, int mask, MoveWord hash_move, MoveWord killer1, MoveWord killer2) {
    MoveWord words[3];
    tried_words(mask, hash_move, killer1, killer2, words);
    return move == words[0] || move == words[1] || move == words[2];
}

// Credits a quiet move in the history table; saturates so that the
// generator's signed copy never wraps.
void history_credit(MoveWord move, int side, int depth) {
    uint32_t &counter = History[move & 4095][side];
    uint64_t credited = static_cast<uint64_t>(counter) + depth * depth / 4096 + 1;
    counter = credited > HistoryMax ? HistoryMax : static_cast<uint32_t>(credited);
}

// ---------------------------------------------------------------------------
// Static exchange
// ---------------------------------------------------------------------------

// The slider (either colour) standing behind the piece on square, seen from
// target along their common line; empty when there is none.
static uint64_t xray_behind(int target, int square) {
    const int d = Direction[target][square];
    if (d == 0) return 0;
    const uint64_t beyond = RaysByDirection[d][square] & all_occupied();
    if (beyond == 0) return 0;
    // The nearest piece beyond: rays toward higher squares run upward.
    const int next = square > target ? lowest_square(beyond) : highest_square(beyond);
    return (SliderLines[Board[next]] & ((d & 1) ? DiagonalSlider : StraightSlider)) ? SetMask[next]
                                                                                    : 0;
}

// Material balance for the side to move of the exchange on the move's target
// square. The piece moving first counts as itself (a promoting pawn as a pawn)
// and no x-ray behind it is added.
int static_exchange(MoveWord move) {
    const int target = move_to(move), from = move_from(move);
    // 1. The gain of the move itself.
    int gain = PieceValue[move_captured(move)];
    if (move_promotion(move) != 0) gain += PieceValue[move_promotion(move)] - 100;
    // 2. Every attacker of the target except the piece moving first; without
    //    a defender the move's own gain stands.
    const uint64_t attackers = all_attackers_of(target) & ~SetMask[from];
    if ((attackers & Occupied[SideToMove ^ 1]) == 0) return gain;
    return exchange_sequence(target, attackers, gain, PieceValue[Board[from]]);
}

// The recaptures of static_exchange on target, the defenders to move: the
// attackers left, the gain of the first capture and the value of the piece
// that made it. Out of line, so that an undefended target costs little.
static int exchange_sequence(int target, uint64_t attackers, int first_gain, int on_target) {
    int gain[MaxExchangeGains];
    gain[0] = first_gain;
    int side = SideToMove ^ 1;
    uint64_t mine = attackers & Occupied[side];
    int n = 1;
    for (;;) {
        // 1. Least valuable kind (the lowest code of the side), highest
        //    square within it.
        int square = highest_square(mine), code = Board[square];
        for (uint64_t rest = mine ^ SetMask[square]; rest != 0;) {
            const int s = highest_square(rest);
            rest ^= SetMask[s];
            if (Board[s] < code) {
                square = s;
                code = Board[s];
            }
        }
        gain[n] = on_target - gain[n - 1];
        n++;
        on_target = PieceValue[code];
        attackers ^= SetMask[square];
        attackers |= xray_behind(target, square);
        side ^= 1;
        mine = attackers & Occupied[side];
        if (mine == 0 || n == MaxExchangeGains) break;
    }
    // 2. Each side stops capturing when going on would lose.
    for (int k = n - 1; k > 0; k--)
        if (-gain[k] < gain[k - 1]) gain[k - 1] = -gain[k];
    return gain[0];
}

// ---------------------------------------------------------------------------
// Killer validity
// ---------------------------------------------------------------------------

// 1 when the stored killer {move, piece} can still be played (pseudo-legally).
int move_still_valid(MoveWord move, int piece) {
    int from = move_from(move), to = move_to(move), captured = move_captured(move);
    int white = SideToMove == White;
    // 1. Colours of the mover and the victim (never a king).
    if (white ? (piece < WPawn || piece > WKing) : (piece < BPawn || piece > BKing)) return 0;
    if (captured != 0 &&
        (white ? (captured < BPawn || captured > BQueen) : (captured < WPawn || captured > WQueen)))
        return 0;
    // 2. The piece is still there and the target holds the same victim.
    if (Board[from] != piece) return 0;
    if (Board[to] != captured && !((move & MoveEnPassant) && to == EnPassantSquare)) return 0;
    // 3. The piece can still reach the target.
    uint64_t to_bit = SetMask[to];
    switch (white ? piece : piece - 6) {
    case WPawn:
        if ((white ? PawnAttacksB[from] : PawnAttacksN[from]) & to_bit) return 1;
        {
            int ahead = white ? from - 8 : from + 8;
            return ahead >= 0 && ahead < 64 && Board[ahead] == Empty;
        }
    case WKnight:
        return (KnightAttacks[from] & to_bit) != 0;
    case WBishop:
        return (bishop_attacks(from) & to_bit) != 0;
    case WRook:
        return (rook_attacks(from) & to_bit) != 0;
    case WQueen:
        return (queen_attacks(from) & to_bit) != 0;
    default:
        break;
    }
    if (KingAttacks[from] & to_bit) return 1;
    if (move & MoveCastleShort) return castling_allowed(SideToMove, 0);
    if (move & MoveCastleLong) return castling_allowed(SideToMove, 1);
    return 0;
}
