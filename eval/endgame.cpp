// Phase-dependent knowledge: development terms in the opening; later the
// bare-king mates, the opposition, bishops of opposite colours and the
// rules by which a side cannot win (sets that side's WinCap to 0).
#include "board/board.h"
#include "eval/eval.h"
#include "eval/eval_side.h"

// Tuning values.
constexpr int32_t BlockedCentrePawn = 10;
constexpr int32_t BlockedCPawn = 10;
constexpr int32_t MateBase = 900;
constexpr int32_t KingApproach = 6;
constexpr int32_t Opposition = 7;
constexpr int32_t NearlyEqualMaterial = 3;

static int bare_king_ending(int *score);
static void opposition_and_bishops();
template <int Us> static void cannot_win_rules();
template <int Us> static int wrong_bishop_draw();

// Development terms of the opening (white's view).
int eval_development() {
    int s = 0;
    // Centre pawns at home, blocked by a piece in front.
    if (Board[52] == WPawn && Board[44] != Empty) s -= BlockedCentrePawn; // e2, e3
    if (Board[51] == WPawn && Board[43] != Empty) s -= BlockedCentrePawn; // d2, d3
    if (Board[12] == BPawn && Board[20] != Empty) s += BlockedCentrePawn; // e7, e6
    if (Board[11] == BPawn && Board[19] != Empty) s += BlockedCentrePawn; // d7, d6
    // In a closed d-file centre, a knight in front of the c-pawn.
    if (Board[35] == WPawn && Board[27] == BPawn) {
        if (Board[50] == WPawn && Board[42] == WKnight) s -= BlockedCPawn;
        if (Board[10] == BPawn && Board[18] == BKnight) s += BlockedCPawn;
    }
    return s;
}

// Two bishops against a bare king, strong side's view: drive the king to
// the edge and bring the own king close.
int eval_mate_vs_bare_king() {
    int bare = PiezasB ? PosReyN : PosReyB;
    return BareKingEdge[bare] - KingApproach * TaxiDistance[PosReyB][PosReyN] + MateBase;
}

// Bishop and knight against a bare king, strong side's view: drive the
// king to a corner of the bishop's colour.
int eval_kbn_vs_k() {
    int strong = PiezasB ? White : Black;
    int bare = strong == White ? PosReyN : PosReyB;
    uint64_t bishops = PieceBitboards[strong == White ? WBishop : BBishop];
    int index = (bishops & DarkSquares) ? bare ^ 7 : bare;
    return KbnCorner[index] - KingApproach * TaxiDistance[PosReyB][PosReyN] + MateBase;
}

// The bare-king mates; 1 with *score (side to move's view) when one applies.
static int bare_king_ending(int *score) {
    int strong;
    if (PiezasN == 0)
        strong = White;
    else if (PiezasB == 0)
        strong = Black;
    else
        return 0;
    int o = strong == White ? 0 : 6;
    int bishops = popcount(PieceBitboards[WBishop + o]),
        knights = popcount(PieceBitboards[WKnight + o]);
    int v;
    if (bishops == 2)
        v = eval_mate_vs_bare_king();
    else if (bishops == 1 && knights == 1)
        v = eval_kbn_vs_k();
    else
        return 0;
    *score = SideToMove == strong ? v : -v;
    return 1;
}

// Opposition in pawn endings and the opposite-bishops flag (at most two
// pieces on the board).
static void opposition_and_bishops() {
    if (PiezasB == 0 && PiezasN == 0) {
        if ((KingDistance[PosReyB][PosReyN] & 1) == 0 && !(BishopRays[PosReyB] & SetMask[PosReyN]))
            Eval.ExtraScore = SideToMove == White ? -Opposition : Opposition;
    }
    uint64_t wb = PieceBitboards[WBishop], bb = PieceBitboards[BBishop];
    if (wb && bb &&
        (((wb & LightSquares) && (bb & DarkSquares)) ||
         ((wb & DarkSquares) && (bb & LightSquares))))
        Eval.OppositeBishops = 1;
}

// The cannot-win rules of a side without pawns: too little extra material
// (a lone queen against no queen excepted), or two knights against a bare
// king.
template <int Us> static void cannot_win_rules() {
    constexpr int Them = 1 - Us;
    if (NumPeones[Us]) return;
    int own_queen = pieces_of<Us>(WQueen) != 0, their_queen = pieces_of<Them>(WQueen) != 0;
    if (Eval.NonPawn[Us] - Eval.NonPawn[Them] <= NearlyEqualMaterial &&
        !(own_queen && !their_queen))
        Eval.WinCap[Us] = 0;
    else if (Piezas[Us] == 2 && popcount(pieces_of<Us>(WKnight)) == 2 && !NumPeones[Them])
        Eval.WinCap[Us] = 0;
}

// The endgame knowledge of the middle game and endgame, before the pawn
// stage: the bare-king mates, the opposition, bishops of opposite colours
// and the cannot-win rules.
int eval_phase_stage(int *score) {
    if (PiezasB + PiezasN <= 2) {
        if (NumPeonesB + NumPeonesN == 0 && bare_king_ending(score)) return 1;
        opposition_and_bishops();
    }
    cannot_win_rules<White>();
    cannot_win_rules<Black>();
    return 0;
}

// Rook pawns with the defending king in front: Us, without pieces, cannot
// win when all its pawns stand on the h-file (or the a-file) and the enemy
// king stands on the g- or h-file (a- or b-file) with none of them ahead of
// its rank.
template <int Us> void rook_pawn_draw() {
    constexpr int Them = 1 - Us;
    if (Piezas[Us]) return;
    uint64_t pawns = pieces_of<Us>(WPawn);
    int king = king_square<Them>(), king_file = file_of(king);
    uint64_t ahead = rows_ahead<Us>(row_of(king), 0);
    if ((!(pawns & ~FileMask[7]) && king_file >= 6 && !(pawns & FileMask[7] & ahead)) ||
        (!(pawns & ~FileMask[0]) && king_file <= 1 && !(pawns & FileMask[0] & ahead)))
        Eval.WinCap[Us] = 0;
}
template void rook_pawn_draw<White>();
template void rook_pawn_draw<Black>();

// A wrong bishop and rook pawns of side Us: 1 when the defending king holds
// the promotion corner (or, to move, reaches an unattacked corner square
// next to it).
template <int Us> static int wrong_bishop_draw() {
    constexpr int Them = 1 - Us;
    uint64_t bishops = pieces_of<Us>(WBishop);
    if (!bishops) return 0;
    uint64_t pawns = pieces_of<Us>(WPawn);
    // The bishop colour that cannot cover the a-file corner: dark for
    // white (a8), light for black (a1).
    constexpr uint64_t WrongForA = Us == White ? DarkSquares : LightSquares;
    uint64_t zone;
    if (bishops & WrongForA) {
        if (pawns & ~FileMask[0]) return 0;
        zone = relative_bits<Us>(0x0303ull); // a8 b8 a7 b7 from Us's side
    } else {
        if (pawns & ~FileMask[7]) return 0;
        zone = relative_bits<Us>(0xC0C0ull); // g8 h8 g7 h7 from Us's side
    }
    int defender_king = king_square<Them>();
    if (SetMask[defender_king] & zone) return 1;
    if (SideToMove == Us) return 0;
    for (uint64_t b = KingAttacks[defender_king] & zone; b; b &= b - 1)
        if (!attackers_of(lowest_square(b), Us)) return 1;
    return 0;
}

// 1 when white's bishop is of the wrong colour for its rook pawns.
int white_wrong_bishop_draw() {
    return wrong_bishop_draw<White>();
}

// 1 when black's bishop is of the wrong colour for its rook pawns.
int black_wrong_bishop_draw() {
    return wrong_bishop_draw<Black>();
}

// The endgame caps after the pieces: a side with at most one piece and a
// wrong bishop for its rook pawns cannot win.
void eval_endgame_caps() {
    if (PiezasB < 2 && white_wrong_bishop_draw()) Eval.WinCap[White] = 0;
    if (PiezasN < 2 && black_wrong_bishop_draw()) Eval.WinCap[Black] = 0;
}
