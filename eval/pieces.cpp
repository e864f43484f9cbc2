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

// White's view of the corners where a knight is trapped (a8, h8, a7, h7)
// and of the squares where a bishop is shut in (a7, h7).
constexpr uint64_t KnightCorners = (1ull << 0) | (1ull << 7) | (1ull << 8) | (1ull << 15);
constexpr uint64_t BishopShutIn = (1ull << 8) | (1ull << 15);
// Ranks 8 and 7, the enemy's first two ranks for white.
constexpr uint64_t EnemyLastRanks = 0xFFFFull;

static int trapped_by_attackers(int target, int enemy);
template <int Us> static int knight_trapped(int square);
template <int Us> static int trapped_bishop();
template <int Us> static int trapped_knights_of();
static int trapped_pieces();
template <int Us> static int cheap_terms(int pawns);
template <int Us> static int knight_terms(int &points);
template <int Us> static int bishop_terms(int &points, int &mobility);
template <int Us> static int rook_terms(int &points);
template <int Us> static int queen_terms(int &points);

// Whether the enemy attacks target at least as often as the other side.
static int trapped_by_attackers(int target, int enemy) {
    int b = popcount(attackers_of(target, enemy)), w = popcount(attackers_of(target, 1 - enemy));
    return b > 0 && b >= w;
}

// 1 when Us's knight on a corner square (a8, h8, a7, h7 from Us's side) is
// trapped by the enemy pawns in front of it.
template <int Us> static int knight_trapped(int square) {
    constexpr int Them = 1 - Us;
    auto enemy_pawn_on = [](int white_view) {
        return Board[relative_square<Us>(white_view)] == code<Them>(WPawn);
    };
    switch (relative_square<Us>(square)) {
    case 0: // a8: a7, c7
        return enemy_pawn_on(8) && trapped_by_attackers(relative_square<Us>(10), Them);
    case 7: // h8: h7, f7
        return enemy_pawn_on(15) && trapped_by_attackers(relative_square<Us>(13), Them);
    case 8: // a7: b7, a6 or c6
        return enemy_pawn_on(9) && (enemy_pawn_on(16) || enemy_pawn_on(18));
    case 15: // h7: g7, f6 or h6
        return enemy_pawn_on(14) && (enemy_pawn_on(21) || enemy_pawn_on(23));
    default:
        return 0;
    }
}

// 1 when the white knight on a corner square (a8, h8, a7, h7) is trapped.
int knight_trapped_white(int square) {
    return knight_trapped<White>(square);
}

// 1 when the black knight on a corner square (a1, h1, a2, h2) is trapped.
int knight_trapped_black(int square) {
    return knight_trapped<Black>(square);
}

// The penalty for Us's bishop shut in on h7 or a7 by a defended enemy pawn
// on g6 or b6 (from Us's side); at most one a side.
template <int Us> static int trapped_bishop() {
    constexpr int Them = 1 - Us;
    constexpr int Bishop = code<Us>(WBishop), EnemyPawn = code<Them>(WPawn);
    constexpr int H7 = relative_square<Us>(15), G6 = relative_square<Us>(22);
    constexpr int A7 = relative_square<Us>(8), B6 = relative_square<Us>(17);
    if (Board[H7] == Bishop && Board[G6] == EnemyPawn && square_attacked(G6, Them))
        return TrappedBishop;
    if (Board[A7] == Bishop && Board[B6] == EnemyPawn && square_attacked(B6, Them))
        return TrappedBishop;
    return 0;
}

// The penalty for Us's knights trapped in the corners.
template <int Us> static int trapped_knights_of() {
    int s = 0;
    for (uint64_t b = pieces_of<Us>(WKnight) & relative_bits<Us>(KnightCorners); b; b &= b - 1)
        if (knight_trapped<Us>(lowest_square(b))) s += TrappedKnight;
    return s;
}

// Trapped bishops and knights of both sides, white's view; out of line
// so that the usual path stays small.
[[gnu::noinline]] static int trapped_pieces() {
    return trapped_bishop<Black>() - trapped_bishop<White>() + trapped_knights_of<Black>() -
           trapped_knights_of<White>();
}

// Us's bishop pair and its rooks and queens on the enemy's first two ranks
// while the enemy king stands there (positive good for Us).
template <int Us> static int cheap_terms(int pawns) {
    constexpr int Them = 1 - Us;
    constexpr uint64_t Last = relative_bits<Us>(EnemyLastRanks);
    int s = 0;
    if (popcount(pieces_of<Us>(WBishop)) == 2) s += BishopPairValue[pawns];
    if ((pieces_of<Us>(WRook) & Last) && (pieces_of<Them>(WKing) & Last))
        s += SeventhRankValue[at_most(
            popcount((pieces_of<Us>(WRook) | pieces_of<Us>(WQueen)) & Last), 6)];
    return s;
}

// Bishop pair, trapped bishops and knights, rooks and queens on the
// enemy's first two ranks; added to Eval.PositionalScore.
void eval_cheap_pieces() {
    const uint64_t *pb = PieceBitboards;
    int pawns = at_most(popcount(pb[WPawn] | pb[BPawn]), 16);
    int s = cheap_terms<White>(pawns) - cheap_terms<Black>(pawns);
    if ((pb[WBishop] & BishopShutIn) | (pb[BBishop] & relative_bits<Black>(BishopShutIn)) |
        (pb[WKnight] & KnightCorners) | (pb[BKnight] & relative_bits<Black>(KnightCorners)))
        s += trapped_pieces();
    Eval.PositionalScore += s;
}

// Knight terms of side Us; adds its king-attack points.
template <int Us> static int knight_terms(int &points) {
    constexpr int Them = 1 - Us;
    uint64_t opp_pawns = pieces_of<Them>(WPawn);
    uint64_t opp_weak = Eval.WeakPawns[Them];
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
    uint64_t opp_weak = Eval.WeakPawns[Them];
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
    uint64_t opp_weak = Eval.WeakPawns[Them];
    uint64_t own_passed = Eval.PassedPawns[Us];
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
