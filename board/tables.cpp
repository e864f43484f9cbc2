// Start-up tables: masks, lines, rays, distances, the rotated-bitboard
// layouts and the attack tables looked up with them. Every table is built
// once by init_board_tables before the first set-up and never changes.
#include <cstdlib>

#include "board/board.h"

// ---------------------------------------------------------------------------
// Constant layouts of the rotated bitboards
// ---------------------------------------------------------------------------
// Rotado90 is file-major (file f in bits 8f..8f+7, rank 8 lowest).
// Rotado315 holds the ±9 diagonals one after another from the h8 corner,
// Rotado45 the ±7 diagonals from the a8 corner; each diagonal runs from its
// top end down, so every line through a square is one byte of its word.
// clang-format off
const int32_t MapRot90[64] = {
     0,  8, 16, 24, 32, 40, 48, 56,
     1,  9, 17, 25, 33, 41, 49, 57,
     2, 10, 18, 26, 34, 42, 50, 58,
     3, 11, 19, 27, 35, 43, 51, 59,
     4, 12, 20, 28, 36, 44, 52, 60,
     5, 13, 21, 29, 37, 45, 53, 61,
     6, 14, 22, 30, 38, 46, 54, 62,
     7, 15, 23, 31, 39, 47, 55, 63,
};
const int32_t MapRot315[64] = {
    28, 21, 15, 10,  6,  3,  1,  0,
    36, 29, 22, 16, 11,  7,  4,  2,
    43, 37, 30, 23, 17, 12,  8,  5,
    49, 44, 38, 31, 24, 18, 13,  9,
    54, 50, 45, 39, 32, 25, 19, 14,
    58, 55, 51, 46, 40, 33, 26, 20,
    61, 59, 56, 52, 47, 41, 34, 27,
    63, 62, 60, 57, 53, 48, 42, 35,
};
const int32_t MapRot45[64] = {
     0,  1,  3,  6, 10, 15, 21, 28,
     2,  4,  7, 11, 16, 22, 29, 36,
     5,  8, 12, 17, 23, 30, 37, 43,
     9, 13, 18, 24, 31, 38, 44, 49,
    14, 19, 25, 32, 39, 45, 50, 54,
    20, 26, 33, 40, 46, 51, 55, 58,
    27, 34, 41, 47, 52, 56, 59, 61,
    35, 42, 48, 53, 57, 60, 62, 63,
};
const uint8_t Shift315[64] = {
    28, 21, 15, 10,  6,  3,  1,  0,
    36, 28, 21, 15, 10,  6,  3,  1,
    43, 36, 28, 21, 15, 10,  6,  3,
    49, 43, 36, 28, 21, 15, 10,  6,
    54, 49, 43, 36, 28, 21, 15, 10,
    58, 54, 49, 43, 36, 28, 21, 15,
    61, 58, 54, 49, 43, 36, 28, 21,
    63, 61, 58, 54, 49, 43, 36, 28,
};
const uint8_t Shift45[64] = {
     0,  1,  3,  6, 10, 15, 21, 28,
     1,  3,  6, 10, 15, 21, 28, 36,
     3,  6, 10, 15, 21, 28, 36, 43,
     6, 10, 15, 21, 28, 36, 43, 49,
    10, 15, 21, 28, 36, 43, 49, 54,
    15, 21, 28, 36, 43, 49, 54, 58,
    21, 28, 36, 43, 49, 54, 58, 61,
    28, 36, 43, 49, 54, 58, 61, 63,
};
const uint8_t DiagLength315[64] = {
     8,  7,  6,  5,  4,  3,  2,  1,
     7,  8,  7,  6,  5,  4,  3,  2,
     6,  7,  8,  7,  6,  5,  4,  3,
     5,  6,  7,  8,  7,  6,  5,  4,
     4,  5,  6,  7,  8,  7,  6,  5,
     3,  4,  5,  6,  7,  8,  7,  6,
     2,  3,  4,  5,  6,  7,  8,  7,
     1,  2,  3,  4,  5,  6,  7,  8,
};
const uint8_t DiagLength45[64] = {
     1,  2,  3,  4,  5,  6,  7,  8,
     2,  3,  4,  5,  6,  7,  8,  7,
     3,  4,  5,  6,  7,  8,  7,  6,
     4,  5,  6,  7,  8,  7,  6,  5,
     5,  6,  7,  8,  7,  6,  5,  4,
     6,  7,  8,  7,  6,  5,  4,  3,
     7,  8,  7,  6,  5,  4,  3,  2,
     8,  7,  6,  5,  4,  3,  2,  1,
};
// clang-format on

// ---------------------------------------------------------------------------
// Tables built at start-up
// ---------------------------------------------------------------------------
uint64_t SetMask[65];
uint64_t SetMask90[64];
uint64_t SetMask45[64];
uint64_t SetMask315[64];
uint64_t RowMask[8];
uint64_t FileMask[8];
uint8_t Direction[64][64];
uint64_t Between[64][64];
uint64_t AdjacentFiles[8];
uint64_t FilesLeftAndNext[8];
uint64_t FilesRightAndPrevious[8];
uint64_t RowsFrom[8];
uint64_t RowsUpTo[8];
uint64_t PassedSpanB[64];
uint64_t PassedSpanN[64];
uint64_t RayNorth[64], RaySouth[64], RayWest[64], RayEast[64];
uint64_t RayNorthWest[64], RayNorthEast[64], RaySouthWest[64], RaySouthEast[64];
uint64_t RankAttacks[64][256];
uint64_t FileAttacks[64][256];
uint64_t Diag315Attacks[64][256];
uint64_t Diag45Attacks[64][256];
uint64_t KnightAttacks[64];
uint64_t KingAttacks[64];
uint64_t PawnAttacksB[64];
uint64_t PawnAttacksN[64];
uint64_t BishopRays[64];
uint64_t RookRays[64];
int8_t KingDistance[64][64];
int8_t TaxiDistance[64][64];
uint64_t SquareRuleB[64];
uint64_t SquareRuleN[64];
uint8_t HighestBit16[65536];
uint8_t LowestBit16[65536];

// Step of each Direction code (index 0 unused).
static constexpr int DirectionStep[9] = {0, -7, +1, +9, +8, +7, -1, -9, -8};

static uint64_t bit(int s) {
    return uint64_t{1} << s;
}
static bool on_board(int row, int file) {
    return row >= 0 && row < 8 && file >= 0 && file < 8;
}
static uint64_t walk_ray(int s, int drow, int dfile);
static uint64_t carry_line(uint64_t row0_attacks, int top, int step, int length);

// Direction from every square to every other one along a shared line.
void init_directions() {
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) {
            int dr = row_of(b) - row_of(a), df = file_of(b) - file_of(a);
            uint8_t d = 0;
            if (a == b)
                d = 0;
            else if (df == 0)
                d = a < b ? 4 : 8;
            else if (dr == 0)
                d = a < b ? 2 : 6;
            else if (dr == -df)
                d = a < b ? 5 : 1;
            else if (dr == df)
                d = a < b ? 3 : 7;
            Direction[a][b] = d;
        }
    }
}

// Single-square, row and file masks and the squares between two squares.
void init_masks() {
    for (int s = 0; s < 64; ++s) {
        SetMask[s] = bit(s);
        SetMask90[s] = bit(MapRot90[s]);
        SetMask45[s] = bit(MapRot45[s]);
        SetMask315[s] = bit(MapRot315[s]);
        RowMask[row_of(s)] |= bit(s);
        FileMask[file_of(s)] |= bit(s);
    }
    SetMask[NoSquare] = 0;
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) {
            uint64_t squares = 0;
            if (Direction[a][b] != 0) {
                int step = DirectionStep[Direction[a][b]];
                for (int s = a + step; s != b; s += step)
                    squares |= bit(s);
            }
            Between[a][b] = squares;
        }
    }
}

// Number of the highest and lowest set bit of every 16-bit value.
void init_bitscan_tables() {
    HighestBit16[0] = LowestBit16[0] = 0;
    for (int v = 1; v < 65536; ++v) {
        HighestBit16[v] = static_cast<uint8_t>(31 - __builtin_clz(static_cast<unsigned>(v)));
        LowestBit16[v] = static_cast<uint8_t>(__builtin_ctz(static_cast<unsigned>(v)));
    }
}

// Neighbour files and the spans a passed pawn must find free of enemy pawns.
void init_pawn_masks() {
    for (int f = 0; f < 8; ++f) {
        AdjacentFiles[f] = (f > 0 ? FileMask[f - 1] : 0) | (f < 7 ? FileMask[f + 1] : 0);
    }
    for (int s = 0; s < 64; ++s) {
        uint64_t files = AdjacentFiles[file_of(s)] | FileMask[file_of(s)];
        uint64_t ahead_white = 0, ahead_black = 0;
        for (int r = 1; r < row_of(s); ++r)
            ahead_white |= RowMask[r];
        for (int r = row_of(s) + 1; r < 7; ++r)
            ahead_black |= RowMask[r];
        PassedSpanB[s] = files & ahead_white;
        PassedSpanN[s] = files & ahead_black;
    }
}

// The files on one side of a file plus the next file on the other side.
void init_side_file_masks() {
    for (int f = 0; f < 8; ++f) {
        uint64_t left = 0, right = 0;
        for (int g = 0; g < f; ++g)
            left |= FileMask[g];
        for (int g = f + 1; g < 8; ++g)
            right |= FileMask[g];
        FilesLeftAndNext[f] = left | (f < 7 ? FileMask[f + 1] : 0);
        FilesRightAndPrevious[f] = right | (f > 0 ? FileMask[f - 1] : 0);
    }
}

// Squares from s to the edge, one row and file step at a time, s excluded.
static uint64_t walk_ray(int s, int drow, int dfile) {
    uint64_t squares = 0;
    for (int r = row_of(s) + drow, f = file_of(s) + dfile; on_board(r, f); r += drow, f += dfile) {
        squares |= SetMask[square_at(r, f)];
    }
    return squares;
}

// The eight empty-board rays of every square.
void init_rays() {
    for (int s = 0; s < 64; ++s) {
        RayNorth[s] = walk_ray(s, -1, 0);
        RaySouth[s] = walk_ray(s, +1, 0);
        RayWest[s] = walk_ray(s, 0, -1);
        RayEast[s] = walk_ray(s, 0, +1);
        RayNorthWest[s] = walk_ray(s, -1, -1);
        RayNorthEast[s] = walk_ray(s, -1, +1);
        RaySouthWest[s] = walk_ray(s, +1, -1);
        RaySouthEast[s] = walk_ray(s, +1, +1);
    }
}

// King distance and the endgame's taxi distance (the row term is the
// quotient of the square difference, as the endgame tables expect).
void init_distances() {
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) {
            int df = std::abs(file_of(a) - file_of(b)), dr = std::abs(row_of(a) - row_of(b));
            KingDistance[a][b] = static_cast<int8_t>(df > dr ? df : dr);
            TaxiDistance[a][b] = static_cast<int8_t>(df + std::abs(a - b) / 8);
        }
    }
}

// Row attacks for every square and every occupancy byte of its row; each
// walk stops after the first occupied square.
void init_rank_attacks() {
    for (int s = 0; s < 64; ++s) {
        int row = row_of(s), file = file_of(s);
        for (int occ = 0; occ < 256; ++occ) {
            uint64_t a = 0;
            for (int f = file + 1; f < 8; ++f) {
                a |= bit(square_at(row, f));
                if (occ & (1 << f)) break;
            }
            for (int f = file - 1; f >= 0; --f) {
                a |= bit(square_at(row, f));
                if (occ & (1 << f)) break;
            }
            RankAttacks[s][occ] = a;
        }
    }
}

// Carries a row-0 attack set onto a line of the board: bit k becomes the
// square top + k * step, for k below the line's length.
static uint64_t carry_line(uint64_t row0_attacks, int top, int step, int length) {
    uint64_t a = 0;
    for (int k = 0; k < length; ++k) {
        if (row0_attacks & bit(k)) a |= bit(top + k * step);
    }
    return a;
}

// File attacks, mapped from the row-0 attacks at the square's row.
void init_file_attacks() {
    for (int s = 0; s < 64; ++s) {
        for (int occ = 0; occ < 256; ++occ) {
            FileAttacks[s][occ] = carry_line(RankAttacks[row_of(s)][occ], file_of(s), 8, 8);
        }
    }
}

// Attacks along the ±9 diagonals.
void init_diag9_attacks() {
    for (int s = 0; s < 64; ++s) {
        int top = s;
        while (file_of(top) != 0 && row_of(top) != 0)
            top -= 9;
        int p = (s - top) / 9;
        for (int occ = 0; occ < 256; ++occ) {
            Diag315Attacks[s][occ] = carry_line(RankAttacks[p][occ], top, 9, DiagLength315[s]);
        }
    }
}

// Attacks along the ±7 diagonals.
void init_diag7_attacks() {
    for (int s = 0; s < 64; ++s) {
        int top = s;
        while (file_of(top) != 7 && row_of(top) != 0)
            top -= 7;
        int p = (s - top) / 7;
        for (int occ = 0; occ < 256; ++occ) {
            Diag45Attacks[s][occ] = carry_line(RankAttacks[p][occ], top, 7, DiagLength45[s]);
        }
    }
}

// Knight jumps that stay on the board.
void init_knight_attacks() {
    static constexpr int Jumps[8] = {-17, -15, -6, 10, 17, 15, 6, -10};
    for (int s = 0; s < 64; ++s) {
        uint64_t a = 0;
        for (int d : Jumps) {
            int t = s + d;
            if (t < 0 || t > 63) continue;
            if (std::abs(file_of(t) - file_of(s)) > 2 || std::abs(row_of(t) - row_of(s)) > 2)
                continue;
            a |= SetMask[t];
        }
        KnightAttacks[s] = a;
    }
}

// King steps: with every square of a line occupied, each line look-up
// yields just the neighbours.
void init_king_attacks() {
    for (int s = 0; s < 64; ++s) {
        KingAttacks[s] = RankAttacks[s][255] | FileAttacks[s][255] | Diag315Attacks[s][255] |
                         Diag45Attacks[s][255];
    }
}

// Pawn captures: the row neighbours moved one row forward.
void init_pawn_attacks() {
    for (int s = 0; s < 64; ++s) {
        PawnAttacksB[s] = RankAttacks[s][255] >> 8;
        PawnAttacksN[s] = RankAttacks[s][255] << 8;
    }
}

// Rule of the square for a lone pawn, and the row ranges.
void init_square_rule() {
    for (int s = 0; s < 64; ++s) {
        uint64_t white = 0, black = 0;
        for (int j = 0; j < 64; ++j) {
            int df = std::abs(file_of(s) - file_of(j));
            if ((df > row_of(j) ? df : row_of(j)) > row_of(s)) white |= SetMask[j];
            if ((df > 7 - row_of(j) ? df : 7 - row_of(j)) > 7 - row_of(s)) black |= SetMask[j];
        }
        SquareRuleB[s] = white;
        SquareRuleN[s] = black;
    }
    // A pawn on its home row may step twice: it counts as one row ahead.
    for (int f = 0; f < 8; ++f) {
        SquareRuleB[48 + f] = SquareRuleB[40 + f];
        SquareRuleN[8 + f] = SquareRuleN[16 + f];
    }
    for (int r = 0; r < 8; ++r) {
        RowsFrom[r] = RowsUpTo[r] = 0;
        for (int q = r; q < 8; ++q)
            RowsFrom[r] |= RowMask[q];
        for (int q = 0; q <= r; ++q)
            RowsUpTo[r] |= RowMask[q];
    }
}

// Builds every start-up table in dependency order.
void init_board_tables() {
    static bool built = false;
    if (built) return;
    built = true;
    init_directions();
    init_masks();
    init_bitscan_tables();
    init_pawn_masks();
    init_side_file_masks();
    init_rays();
    init_distances();
    alloc_piece_bitboards();
    init_rank_attacks();
    init_file_attacks();
    init_diag9_attacks();
    init_diag7_attacks();
    init_knight_attacks();
    init_king_attacks();
    init_pawn_attacks();
    init_square_rule();
    for (int s = 0; s < 64; ++s) {
        BishopRays[s] = Diag45Attacks[s][0] | Diag315Attacks[s][0];
        RookRays[s] = RankAttacks[s][0] | FileAttacks[s][0];
    }
}
