// King shelter and king safety: the six shelter scorers, the king stage
// (castling, shelter, king squares, danger flags), the king-attack blocks
// the playing style switches on, and the king-safety product.
#include <algorithm>

#include "board/board.h"
#include "eval/eval.h"
#include "eval/eval_side.h"

// Tuning values.
constexpr int32_t UncastledBase = 6;
constexpr int32_t BareShelterPenalty = 8; // shelter 0 against little material
constexpr int32_t LowMaterial = 20;
constexpr int32_t WorseShelterPenalty = 15;
constexpr int32_t ShelterGap = 3;
constexpr int32_t DangerShelter = 4, DangerMaterial = 12;
constexpr int32_t AttackShelterCap = 12;
constexpr int32_t LoneDefenderQueen = 4;
constexpr int32_t MaxAttackPoints = 36;

// By castled state: black none, short, long, then white none, short, long.
static int (*const ShelterScorers[6])() = {black_king_shelter,      black_kingside_shelter,
                                           black_queenside_shelter, white_king_shelter,
                                           white_kingside_shelter,  white_queenside_shelter};

static int open_files_for(uint64_t pawns, int a, int b, int c);
static int file_cover(uint64_t pawns, uint64_t rooks, int file, int home, int step, int pawn_code,
                      int missing_rook);
template <int Us> static int kingside_shelter();
template <int Us> static int queenside_shelter();
template <int Us> static int king_shelter();
template <int Us> static int king_file_cover(int s);
template <int Us> static int castle_and_shelter();
template <int Us> static int king_square_term();
template <int Us> static int king_danger();
template <int Us> static int king_zone_pressure();
template <int Us> static int king_attack_block();

// Castled state of a side from its castled marks (short when both are set).
int castled_state(int side) {
    return side == White ? castled_state_of<White>() : castled_state_of<Black>();
}

// 2 for each of the three files that holds none of the given pawns.
static int open_files_for(uint64_t pawns, int a, int b, int c) {
    return 2 * (!(pawns & FileMask[a]) + !(pawns & FileMask[b]) + !(pawns & FileMask[c]));
}

// Cover of a file by a pawn: 0 on the home square, 1 one step up, else 2;
// without one, 2 with a rook on the file, else missing_rook.
static int file_cover(uint64_t pawns, uint64_t rooks, int file, int home, int step, int pawn_code,
                      int missing_rook) {
    if (pawns & FileMask[file])
        return Board[home] == pawn_code ? 0 : Board[step] == pawn_code ? 1 : 2;
    return (rooks & FileMask[file]) ? 2 : missing_rook;
}

// Cover of Us's king castled short (files f, g, h); squares are named from
// white's side. White counts the h-file before the g-file and black after
// it, so that a fianchetto bishop halves black's f- and g-terms only.
template <int Us> static int kingside_shelter() {
    constexpr int Them = 1 - Us;
    constexpr int Pawn = code<Us>(WPawn), EnemyPawn = code<Them>(WPawn);
    // The fianchetto square g2 is light, g7 dark.
    constexpr uint64_t Fianchetto = Us == White ? LightSquares : DarkSquares;
    constexpr uint16_t TheirLong =
        Us == White ? BlackCastledLong | BlackLongRight : WhiteCastledLong | WhiteLongRight;
    constexpr int F2 = relative_square<Us>(53), G2 = relative_square<Us>(54);
    constexpr int G3 = relative_square<Us>(46), H2 = relative_square<Us>(55);
    constexpr int F3 = relative_square<Us>(45), H3 = relative_square<Us>(47);
    uint64_t own = pieces_of<Us>(WPawn), rooks = pieces_of<Us>(WRook);
    int s = (own & FileMask[5]) ? (Board[F2] == Pawn ? 0 : 1) : (rooks & FileMask[5]) ? 2 : 4;
    if (Us == White) s += file_cover(own, rooks, 7, H2, H3, Pawn, 4);
    if (Board[G2] != Pawn) {
        if (own & FileMask[6]) {
            s += 1;
            if (Board[G3] != Pawn)
                s += 1;
            else if (Board[G2] == code<Us>(WBishop))
                s >>= 1; // fianchetto
        } else {
            s += (rooks & FileMask[6]) ? 2 : 5;
        }
        if (pieces_of<Them>(WQueen) &&
            (Board[F3] == EnemyPawn || Board[H3] == EnemyPawn ||
             (!(pieces_of<Us>(WBishop) & Fianchetto) && (pieces_of<Them>(WBishop) & Fianchetto))))
            s += 3;
    }
    if (Us == Black) s += file_cover(own, rooks, 7, H2, H3, Pawn, 4);
    if (CastleFlags & TheirLong) s += open_files_for(pieces_of<Them>(WPawn), 5, 6, 7);
    return s;
}

// Cover of Us's king castled long (files a, b, c); squares are named from
// white's side. Black's bishop term also needs an enemy queen, and an open
// c-file costs black 4 where it costs white 5.
template <int Us> static int queenside_shelter() {
    constexpr int Them = 1 - Us;
    constexpr int Pawn = code<Us>(WPawn);
    // The fianchetto square b2 is dark, b7 light.
    constexpr uint64_t Fianchetto = Us == White ? DarkSquares : LightSquares;
    constexpr uint16_t TheirShort =
        Us == White ? BlackCastledShort | BlackShortRight : WhiteCastledShort | WhiteShortRight;
    constexpr int OpenCFile = Us == White ? 5 : 4;
    constexpr int A2 = relative_square<Us>(48), A3 = relative_square<Us>(40);
    constexpr int B2 = relative_square<Us>(49), B3 = relative_square<Us>(41);
    constexpr int C2 = relative_square<Us>(50), C3 = relative_square<Us>(42);
    uint64_t own = pieces_of<Us>(WPawn), rooks = pieces_of<Us>(WRook);
    int s = file_cover(own, rooks, 0, A2, A3, Pawn, 4);
    if (Board[B2] != Pawn) {
        if (own & FileMask[1]) {
            s += 2;
            if (Board[B3] != Pawn)
                s += 1;
            else if (Board[B2] == code<Us>(WBishop))
                s >>= 1;
            else if ((Us == White || pieces_of<Them>(WQueen)) &&
                     !(pieces_of<Us>(WBishop) & Fianchetto) &&
                     (pieces_of<Them>(WBishop) & Fianchetto))
                s += 3;
        } else {
            s += (rooks & FileMask[1]) ? 2 : 5;
        }
    }
    s += file_cover(own, rooks, 2, C2, C3, Pawn, OpenCFile);
    if (CastleFlags & TheirShort) s += open_files_for(pieces_of<Them>(WPawn), 0, 1, 2);
    return s;
}

// Cover of Us's uncastled king: the better castle side still allowed, at
// most 6, plus the open files around the king. No cover is below 0, so a
// perfect short side needs no look at the long one.
template <int Us> static int king_shelter() {
    constexpr uint16_t ShortRight = Us == White ? WhiteShortRight : BlackShortRight;
    constexpr uint16_t LongRight = Us == White ? WhiteLongRight : BlackLongRight;
    int s = UncastledBase;
    if (CastleFlags & ShortRight) s = std::min(s, kingside_shelter<Us>());
    if (s && (CastleFlags & LongRight)) s = std::min(s, queenside_shelter<Us>());
    return king_file_cover<Us>(s);
}

// Open files around an uncastled king (files wrap from a to h).
template <int Us> static int king_file_cover(int s) {
    constexpr int Them = 1 - Us;
    uint64_t own = pieces_of<Us>(WPawn), opp = pieces_of<Them>(WPawn);
    int kf = file_of(king_square<Us>());
    for (int d = -1; d <= 1; d++) {
        int f = (kf + d) & 7;
        if (opp & FileMask[f]) continue;
        s += 1;
        if (!(own & FileMask[f])) s += d == 0 ? 3 : 1;
    }
    return s;
}

// The six shelter scorers, one per side and castled state.
int white_king_shelter() {
    return king_shelter<White>();
}
int white_kingside_shelter() {
    return kingside_shelter<White>();
}
int white_queenside_shelter() {
    return queenside_shelter<White>();
}
int black_king_shelter() {
    return king_shelter<Black>();
}
int black_kingside_shelter() {
    return kingside_shelter<Black>();
}
int black_queenside_shelter() {
    return queenside_shelter<Black>();
}

// Castling bonus of Us and the shelter score of its king, halved without
// an enemy queen (positive good for Us).
template <int Us> static int castle_and_shelter() {
    constexpr int Them = 1 - Us;
    int c = castled_state_of<Us>();
    int term = CastleBonus[c];
    int shelter = ShelterScorers[(Us == White ? 3 : 0) + c]();
    if (Eval.NonPawn[Them] < LowMaterial && shelter == 0) term -= BareShelterPenalty;
    if (!pieces_of<Them>(WQueen)) shelter >>= 1;
    Eval.ShelterScore[Us] = shelter;
    return term;
}

// Us's king square, blended by the enemy's material, with the shelter
// penalty in the middle game; scaled by 128.
template <int Us> static int king_square_term() {
    constexpr int Them = 1 - Us;
    int k = relative_square<Us>(king_square<Us>()), enemy = Eval.NonPawn[Them];
    return EndgameWeight[enemy] * KingSquareEnd[k] +
           MiddlegameWeight[enemy] * (KingSquareMiddle[k] + ShelterPenalty[Eval.ShelterScore[Us]]);
}

// Us's danger bit (1 for white, 2 for black) when its shelter is poor and
// the enemy has material to attack with.
template <int Us> static int king_danger() {
    constexpr int Them = 1 - Us;
    bool danger = Eval.ShelterScore[Us] > DangerShelter && Eval.NonPawn[Them] > DangerMaterial;
    return danger ? (Us == White ? 1 : 2) : 0;
}

// Castling, shelter and king-square terms into Eval.PositionalScore; shelter
// scores and danger flags for the later blocks.
void eval_king_stage() {
    int term = castle_and_shelter<White>();
    term -= castle_and_shelter<Black>();
    // Only the root side is punished for the worse shelter.
    const int32_t *shelter = Eval.ShelterScore;
    if (RootSide == White && shelter[White] > shelter[Black] + ShelterGap)
        term -= WorseShelterPenalty;
    if (RootSide == Black && shelter[Black] > shelter[White] + ShelterGap)
        term += WorseShelterPenalty;
    int k = (king_square_term<White>() - king_square_term<Black>()) / 128;
    Eval.PositionalScore = term + k + Eval.ExtraScore;
    Eval.KingDangerFlags = StyleMask & (king_danger<White>() | king_danger<Black>());
}

// Pressure on the squares next to Us's king: per square, attackers beyond
// the defenders (plus 4 when a lone king faces the queen among several).
template <int Us> static int king_zone_pressure() {
    constexpr int Them = 1 - Us;
    int count = 0;
    uint64_t queen = pieces_of<Them>(WQueen);
    for (uint64_t zone = KingAttacks[king_square<Us>()]; zone; zone &= zone - 1) {
        int q = lowest_square(zone);
        uint64_t att = attackers_of(q, Them);
        if (!att) continue;
        int b = popcount(att), w = popcount(attackers_of(q, Us));
        int d = b - w + 1;
        if (w == 1 && d > 1 && (att & queen)) d += LoneDefenderQueen;
        if (d > 0) count += d;
    }
    return count;
}

// The attack block for Us's king in danger: how much the pressure on it
// is worth to the enemy. Caps Us's shelter score for the product as well.
template <int Us> static int king_attack_block() {
    constexpr int Them = 1 - Us;
    int count = king_zone_pressure<Us>();
    Eval.ShelterScore[Us] = std::min(Eval.ShelterScore[Us], AttackShelterCap);
    if (count <= 0) return 0;
    return count * MiddlegameWeight[Eval.NonPawn[Them]] * Eval.ShelterScore[Us] / 32;
}

// The king-attack blocks for kings in danger; returns the changed score.
int eval_king_attacks(int s) {
    if (Eval.KingDangerFlags & 1) s -= king_attack_block<White>();
    if (Eval.KingDangerFlags & 2) s += king_attack_block<Black>();
    return s;
}

// Attack points weighed by the defender's shelter.
void eval_king_safety() {
    int pb = at_most(Eval.AttackPoints[White], MaxAttackPoints),
        pn = at_most(Eval.AttackPoints[Black], MaxAttackPoints);
    Eval.KingSafetyScore = (ShelterScale[Eval.ShelterScore[Black]] * AttackScale[pb] -
                            ShelterScale[Eval.ShelterScore[White]] * AttackScale[pn]) >>
                           5;
}
