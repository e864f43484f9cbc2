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
template <int Us> static int king_file_cover(int s);
static int king_zone_pressure(int king, int defender);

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

// Cover of the white king castled short (files f, h, then g).
int white_kingside_shelter() {
    uint64_t wp = PieceBitboards[WPawn], wr = PieceBitboards[WRook];
    int s = (wp & FileMask[5]) ? (Board[53] == WPawn ? 0 : 1) : (wr & FileMask[5]) ? 2 : 4;
    s += file_cover(wp, wr, 7, 55, 47, WPawn, 4);
    if (Board[54] != WPawn) {
        if (wp & FileMask[6]) {
            s += 1;
            if (Board[46] != WPawn)
                s += 1;
            else if (Board[54] == WBishop)
                s >>= 1; // fianchetto
        } else {
            s += (wr & FileMask[6]) ? 2 : 5;
        }
        uint64_t wb = PieceBitboards[WBishop], bb = PieceBitboards[BBishop];
        if (PieceBitboards[BQueen] && (Board[45] == BPawn || Board[47] == BPawn ||
                                       (!(wb & LightSquares) && (bb & LightSquares))))
            s += 3;
    }
    if (CastleFlags & (BlackCastledLong | BlackLongRight))
        s += open_files_for(PieceBitboards[BPawn], 5, 6, 7);
    return s;
}

// Cover of the black king castled short (files f, g, then h: the g7
// bishop halves only the f- and g-terms).
int black_kingside_shelter() {
    uint64_t bp = PieceBitboards[BPawn], br = PieceBitboards[BRook];
    int s = (bp & FileMask[5]) ? (Board[13] == BPawn ? 0 : 1) : (br & FileMask[5]) ? 2 : 4;
    if (Board[14] != BPawn) {
        if (bp & FileMask[6]) {
            s += 1;
            if (Board[22] != BPawn)
                s += 1;
            else if (Board[14] == BBishop)
                s >>= 1; // fianchetto
        } else {
            s += (br & FileMask[6]) ? 2 : 5;
        }
        uint64_t wb = PieceBitboards[WBishop], bb = PieceBitboards[BBishop];
        if (PieceBitboards[WQueen] && (Board[21] == WPawn || Board[23] == WPawn ||
                                       (!(bb & DarkSquares) && (wb & DarkSquares))))
            s += 3;
    }
    s += file_cover(bp, br, 7, 15, 23, BPawn, 4);
    if (CastleFlags & (WhiteCastledLong | WhiteLongRight))
        s += open_files_for(PieceBitboards[WPawn], 5, 6, 7);
    return s;
}

// Cover of the white king castled long (files a, b, c).
int white_queenside_shelter() {
    uint64_t wp = PieceBitboards[WPawn], wr = PieceBitboards[WRook];
    int s = file_cover(wp, wr, 0, 48, 40, WPawn, 4);
    if (Board[49] != WPawn) {
        if (wp & FileMask[1]) {
            s += 2;
            if (Board[41] != WPawn)
                s += 1;
            else if (Board[49] == WBishop)
                s >>= 1;
            else if (!(PieceBitboards[WBishop] & DarkSquares) &&
                     (PieceBitboards[BBishop] & DarkSquares))
                s += 3;
        } else {
            s += (wr & FileMask[1]) ? 2 : 5;
        }
    }
    s += file_cover(wp, wr, 2, 50, 42, WPawn, 5);
    if (CastleFlags & (BlackCastledShort | BlackShortRight))
        s += open_files_for(PieceBitboards[BPawn], 0, 1, 2);
    return s;
}

// Cover of the black king castled long; unlike white's, the bishop term
// needs an enemy queen and an open c-file costs 4, not 5.
int black_queenside_shelter() {
    uint64_t bp = PieceBitboards[BPawn], br = PieceBitboards[BRook];
    int s = file_cover(bp, br, 0, 8, 16, BPawn, 4);
    if (Board[9] != BPawn) {
        if (bp & FileMask[1]) {
            s += 2;
            if (Board[17] != BPawn)
                s += 1;
            else if (Board[9] == BBishop)
                s >>= 1;
            else if (PieceBitboards[WQueen] && !(PieceBitboards[BBishop] & LightSquares) &&
                     (PieceBitboards[WBishop] & LightSquares))
                s += 3;
        } else {
            s += (br & FileMask[1]) ? 2 : 5;
        }
    }
    s += file_cover(bp, br, 2, 10, 18, BPawn, 4);
    if (CastleFlags & (WhiteCastledShort | WhiteShortRight))
        s += open_files_for(PieceBitboards[WPawn], 0, 1, 2);
    return s;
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

// Cover of the uncastled white king: the better castle side still allowed,
// at most 6, plus the open files around the king. No cover is below 0, so
// a perfect short side needs no look at the long one.
int white_king_shelter() {
    int s = UncastledBase;
    if (CastleFlags & WhiteShortRight) s = std::min(s, white_kingside_shelter());
    if (s && (CastleFlags & WhiteLongRight)) s = std::min(s, white_queenside_shelter());
    return king_file_cover<White>(s);
}

// Cover of the uncastled black king.
int black_king_shelter() {
    int s = UncastledBase;
    if (CastleFlags & BlackShortRight) s = std::min(s, black_kingside_shelter());
    if (s && (CastleFlags & BlackLongRight)) s = std::min(s, black_queenside_shelter());
    return king_file_cover<Black>(s);
}

// Castling, shelter and king-square terms into Eval.PositionalScore; shelter
// scores and danger flags for the later blocks.
void eval_king_stage() {
    int cb = castled_state_of<White>(), cn = castled_state_of<Black>();
    // 1-2. Castling bonus and shelter, halved without an enemy queen.
    int term = CastleBonus[cb] - CastleBonus[cn];
    Eval.ShelterScore[White] = ShelterScorers[3 + cb]();
    if (Eval.NonPawn[Black] < LowMaterial && Eval.ShelterScore[White] == 0)
        term -= BareShelterPenalty;
    if (!PieceBitboards[BQueen]) Eval.ShelterScore[White] >>= 1;
    Eval.ShelterScore[Black] = ShelterScorers[cn]();
    if (Eval.NonPawn[White] < LowMaterial && Eval.ShelterScore[Black] == 0)
        term += BareShelterPenalty;
    if (!PieceBitboards[WQueen]) Eval.ShelterScore[Black] >>= 1;
    // 3. Only the root side is punished for the worse shelter.
    if (RootSide == White && Eval.ShelterScore[White] > Eval.ShelterScore[Black] + ShelterGap)
        term -= WorseShelterPenalty;
    if (RootSide == Black && Eval.ShelterScore[Black] > Eval.ShelterScore[White] + ShelterGap)
        term += WorseShelterPenalty;
    // 4. King squares, blended by the enemy's material.
    int wk = PosReyB, bk = Mirror(PosReyN);
    int k = (EndgameWeight[Eval.NonPawn[Black]] * KingSquareEnd[wk] +
             MiddlegameWeight[Eval.NonPawn[Black]] *
                 (KingSquareMiddle[wk] + ShelterPenalty[Eval.ShelterScore[White]]) -
             EndgameWeight[Eval.NonPawn[White]] * KingSquareEnd[bk] -
             MiddlegameWeight[Eval.NonPawn[White]] *
                 (KingSquareMiddle[bk] + ShelterPenalty[Eval.ShelterScore[Black]])) /
            128;
    // 5-6. Result and danger.
    Eval.PositionalScore = term + k + Eval.ExtraScore;
    int danger =
        (Eval.ShelterScore[White] > DangerShelter && Eval.NonPawn[Black] > DangerMaterial ? 1 : 0) |
        (Eval.ShelterScore[Black] > DangerShelter && Eval.NonPawn[White] > DangerMaterial ? 2 : 0);
    Eval.KingDangerFlags = StyleMask & danger;
}

// Pressure on the squares next to a king: per square, attackers beyond the
// defenders (plus 4 when a lone king faces the queen among several).
static int king_zone_pressure(int king, int defender) {
    int attacker = 1 - defender, count = 0;
    uint64_t queen = PieceBitboards[attacker == White ? WQueen : BQueen];
    for (uint64_t zone = KingAttacks[king]; zone; zone &= zone - 1) {
        int q = lowest_square(zone);
        uint64_t att = attackers_of(q, attacker);
        if (!att) continue;
        int b = popcount(att), w = popcount(attackers_of(q, defender));
        int d = b - w + 1;
        if (w == 1 && d > 1 && (att & queen)) d += LoneDefenderQueen;
        if (d > 0) count += d;
    }
    return count;
}

// The king-attack blocks for kings in danger; returns the changed score.
int eval_king_attacks(int s) {
    if (Eval.KingDangerFlags & 1) {
        int count = king_zone_pressure(PosReyB, White);
        Eval.ShelterScore[White] = std::min(Eval.ShelterScore[White], AttackShelterCap);
        if (count > 0)
            s -= count * MiddlegameWeight[Eval.NonPawn[Black]] * Eval.ShelterScore[White] / 32;
    }
    if (Eval.KingDangerFlags & 2) {
        int count = king_zone_pressure(PosReyN, Black);
        Eval.ShelterScore[Black] = std::min(Eval.ShelterScore[Black], AttackShelterCap);
        if (count > 0)
            s += count * MiddlegameWeight[Eval.NonPawn[White]] * Eval.ShelterScore[Black] / 32;
    }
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
