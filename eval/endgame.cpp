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
static void cannot_win_rules();

// Development terms of the opening (white's view).
int eval_development() {
    int s = 0;
    // 1-2. Centre pawns at home, blocked by a piece in front.
    if (Board[52] == WPawn && Board[44] != Empty) s -= BlockedCentrePawn; // e2, e3
    if (Board[51] == WPawn && Board[43] != Empty) s -= BlockedCentrePawn; // d2, d3
    if (Board[12] == BPawn && Board[20] != Empty) s += BlockedCentrePawn; // e7, e6
    if (Board[11] == BPawn && Board[19] != Empty) s += BlockedCentrePawn; // d7, d6
    // 3. In a closed d-file centre, a knight in front of the c-pawn.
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

// Cannot-win rules 1 and 2: no pawns and too little extra material, or two
// knights against a bare king.
static void cannot_win_rules() {
    const uint64_t *pb = PieceBitboards;
    int wq = pb[WQueen] != 0, bq = pb[BQueen] != 0;
    if (!NumPeonesB && Eval.NonPawn[White] - Eval.NonPawn[Black] <= NearlyEqualMaterial &&
        !(wq && !bq))
        Eval.WinCap[White] = 0;
    else if (!NumPeonesB && PiezasB == 2 && popcount(pb[WKnight]) == 2 && !NumPeonesN)
        Eval.WinCap[White] = 0;
    if (!NumPeonesN && Eval.NonPawn[Black] - Eval.NonPawn[White] <= NearlyEqualMaterial &&
        !(bq && !wq))
        Eval.WinCap[Black] = 0;
    else if (!NumPeonesN && PiezasN == 2 && popcount(pb[BKnight]) == 2 && !NumPeonesB)
        Eval.WinCap[Black] = 0;
}

// Step 5 of the evaluation in the middle game and endgame.
int eval_phase_stage(int *score) {
    if (PiezasB + PiezasN <= 2) {
        if (NumPeonesB + NumPeonesN == 0 && bare_king_ending(score)) return 1;
        opposition_and_bishops();
    }
    cannot_win_rules();
    return 0;
}

// Rook pawns with the defending king in front: white (without pieces)
// cannot win.
void rook_pawn_draw_white() {
    if (PiezasB) return;
    uint64_t wp = PieceBitboards[WPawn];
    int king_file = file_of(PosReyN);
    uint64_t above = rows_ahead<White>(row_of(PosReyN), 0);
    if ((!(wp & ~FileMask[7]) && king_file >= 6 && !(wp & FileMask[7] & above)) ||
        (!(wp & ~FileMask[0]) && king_file <= 1 && !(wp & FileMask[0] & above)))
        Eval.WinCap[White] = 0;
}

// The mirror: black (without pieces) cannot win.
void rook_pawn_draw_black() {
    if (PiezasN) return;
    uint64_t bp = PieceBitboards[BPawn];
    int king_file = file_of(PosReyB);
    uint64_t below = rows_ahead<Black>(row_of(PosReyB), 0);
    if ((!(bp & ~FileMask[7]) && king_file >= 6 && !(bp & FileMask[7] & below)) ||
        (!(bp & ~FileMask[0]) && king_file <= 1 && !(bp & FileMask[0] & below)))
        Eval.WinCap[Black] = 0;
}

// A wrong bishop and rook pawns of side `strong`: 1 when the defending king
// holds the promotion corner (or, to move, reaches an unattacked corner
// square next to it).
static int wrong_bishop_draw(int strong) {
    uint64_t bishops = PieceBitboards[strong == White ? WBishop : BBishop];
    if (!bishops) return 0;
    uint64_t pawns = PieceBitboards[strong == White ? WPawn : BPawn];
    // The bishop colour that cannot cover the a-file corner: dark for
    // white (a8), light for black (a1).
    uint64_t wrong_for_a = strong == White ? DarkSquares : LightSquares;
    uint64_t zone;
    if (bishops & wrong_for_a) {
        if (pawns & ~FileMask[0]) return 0;
        zone = strong == White ? 0x0303ull : 0x0303ull << 48; // a8 b8 a7 b7 / a2 b2 a1 b1
    } else {
        if (pawns & ~FileMask[7]) return 0;
        zone = strong == White ? 0xC0C0ull : 0xC0C0ull << 48; // g8 h8 g7 h7 / g2 h2 g1 h1
    }
    int defender_king = strong == White ? PosReyN : PosReyB;
    if (SetMask[defender_king] & zone) return 1;
    if (SideToMove == strong) return 0;
    for (uint64_t b = KingAttacks[defender_king] & zone; b; b &= b - 1)
        if (!attackers_of(lowest_square(b), strong)) return 1;
    return 0;
}

// 1 when white's bishop is of the wrong colour for its rook pawns.
int white_wrong_bishop_draw() {
    return wrong_bishop_draw(White);
}

// 1 when black's bishop is of the wrong colour for its rook pawns.
int black_wrong_bishop_draw() {
    return wrong_bishop_draw(Black);
}

// Endgame caps of step 9: the wrong bishop.
void eval_endgame_caps() {
    if (PiezasB < 2 && white_wrong_bishop_draw()) Eval.WinCap[White] = 0;
    if (PiezasN < 2 && black_wrong_bishop_draw()) Eval.WinCap[Black] = 0;
}
