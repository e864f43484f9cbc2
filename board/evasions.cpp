// Check evasions: king steps to safe squares, and in single check the
// captures of the checker and the interpositions by unpinned pieces. Also
// the pin tests on their own.
#include "board/board.h"

static constexpr int PromotionPiece[4] = {WQueen, WKnight, WRook, WBishop};

static inline int pop_highest(uint64_t &b) {
    int s = 63 - __builtin_clzll(b);
    b ^= uint64_t{1} << s;
    return s;
}
static inline int pop_lowest(uint64_t &b) {
    int s = __builtin_ctzll(b);
    b &= b - 1;
    return s;
}
// White's sets are walked downward, black's upward.
static inline int pop_for(int side, uint64_t &b) {
    return side == White ? pop_highest(b) : pop_lowest(b);
}

// 1 when the piece on s is pinned against the king on k by a slider of
// enemy_side; a checker beyond the king on the same line counts too.
static int is_pinned(int s, int k, int enemy_side) {
    int d = Direction[k][s];
    if (d == 0) return 0;
    if (Between[k][s] & all_occupied()) return 0;
    const int base = enemy_side == White ? 0 : 6;
    const uint64_t queens = PieceBitboards[base + WQueen];
    uint64_t attacks, sliders;
    switch (d) {
    case 2:
    case 6:
        attacks = RankAttacks[k][((all_occupied() & ~SetMask[s]) >> (8 * row_of(k))) & 0xff];
        sliders = queens | PieceBitboards[base + WRook];
        break;
    case 4:
    case 8:
        attacks = FileAttacks[k][((Rotado90 & ~SetMask90[s]) >> (8 * file_of(k))) & 0xff];
        sliders = queens | PieceBitboards[base + WRook];
        break;
    case 1:
    case 5:
        attacks = Diag45Attacks[k][((Rotado45 & ~SetMask45[s]) >> Shift45[k]) & 0xff];
        sliders = queens | PieceBitboards[base + WBishop];
        break;
    default:
        attacks = Diag315Attacks[k][((Rotado315 & ~SetMask315[s]) >> Shift315[k]) & 0xff];
        sliders = queens | PieceBitboards[base + WBishop];
        break;
    }
    return (attacks & sliders) ? 1 : 0;
}

// 1 when the piece on s is pinned against the white king.
int is_pinned_to_white_king(int s) {
    return is_pinned(s, PosReyB, Black);
}

// 1 when the piece on s is pinned against the black king.
int is_pinned_to_black_king(int s) {
    return is_pinned(s, PosReyN, White);
}

// The enemy pieces attacking the king on k.
static uint64_t checkers_of(int k, int side) {
    const int base = side == White ? 6 : 0; // enemy codes
    uint64_t pawns = side == White ? PawnAttacksB[k] & PieceBitboards[BPawn]
                                   : PawnAttacksN[k] & PieceBitboards[WPawn];
    return pawns | (KnightAttacks[k] & PieceBitboards[base + WKnight]) |
           (bishop_attacks(k) & (PieceBitboards[base + WBishop] | PieceBitboards[base + WQueen])) |
           (rook_attacks(k) & (PieceBitboards[base + WRook] | PieceBitboards[base + WQueen])) |
           (KingAttacks[k] & PieceBitboards[base + WKing]);
}

// Line of a checker toward the king (0 for a pawn or a knight).
static int checker_line(int checker, int k) {
    int code = Board[checker];
    return (code == WPawn || code == BPawn) ? 0 : Direction[checker][k];
}

static inline MoveListEntry *emit_move(MoveListEntry *out, MoveWord m) {
    out->Move = m;
    return out + 1;
}

// Pawn moves onto the squares of dest from `back` squares behind, with the
// four promotions on the last rank; pinned pawns are skipped.
static MoveListEntry *pawn_evasion_moves(MoveListEntry *out, int side, int k, uint64_t dest,
                                         int back, MoveWord flags) {
    const int offset = side == White ? 0 : 6, last_row = side == White ? 0 : 7;
    while (dest) {
        int to = pop_for(side, dest);
        int from = to + back;
        if (is_pinned(from, k, side ^ 1)) continue;
        int victim = Board[to];
        if (row_of(to) == last_row) {
            for (int piece : PromotionPiece) {
                out = emit_move(out, make_move_word(from, to, victim, piece + offset));
            }
        } else {
            out = emit_move(out, make_move_word(from, to, victim, 0, flags));
        }
    }
    return out;
}

// pawn_evasion_moves, with the usual empty dest settled without a call.
static inline MoveListEntry *pawn_evasions(MoveListEntry *out, int side, int k, uint64_t dest,
                                           int back, MoveWord flags) {
    return dest ? pawn_evasion_moves(out, side, k, dest, back, flags) : out;
}

// Captures and interpositions onto the squares of t by the unpinned
// knights, bishops, rooks and queens; targets always from the highest down.
static MoveListEntry *piece_evasions(MoveListEntry *out, int side, int k, uint64_t t) {
    const int base = side == White ? 0 : 6;
    for (int piece = WKnight; piece <= WQueen; ++piece) {
        uint64_t pieces = PieceBitboards[base + piece];
        while (pieces) {
            int from = pop_for(side, pieces);
            uint64_t attacks = piece == WKnight   ? KnightAttacks[from]
                               : piece == WBishop ? bishop_attacks(from)
                               : piece == WRook   ? rook_attacks(from)
                                                  : queen_attacks(from);
            uint64_t hits = attacks & t;
            // The pin test only for a piece that reaches a square of t.
            if (hits == 0 || is_pinned(from, k, side ^ 1)) continue;
            while (hits) {
                int to = pop_highest(hits);
                out = emit_move(out, make_move_word(from, to, Board[to]));
            }
        }
    }
    return out;
}

// En-passant captures of a checking pawn that has just made its double step.
static MoveListEntry *en_passant_evasions(MoveListEntry *out, int side, int k, int checker) {
    const int ep = EnPassantSquare;
    if (ep == NoSquare || ep != (side == White ? checker - 8 : checker + 8)) return out;
    const int pawn = pawn_of_side(side), victim = pawn_of_side(side ^ 1);
    const int a_side = side == White ? ep + 7 : ep - 9;
    const int h_side = side == White ? ep + 9 : ep - 7;
    if (file_of(ep) != 0 && Board[a_side] == pawn && !is_pinned(a_side, k, side ^ 1)) {
        out = emit_move(out, make_move_word(a_side, ep, victim, 0, MoveEnPassant));
    }
    if (file_of(ep) != 7 && Board[h_side] == pawn && !is_pinned(h_side, k, side ^ 1)) {
        out = emit_move(out, make_move_word(h_side, ep, victim, 0, MoveEnPassant));
    }
    return out;
}

// The replies of the side to move, which must be in check. Values are not
// written.
MoveListEntry *generate_evasions(MoveListEntry *out) {
    const int side = SideToMove, opp = side ^ 1;
    const int k = side == White ? PosReyB : PosReyN;
    // 1. The checkers, first and second in the side's scan order.
    uint64_t checkers = checkers_of(k, side);
    uint64_t rest = checkers;
    const int c1 = checkers ? (side == White ? pop_lowest(rest) : pop_highest(rest)) : NoSquare;
    const int c2 = rest ? (side == White ? pop_lowest(rest) : pop_highest(rest)) : NoSquare;
    const int line1 = c1 != NoSquare ? checker_line(c1, k) : 0;
    const int line2 = c2 != NoSquare ? checker_line(c2, k) : 0;
    // 2. King steps to safe squares, never straight away along a checking line.
    uint64_t steps = KingAttacks[k] & ~Occupied[side];
    while (steps) {
        int to = pop_for(side, steps);
        int d = Direction[k][to];
        if (d == line1 || d == line2 || square_attacked(to, opp)) continue;
        out = emit_move(out, make_move_word(k, to, Board[to]));
    }
    // 3. In double check only the king moves.
    if (c1 == NoSquare || c2 != NoSquare) return out;
    // 4. Capture the checker or step between it and the king.
    const uint64_t t = SetMask[c1] | Between[c1][k];
    out = piece_evasions(out, side, k, t);
    out = en_passant_evasions(out, side, k, c1);
    const uint64_t pawns = PieceBitboards[pawn_of_side(side)];
    const uint64_t empty = ~all_occupied();
    const uint64_t hit = t & Occupied[opp];
    if (side == White) {
        out = pawn_evasions(out, side, k, ((pawns & ~FileMask[0]) >> 9) & hit, 9, 0);
        out = pawn_evasions(out, side, k, ((pawns & ~FileMask[7]) >> 7) & hit, 7, 0);
        uint64_t single = (pawns >> 8) & empty;
        out = pawn_evasions(out, side, k, single & t, 8, 0);
        out = pawn_evasions(out, side, k, ((single & RowMask[5]) >> 8) & empty & t, 16,
                            MoveDoublePush);
    } else {
        out = pawn_evasions(out, side, k, ((pawns & ~FileMask[0]) << 7) & hit, -7, 0);
        out = pawn_evasions(out, side, k, ((pawns & ~FileMask[7]) << 9) & hit, -9, 0);
        uint64_t single = (pawns << 8) & empty;
        out = pawn_evasions(out, side, k, single & t, -8, 0);
        out = pawn_evasions(out, side, k, ((single & RowMask[2]) << 8) & empty & t, -16,
                            MoveDoublePush);
    }
    return out;
}
