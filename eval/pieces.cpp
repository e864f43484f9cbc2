// Piece terms: the cheap patterns that always count toward the lazy
// estimate (bishop pair, trapped bishops and knights, the seventh rank)
// and the full terms behind the lazy exits and the cache (square tables,
// outposts, weak-pawn attacks, bishop mobility, bad bishops, rook files,
// queen placement) with the king-attack points.
#include <algorithm>

#include "board/board.h"
#include "eval/eval.h"
#include "eval/eval_side.h"

// Tuning values.
constexpr int32_t TrappedBishop = 180;
constexpr int32_t TrappedKnight = 150;
constexpr int32_t WeakPawnTarget = 4;
constexpr int32_t KnightBothWingsStep = 7, KnightBothWingsBase = 30, KnightBothWingsPieces = 4;
constexpr int32_t BishopNearKing = 3;
constexpr int32_t RookBehindPasser = 10;
constexpr int32_t RookHalfOpen = 7, RookOnWeakPawn = 4;
constexpr int32_t RookOpen = 15, RookDoubledOpen = 10;
constexpr int32_t QueenEarly = -10; // out before the minor pieces, or far from the king
constexpr int32_t QueenFarFiles = 4;

// Corner squares of the trapped knights (a8, h8, a7, h7 and their mirrors).
constexpr uint64_t WhiteCorners = (1ull << 0) | (1ull << 7) | (1ull << 8) | (1ull << 15);
constexpr uint64_t BlackCorners = (1ull << 56) | (1ull << 63) | (1ull << 48) | (1ull << 55);

static int trapped_by_attackers(int target, int enemy);
static int trapped_bishops();
static int trapped_knights();
template <int Us> static int knight_terms(int &points);
template <int Us> static int bishop_terms(int &points, int &mobility);
template <int Us> static int rook_terms(int &points);
template <int Us> static int queen_terms(int &points);

// Whether the enemy attacks target at least as often as the other side.
static int trapped_by_attackers(int target, int enemy) {
    int b = popcount(attackers_of(target, enemy)), w = popcount(attackers_of(target, 1 - enemy));
    return b > 0 && b >= w;
}

// 1 when the white knight on a corner square (a8, h8, a7, h7) is trapped.
int knight_trapped_white(int square) {
    switch (square) {
    case 0:
        return Board[8] == BPawn && trapped_by_attackers(10, Black); // a8: a7, c7
    case 7:
        return Board[15] == BPawn && trapped_by_attackers(13, Black); // h8: h7, f7
    case 8:
        return Board[9] == BPawn && (Board[16] == BPawn || Board[18] == BPawn);
    case 15:
        return Board[14] == BPawn && (Board[21] == BPawn || Board[23] == BPawn);
    default:
        return 0;
    }
}

// 1 when the black knight on a corner square (a1, h1, a2, h2) is trapped.
int knight_trapped_black(int square) {
    switch (square) {
    case 56:
        return Board[48] == WPawn && trapped_by_attackers(50, White); // a1: a2, c2
    case 63:
        return Board[55] == WPawn && trapped_by_attackers(53, White); // h1: h2, f2
    case 48:
        return Board[49] == WPawn && (Board[40] == WPawn || Board[42] == WPawn);
    case 55:
        return Board[54] == WPawn && (Board[45] == WPawn || Board[47] == WPawn);
    default:
        return 0;
    }
}

// A bishop shut in on a7/h7 (a2/h2) by a defended pawn, at most once a
// side; white's view.
[[gnu::noinline]] static int trapped_bishops() {
    int s = 0;
    if (Board[15] == WBishop && Board[22] == BPawn && square_attacked(22, Black))
        s -= TrappedBishop;
    else if (Board[8] == WBishop && Board[17] == BPawn && square_attacked(17, Black))
        s -= TrappedBishop;
    if (Board[55] == BBishop && Board[46] == WPawn && square_attacked(46, White))
        s += TrappedBishop;
    else if (Board[48] == BBishop && Board[41] == WPawn && square_attacked(41, White))
        s += TrappedBishop;
    return s;
}

// Knights trapped in the corners; white's view.
[[gnu::noinline]] static int trapped_knights() {
    int s = 0;
    for (uint64_t b = PieceBitboards[WKnight] & WhiteCorners; b; b &= b - 1)
        if (knight_trapped_white(lowest_square(b))) s -= TrappedKnight;
    for (uint64_t b = PieceBitboards[BKnight] & BlackCorners; b; b &= b - 1)
        if (knight_trapped_black(lowest_square(b))) s += TrappedKnight;
    return s;
}

// Bishop pair, trapped bishops and knights, rooks and queens on the
// enemy's first two ranks; added to Eval.PositionalScore.
void eval_cheap_pieces() {
    const uint64_t *pb = PieceBitboards;
    int s = 0;
    // 1. Bishop pair.
    int pawns = at_most(popcount(pb[WPawn] | pb[BPawn]), 16);
    if (popcount(pb[WBishop]) == 2) s += BishopPairValue[pawns];
    if (popcount(pb[BBishop]) == 2) s -= BishopPairValue[pawns];
    // 2-3. The rare trapped pieces, out of line so that the usual path
    // stays small.
    constexpr uint64_t WhiteShutIn = (1ull << 8) | (1ull << 15);  // a7, h7
    constexpr uint64_t BlackShutIn = (1ull << 48) | (1ull << 55); // a2, h2
    if ((pb[WBishop] & WhiteShutIn) | (pb[BBishop] & BlackShutIn)) s += trapped_bishops();
    if ((pb[WKnight] & WhiteCorners) | (pb[BKnight] & BlackCorners)) s += trapped_knights();
    // 4. Seventh rank, with the enemy king on its last two ranks.
    uint64_t top = RowMask[0] | RowMask[1], bottom = RowMask[6] | RowMask[7];
    if ((pb[WRook] & top) && (pb[BKing] & top))
        s += SeventhRankValue[at_most(popcount((pb[WRook] | pb[WQueen]) & top), 6)];
    if ((pb[BRook] & bottom) && (pb[WKing] & bottom))
        s -= SeventhRankValue[at_most(popcount((pb[BRook] | pb[BQueen]) & bottom), 6)];
    Eval.PositionalScore += s;
}

// Knight terms of side Us; adds its king-attack points.
template <int Us> static int knight_terms(int &points) {
    constexpr int Them = 1 - Us;
    uint64_t opp_pawns = pieces_of<Them>(WPawn);
    uint64_t opp_weak = Us == White ? Eval.WeakPawns[Black] : Eval.WeakPawns[White];
    int their_king = king_square<Them>(), own = Piezas[Us], s = 0;
    const int8_t *distance = KingDistance[their_king]; // distances are symmetric
    // The same for every knight: pawns on both wings with few, equal pieces.
    int wings = 0;
    if (own < KnightBothWingsPieces && own == Piezas[Them] && (opp_pawns & QueenSideFiles) &&
        (opp_pawns & KingSideFiles))
        wings = KnightBothWingsStep * own - KnightBothWingsBase;
    for (uint64_t b = pieces_of<Us>(WKnight); b; b &= b - 1) {
        int x = lowest_square(b);
        s += WeakPawnTarget * popcount(KnightAttacks[x] & opp_weak);
        if (!(opp_pawns & span_ahead<Us>(x))) {
            int v = OutpostValue[relative_square<Us>(x)];
            s += v;
            uint64_t defenders = pawn_attackers<Us>(x);
            if (defenders) {
                s += v / 2;
                if (popcount(defenders) == 2) s += 2 * v;
            }
        }
        s += wings;
        s += KnightSquare[x]; // both colours read it at the knight's own square
        points += KnightTropism[distance[x]];
    }
    return s;
}

// Bishop terms of side Us; mobility is summed apart.
template <int Us> static int bishop_terms(int &points, int &mobility) {
    constexpr int Them = 1 - Us;
    uint64_t own_pawns = pieces_of<Us>(WPawn), opp_pawns = pieces_of<Them>(WPawn);
    uint64_t opp_weak = Us == White ? Eval.WeakPawns[Black] : Eval.WeakPawns[White];
    uint64_t unsafe = pawn_attack_set<Them>() | own_pawns;
    int their_king = king_square<Them>(), s = 0;
    const int8_t *distance = KingDistance[their_king];
    uint64_t king_zone = KingAttacks[their_king];
    for (uint64_t b = pieces_of<Us>(WBishop); b; b &= b - 1) {
        int x = lowest_square(b);
        uint64_t a = bishop_attacks(x);
        mobility += BishopMobility[popcount(a & ~unsafe)];
        s += WeakPawnTarget * popcount(a & opp_weak);
        if (pawn_attackers<Us>(x) && !(opp_pawns & span_ahead<Us>(x)))
            s += OutpostValue[relative_square<Us>(x)];
        if (Piezas[Us] == 1) {
            uint64_t colour = (LightSquares & SetMask[x]) ? LightSquares : DarkSquares;
            s += BadBishop[at_most(popcount(own_pawns & colour), 8)];
        }
        points += (a & king_zone) ? BishopNearKing : KnightTropism[distance[x]];
        s += BishopSquare[relative_square<Us>(x)];
    }
    return s;
}

// Rook terms of side Us: files, doubled rooks, square table, points.
template <int Us> static int rook_terms(int &points) {
    constexpr int Them = 1 - Us;
    uint64_t own_pawns = pieces_of<Us>(WPawn), opp_pawns = pieces_of<Them>(WPawn);
    uint64_t opp_weak = Us == White ? Eval.WeakPawns[Black] : Eval.WeakPawns[White];
    uint64_t own_passed = Us == White ? Eval.PassedPawns[White] : Eval.PassedPawns[Black];
    uint64_t rooks = pieces_of<Us>(WRook);
    int their_king = king_square<Them>(), s = 0;
    const int8_t *distance = KingDistance[their_king];
    for (uint64_t b = rooks; b; b &= b - 1) {
        int x = lowest_square(b), f = file_of(x), c;
        uint64_t file = FileMask[f];
        int file_points = FileTropism[abs_int(f - file_of(their_king))];
        if (own_pawns & file) {
            if (own_pawns & file & ray_ahead<Us>(x)) {
                c = 0;
                if (own_passed & file) s += RookBehindPasser;
            } else {
                c = file_points;
            }
        } else {
            c = file_points;
            if (opp_pawns & file) {
                s += RookHalfOpen;
                if (opp_weak & file) s += RookOnWeakPawn;
            } else {
                s += RookOpen;
                uint64_t later = ~((SetMask[x] << 1) - 1); // rooks not yet visited
                if (rooks & file & later) s += RookDoubledOpen;
            }
        }
        s += RookSquare[relative_square<Us>(x)];
        points += std::max(c, RookTropism[distance[x]]);
    }
    return s;
}

// Queen terms of side Us: early development, file, square table, points.
template <int Us> static int queen_terms(int &points) {
    constexpr int Them = 1 - Us;
    constexpr uint64_t MinorHome = Us == White
                                       ? (1ull << 57) | (1ull << 58) | (1ull << 61) | (1ull << 62)
                                       : (1ull << 1) | (1ull << 2) | (1ull << 5) | (1ull << 6);
    constexpr int QueenHome = Us == White ? 59 : 3;
    uint64_t minors = pieces_of<Us>(WKnight) | pieces_of<Us>(WBishop);
    uint64_t own_pawns = pieces_of<Us>(WPawn);
    int their_king = king_square<Them>(), own_king = king_square<Us>(), s = 0;
    const int8_t *distance = KingDistance[their_king];
    for (uint64_t b = pieces_of<Us>(WQueen); b; b &= b - 1) {
        int x = lowest_square(b);
        if (x != QueenHome && (minors & MinorHome))
            s += QueenEarly;
        else if (abs_int(file_of(x) - file_of(own_king)) > QueenFarFiles)
            s += QueenEarly;
        int c = (own_pawns & ray_ahead<Us>(x))
                    ? 0
                    : FileTropism[abs_int(file_of(x) - file_of(their_king))];
        points += std::max(c, QueenTropism[distance[x]]);
        s += QueenSquare[relative_square<Us>(x)];
    }
    return s;
}

// The full piece terms (after the lazy exits and a cache miss): sets
// PieceScore and both sides' attack points.
void eval_full_pieces() {
    int pb = 0, pn = 0, mob_b = 0, mob_n = 0;
    int s = knight_terms<White>(pb) - knight_terms<Black>(pn);
    s += bishop_terms<White>(pb, mob_b) - bishop_terms<Black>(pn, mob_n);
    s += rook_terms<White>(pb) - rook_terms<Black>(pn);
    s += queen_terms<White>(pb) - queen_terms<Black>(pn);
    Eval.PieceScore = s + mob_b - mob_n;
    Eval.AttackPoints[White] = pb;
    Eval.AttackPoints[Black] = pn;
}
