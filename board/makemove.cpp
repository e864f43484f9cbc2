// Making and unmaking moves incrementally: every derived field is updated
// by XOR toggles and counters; the irreversible part goes to PlyHistory.
#include "board/board.h"
#include "platform/debug_assert.h"

// The debug check after every make and unmake; the argument is the side
// the key is taken for.
#define MOVE_ASSERT(side) ZORBEL_ASSERT(position_ok_after_move(side))

// Rook squares of each castling: [side][0 short, 1 long] = {from, to}.
static constexpr int CastleRookFrom[2][2] = {{7, 0}, {63, 56}};
static constexpr int CastleRookTo[2][2] = {{5, 3}, {61, 59}};
static constexpr int CastleKingTo[2][2] = {{6, 2}, {62, 58}};
static constexpr uint16_t CastleMark[2][2] = {{BlackCastledShort, BlackCastledLong},
                                              {WhiteCastledShort, WhiteCastledLong}};
static constexpr uint16_t SideRights[2] = {BlackShortRight | BlackLongRight,
                                           WhiteShortRight | WhiteLongRight};
static constexpr int KingHome[2] = {4, 60};
// The right lost when a piece leaves or is taken on a corner (0 elsewhere).
static constexpr uint16_t corner_right(int s) {
    return s == 63   ? WhiteShortRight
           : s == 56 ? WhiteLongRight
           : s == 7  ? BlackShortRight
           : s == 0  ? BlackLongRight
                     : 0;
}

// Places or removes a piece in the bitboards and rotated occupancies. The
// rotated words are written mask first: the compiler then reads the mask
// before the word and changes the word in memory with one instruction.
static inline void toggle(int code, int side, int s) {
    PieceBitboards[code] ^= SetMask[s];
    Occupied[side] ^= SetMask[s];
    Rotado90 = SetMask90[s] ^ Rotado90;
    Rotado45 = SetMask45[s] ^ Rotado45;
    Rotado315 = SetMask315[s] ^ Rotado315;
}

// Moves a piece between two squares in the bitboards: both toggles in one
// XOR per word.
static inline void shift_piece(int code, int side, int from, int to) {
    const uint64_t both = SetMask[from] | SetMask[to];
    PieceBitboards[code] ^= both;
    Occupied[side] ^= both;
    Rotado90 = (SetMask90[from] | SetMask90[to]) ^ Rotado90;
    Rotado45 = (SetMask45[from] | SetMask45[to]) ^ Rotado45;
    Rotado315 = (SetMask315[from] | SetMask315[to]) ^ Rotado315;
}

// As shift_piece, and also in the position key.
static inline void shift_piece_keyed(int code, int side, int from, int to) {
    shift_piece(code, side, from, to);
    HashGlob ^= ZobristKeys[code][from] ^ ZobristKeys[code][to];
}

// As toggle, and also in the position key.
static inline void toggle_keyed(int code, int side, int s) {
    toggle(code, side, s);
    HashGlob ^= ZobristKeys[code][s];
}

// Drops the held rights, taking their constants out of the key; rare, so
// out of line.
[[gnu::noinline]] static void drop_rights(uint16_t held) {
    for (int r = 0; r < 4; ++r) {
        if (held & (1u << r)) HashGlob ^= CastleKeys[r];
    }
    CastleFlags &= static_cast<uint16_t>(~held);
}

// Drops the rights of mask that are held.
static inline void clear_rights(uint16_t mask) {
    if (uint16_t held = CastleFlags & mask) drop_rights(held);
}

// Removes a captured piece of the opponent from square x; ply is the
// mover's ply, the new fifty-move base.
static inline void remove_captured(int captured, int opp, int x, HistoryEntry &next, int ply) {
    next.FiftyBase = ply;
    toggle_keyed(captured, opp, x);
    Material[opp] -= PieceValue[captured];
    if (captured == pawn_of_side(opp)) {
        NumPeones[opp] -= 1;
        PawnKey ^= ZobristKeys[captured][x];
    } else {
        Piezas[opp] -= 1;
        if (captured == WRook || captured == BRook) clear_rights(corner_right(x));
    }
}

// The capture of a piece move, out of line: the quiet path then keeps its
// few values in scratch registers.
[[gnu::noinline]] static void capture_on(int captured, int opp, int to, HistoryEntry &next,
                                         int ply) {
    remove_captured(captured, opp, to, next, ply);
}

// The square behind to as seen by side: the square a double step passed
// over, and the square of the pawn an en-passant capture on to takes.
static inline int square_behind(int side, int to) {
    return side == White ? to + 8 : to - 8;
}

// A pawn becoming a piece, with or without a capture. Rare: kept out of
// line so the common paths of make_move stay small.
[[gnu::noinline]] static void make_promotion(MoveWord m, int c, int side, HistoryEntry &next,
                                             int ply) {
    int from = move_from(m), to = move_to(m), captured = move_captured(m);
    int promotion = move_promotion(m);
    toggle_keyed(c, side, from);
    toggle_keyed(promotion, side, to);
    Material[side] += PieceValue[promotion] - 100;
    PawnKey ^= ZobristKeys[c][from];
    Board[to] = static_cast<int8_t>(promotion);
    Board[from] = Empty;
    NumPeones[side] -= 1;
    Piezas[side] += 1;
    if (captured) remove_captured(captured, side ^ 1, to, next, ply);
}

// The capture of a pawn move, en passant included; out of line as for
// the pieces. Board[to] already holds the pawn.
[[gnu::noinline]] static void pawn_capture(MoveWord m, int captured, int side, HistoryEntry &next,
                                           int ply) {
    int x = move_to(m);
    if (m & MoveEnPassant) {
        x = square_behind(side, x);
        Board[x] = Empty;
    }
    remove_captured(captured, side ^ 1, x, next, ply);
}

// Pawn moves: steps, double steps, captures, en passant and promotions.
[[gnu::noinline]] static void make_pawn_move(MoveWord m, int c, int side, HistoryEntry &next,
                                             int ply) {
    int from = move_from(m), to = move_to(m);
    next.FiftyBase = ply;
    if (move_promotion(m)) {
        make_promotion(m, c, side, next, ply);
        return;
    }
    // The bitboards and keys first, so that no value waits in a saved
    // register across the double-step test.
    shift_piece_keyed(c, side, from, to);
    PawnKey ^= ZobristKeys[c][from] ^ ZobristKeys[c][to];
    Board[to] = static_cast<int8_t>(c);
    Board[from] = Empty;
    // A double step leaves an en-passant square only when an enemy pawn can use it.
    if ((m & MoveDoublePush) && (RankAttacks[to][255] & PieceBitboards[pawn_of_side(side ^ 1)])) {
        EnPassantSquare = square_behind(side, to); // the square passed over
        HashGlob ^= en_passant_key(EnPassantSquare);
    }
    int captured = move_captured(m);
    if (captured) pawn_capture(m, captured, side, next, ply);
}

// Castling: the rook's move, the king square, the mark and both rights.
[[gnu::noinline]] static void make_castling(MoveWord m, int c, int side) {
    int wing = (m & MoveCastleShort) ? 0 : 1;
    int rook = side == White ? WRook : BRook;
    int rfrom = CastleRookFrom[side][wing], rto = CastleRookTo[side][wing];
    shift_piece_keyed(rook, side, rfrom, rto);
    if (side == White)
        PosReyB = CastleKingTo[side][wing];
    else
        PosReyN = CastleKingTo[side][wing];
    CastleFlags |= CastleMark[side][wing];
    clear_rights(SideRights[side]);
    int from = move_from(m), to = move_to(m);
    shift_piece_keyed(c, side, from, to);
    Board[rto] = static_cast<int8_t>(rook);
    Board[rfrom] = Empty;
    Board[to] = static_cast<int8_t>(c);
    Board[from] = Empty;
}

// Any other piece's move with its capture.
[[gnu::noinline]] static void make_piece_move(MoveWord m, int c, int side, HistoryEntry &next,
                                              int ply) {
    int from = move_from(m), to = move_to(m);
    if (from == PosReyB) {
        clear_rights(WhiteShortRight | WhiteLongRight);
        PosReyB = to;
    } else if (from == PosReyN) {
        clear_rights(BlackShortRight | BlackLongRight);
        PosReyN = to;
    } else if (corner_right(from)) {
        clear_rights(corner_right(from));
    }
    shift_piece_keyed(c, side, from, to);
    Board[to] = static_cast<int8_t>(c);
    Board[from] = Empty;
    // The capture last (the toggles commute), as a tail call.
    int captured = move_captured(m);
    if (captured) capture_on(captured, side ^ 1, to, next, ply);
}

// Plays move m for the side to move, leaving SideToMove to the caller
// (do_move hands the turn over). The three kinds of move are tail calls, so
// that each path allocates its registers alone.
void make_move(MoveWord m) {
    int from = move_from(m), side = SideToMove, ply = Ply;
    int c = Board[from];
    // 1. Save the irreversible state; the fifty-move base goes one entry ahead.
    HistoryEntry &h = PlyHistory[ply];
    HistoryEntry &next = PlyHistory[ply + 1];
    h.Key = HashGlob;
    h.PawnKey = PawnKey;
    h.Move = m;
    h.Flags = CastleFlags;
    h.EpSquare = static_cast<uint8_t>(EnPassantSquare);
    next.FiftyBase = h.FiftyBase;
    Ply = ply + 1;
    // 2. The side to move changes and any en-passant square expires.
    HashGlob = ~HashGlob;
    if (EnPassantSquare != NoSquare) {
        HashGlob ^= en_passant_key(EnPassantSquare);
        EnPassantSquare = NoSquare;
    }
    // 3. Pawn moves, castling, or any other piece's move with its capture.
    if (c == pawn_of_side(side))
        make_pawn_move(m, c, side, next, ply);
    else if (m & (MoveCastleShort | MoveCastleLong))
        make_castling(m, c, side);
    else
        make_piece_move(m, c, side, next, ply);
    MOVE_ASSERT(SideToMove ^ 1);
}

// Puts a piece of opp taken on x back, out of line so that the common
// path of unmake_move needs no saved registers.
[[gnu::noinline]] static void restore_captured(int captured, int opp, int x) {
    toggle(captured, opp, x);
    Material[opp] += PieceValue[captured];
    if (captured == pawn_of_side(opp))
        NumPeones[opp] += 1;
    else
        Piezas[opp] += 1;
    Board[x] = static_cast<int8_t>(captured);
}

// Unmake of a promotion: the pawn comes back on from, and what it took
// on to.
[[gnu::noinline]] static void unmake_promotion(int from, int to, int captured, int promotion,
                                               int side) {
    int pawn = pawn_of_side(side);
    toggle(pawn, side, from);
    toggle(promotion, side, to);
    Material[side] += 100 - PieceValue[promotion];
    Board[to] = static_cast<int8_t>(captured);
    Board[from] = static_cast<int8_t>(pawn);
    NumPeones[side] += 1;
    Piezas[side] -= 1;
    if (captured) restore_captured(captured, side ^ 1, to);
}

// Unmake of a castling: rook and king go home (castling never captures).
[[gnu::noinline]] static void unmake_castling(MoveWord m, int side) {
    int from = move_from(m), to = move_to(m), c = Board[to];
    int wing = (m & MoveCastleShort) ? 0 : 1;
    int rook = side == White ? WRook : BRook;
    int rfrom = CastleRookFrom[side][wing], rto = CastleRookTo[side][wing];
    shift_piece(rook, side, rto, rfrom);
    shift_piece(c, side, to, from);
    if (side == White)
        PosReyB = KingHome[side];
    else
        PosReyN = KingHome[side];
    Board[rfrom] = static_cast<int8_t>(rook);
    Board[rto] = Empty;
    Board[from] = static_cast<int8_t>(c);
    Board[to] = Empty;
}

// Takes back the move of entry Ply - 1; SideToMove must be the mover again
// (undo_move hands the turn back first).
void unmake_move() {
    // 1. Restore the saved state; the keys are never recomputed.
    Ply -= 1;
    const HistoryEntry &e = PlyHistory[Ply];
    HashGlob = e.Key;
    PawnKey = e.PawnKey;
    CastleFlags = static_cast<uint16_t>(e.Flags & 0xffffu & ~BookChoiceMark);
    EnPassantSquare = e.EpSquare;
    // 2. Reverse the board and the bitboards.
    MoveWord m = e.Move;
    int from = move_from(m), to = move_to(m), captured = move_captured(m);
    int promotion = move_promotion(m), side = SideToMove;
    // The rare kinds are tail calls, so that the common path needs no
    // saved registers.
    if (promotion) {
        // The pawn comes back, and what it took.
        unmake_promotion(from, to, captured, promotion, side);
        MOVE_ASSERT(SideToMove);
        return;
    }
    if (m & (MoveCastleShort | MoveCastleLong)) {
        // Rook and king go home.
        unmake_castling(m, side);
        MOVE_ASSERT(SideToMove);
        return;
    }
    // Any other move, the king's square with it. Tested by the piece, not
    // the square: a pseudo-legal capture of a king must not move that
    // king's square.
    int c = Board[to];
    if (c == WKing)
        PosReyB = from;
    else if (c == BKing)
        PosReyN = from;
    shift_piece(c, side, to, from);
    Board[from] = static_cast<int8_t>(c);
    Board[to] = Empty;
    // 3. Put the captured piece back.
    if (captured)
        restore_captured(captured, side ^ 1, (m & MoveEnPassant) ? square_behind(side, to) : to);
    MOVE_ASSERT(SideToMove);
}
