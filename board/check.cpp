// Whether a stored move can still be played in the current position (the
// attack tests themselves are inline in board.h).
#include "board/board.h"

// Pawn test of move_is_invalid: pushes onto empty squares, captures only
// onto the squares the pawn attacks and only with a captured piece.
static int pawn_move_is_invalid(MoveWord m, int side) {
    int from = move_from(m), to = move_to(m);
    int ahead = side == White ? from - to : to - from;
    int behind_to = side == White ? to + 8 : to - 8;
    if (ahead == 8 && Board[to] == Empty) return 0;
    if (ahead == 16 && Board[behind_to] == Empty && Board[to] == Empty) return 0;
    uint64_t attacks = side == White ? PawnAttacksB[from] : PawnAttacksN[from];
    return (attacks & SetMask[to]) && move_captured(m) != 0 ? 0 : 1;
}

// King test of move_is_invalid: a step, or a castling whose rights are
// held, whose squares are empty and whose crossed square is safe.
static int king_move_is_invalid(MoveWord m, int side) {
    int from = move_from(m), to = move_to(m);
    if (KingAttacks[from] & SetMask[to]) return 0;
    if ((m & MoveCastleShort) && castling_allowed(side, 0)) return 0;
    if ((m & MoveCastleLong) && castling_allowed(side, 1)) return 0;
    return 1;
}

// 1 when a stored move cannot be played here by the side to move. Only
// pseudo-legality is tested: sliders may pass through pieces and the
// mover's king may be left attacked.
int move_is_invalid(MoveWord m) {
    int from = move_from(m), to = move_to(m), captured = move_captured(m);
    int side = SideToMove, c = Board[from];
    if (c == Empty) return 1;
    if (Occupied[side ^ 1] & SetMask[from]) return 1;
    if (captured != 0 && side_of_piece(captured) == side) return 1;
    if (Board[to] != captured && !((m & MoveEnPassant) && to == EnPassantSquare)) return 1;
    if (move_promotion(m) != 0 && c != pawn_of_side(side)) return 1;
    switch (c > 6 ? c - 6 : c) {
    case WKnight:
        return (KnightAttacks[from] & SetMask[to]) ? 0 : 1;
    case WBishop:
        return (BishopRays[from] & SetMask[to]) ? 0 : 1;
    case WRook:
        return (RookRays[from] & SetMask[to]) ? 0 : 1;
    case WQueen:
        return ((BishopRays[from] | RookRays[from]) & SetMask[to]) ? 0 : 1;
    case WPawn:
        return pawn_move_is_invalid(m, side);
    case WKing:
        return king_move_is_invalid(m, side);
    default:
        return 1;
    }
}
