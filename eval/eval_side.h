// Colour-generic helpers of the evaluation stages: one template instance
// per side, so that black's terms are the exact mirror of white's without
// a branch on the side at run time. Private to eval/.
#pragma once

#include <cstdint>

#include "board/board.h"

constexpr uint64_t FileABits = 0x0101010101010101ull;
constexpr uint64_t FileHBits = 0x8080808080808080ull;
constexpr uint64_t QueenSideFiles = 0x0F0F0F0F0F0F0F0Full; // files a to d
constexpr uint64_t KingSideFiles = 0xF0F0F0F0F0F0F0F0ull;  // files e to h

// Piece code of a white piece code for side Us.
template <int Us> constexpr int code(int white_code) {
    return Us == White ? white_code : white_code + 6;
}

template <int Us> inline uint64_t pieces_of(int white_code) {
    return PieceBitboards[code<Us>(white_code)];
}

// Step toward the promotion rank.
template <int Us> constexpr int forward() {
    return Us == White ? -8 : 8;
}

// The square as seen from white's side (for the square tables).
template <int Us> constexpr int relative_square(int s) {
    return Us == White ? s : Mirror(s);
}

// A white-view bitboard as seen from side Us (ranks mirrored for black).
template <int Us> constexpr uint64_t relative_bits(uint64_t b) {
    return Us == White ? b : __builtin_bswap64(b);
}

// Rank index counted from the side's own first rank (0..7).
template <int Us> constexpr int relative_rank(int s) {
    return Us == White ? 7 - row_of(s) : row_of(s);
}

template <int Us> inline int king_square() {
    return Us == White ? PosReyB : PosReyN;
}

// Us's pawns that capture onto square x.
template <int Us> inline uint64_t pawn_attackers(int x) {
    return Us == White ? PawnAttacksN[x] & PieceBitboards[WPawn]
                       : PawnAttacksB[x] & PieceBitboards[BPawn];
}

// Every square Us's pawns capture onto.
template <int Us> inline uint64_t pawn_attack_set() {
    uint64_t p = pieces_of<Us>(WPawn);
    return Us == White ? ((p & ~FileABits) >> 9) | ((p & ~FileHBits) >> 7)
                       : ((p & ~FileABits) << 7) | ((p & ~FileHBits) << 9);
}

// The three files around s, in front of it (for passed pawns and outposts).
template <int Us> inline uint64_t span_ahead(int s) {
    return Us == White ? PassedSpanB[s] : PassedSpanN[s];
}
template <int Us> inline uint64_t span_behind(int s) {
    return Us == White ? PassedSpanN[s] : PassedSpanB[s];
}

// The squares in front of s on its own file.
template <int Us> inline uint64_t ray_ahead(int s) {
    return Us == White ? RayNorth[s] : RaySouth[s];
}

// Squares on rows strictly nearer the side's promotion rank than row r,
// plus row r itself when with_row is set.
template <int Us> inline uint64_t rows_ahead(int r, int with_row) {
    if (Us == White) {
        int last = with_row ? r : r - 1;
        return last < 0 ? 0 : RowsUpTo[last];
    }
    int first = with_row ? r : r + 1;
    return first > 7 ? 0 : RowsFrom[first];
}

// The first square of b in Us's order "most advanced first": for white the
// lowest square number (rank 8 first, a to h within a rank), for black its
// mirror (rank 1 first, again a to h within a rank).
template <int Us> inline int most_advanced(uint64_t b) {
    return Us == White ? lowest_square(b) : lowest_square(__builtin_bswap64(b)) ^ 56;
}

// The bitboard of the files whose bits are set in a file byte.
inline uint64_t files_of(uint8_t bits) {
    return uint64_t(bits) * FileABits;
}

inline bool on_board(int s) {
    return static_cast<unsigned>(s) < 64;
}

inline int abs_int(int v) {
    return v < 0 ? -v : v;
}

// Index mask of the pawn hash, fixed when the table is allocated.
extern uint32_t PawnHashMask;

// Inline forms of castled_state and pawn_hash_index for the stages, which
// ask on every evaluation.
template <int Us> inline int castled_state_of() {
    constexpr uint16_t short_mark = Us == White ? WhiteCastledShort : BlackCastledShort;
    constexpr uint16_t long_mark = Us == White ? WhiteCastledLong : BlackCastledLong;
    return (CastleFlags & short_mark) ? 1 : (CastleFlags & long_mark) ? 2 : 0;
}
inline uint32_t pawn_slot_index(uint32_t salt) {
    return (static_cast<uint32_t>(PawnKey) ^ salt) & PawnHashMask;
}

// Rook pawns with the defending king in front: sets Eval.WinCap[Us] to 0
// when Us, without pieces, cannot win. Run by the pawn race.
template <int Us> void rook_pawn_draw();

// v, or last when v is larger: table indexes from piece and pawn counts.
inline int at_most(int v, int last) {
    return v < last ? v : last;
}
