// Shared helpers of the evaluation tests: set-up from FEN, a fresh
// evaluation on cleared tables, and the colour-flipped position.
#pragma once

#include <cstring>

#include "board/board.h"
#include "eval/eval.h"
#include "tests/unit/test_board_setup.h"

constexpr int WideWindow = 32767;

// The four inputs of a position (everything else is derived by set-up).
struct EvalPosition {
    int8_t board[64];
    int32_t side;
    uint16_t castle;
    int32_t ep;
};

inline EvalPosition capture_position() {
    EvalPosition p;
    std::memcpy(p.board, Board, sizeof Board);
    p.side = SideToMove;
    p.castle = CastleFlags;
    p.ep = EnPassantSquare;
    return p;
}

inline void restore_position(const EvalPosition &p) {
    std::memcpy(Board, p.board, sizeof Board);
    SideToMove = p.side;
    CastleFlags = p.castle;
    EnPassantSquare = p.ep;
    setup_position(0);
}

// Ranks mirrored, colours, side to move, rights, castled marks and the
// en-passant square exchanged.
inline EvalPosition flip_position(const EvalPosition &p) {
    EvalPosition f;
    for (int s = 0; s < 64; s++) {
        int c = p.board[s];
        f.board[s ^ 56] = static_cast<int8_t>(c == Empty ? Empty : c < 7 ? c + 6 : c - 6);
    }
    f.side = 1 - p.side;
    uint16_t c = p.castle, out = 0;
    const uint16_t pairs[4][2] = {{WhiteShortRight, BlackShortRight},
                                  {WhiteLongRight, BlackLongRight},
                                  {WhiteCastledShort, BlackCastledShort},
                                  {WhiteCastledLong, BlackCastledLong}};
    for (const auto &pr : pairs) {
        if (c & pr[0]) out |= pr[1];
        if (c & pr[1]) out |= pr[0];
    }
    f.castle = out;
    f.ep = p.ep == NoSquare ? NoSquare : p.ep ^ 56;
    return f;
}

// Evaluates the current position on cleared tables with the widest window.
inline int eval_now(int root_side, int style_mask) {
    RootSide = root_side;
    StyleMask = style_mask;
    select_pawn_table();
    clear_pawn_hash();
    clear_eval_cache();
    return evaluate(-WideWindow, WideWindow);
}

// Sets up fen and evaluates it fresh; the root side is the side to move
// unless given.
inline int eval_fen(const char *fen, int root_side = -1, int style_mask = 0) {
    board_setup(fen);
    return eval_now(root_side < 0 ? SideToMove : root_side, style_mask);
}
