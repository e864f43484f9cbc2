// Pseudo-legal move generation when not in check: captures and promotions
// with victim-minus-attacker values, and quiet moves with their history
// values. The emission order is fixed: white's sets are walked from the
// highest square down, black's from the lowest up, except where noted.
#include "board/board.h"

// Ordering values of the capture generator.
static constexpr int32_t KingCaptureWeight = 1000;                 // the king counts as 1000 here
static constexpr int32_t PromotionValue[4] = {850, 200, 380, 200}; // Q, N, R, B
// Promotion pieces in emission order: queen, knight, rook, bishop.
static constexpr int PromotionPiece[4] = {WQueen, WKnight, WRook, WBishop};

uint32_t History[4096][2];

static constexpr uint64_t FileA = 0x0101010101010101ULL;
static constexpr uint64_t FileH = 0x8080808080808080ULL;
static constexpr uint64_t Row1 = 0xFFULL << 8;  // rank 7
static constexpr uint64_t Row6 = 0xFFULL << 48; // rank 2

// Takes the next square of b in the side's scan order and clears it.
template <int Side> static inline int pop_square(uint64_t &b) {
    if constexpr (Side == White) {
        int s = 63 ^ __builtin_clzll(b);
        b ^= SetMask[s];
        return s;
    } else {
        int s = __builtin_ctzll(b);
        b &= b - 1;
        return s;
    }
}

// Writes one entry and gives the next free slot.
static inline MoveListEntry *emit(MoveListEntry *out, MoveWord m, int32_t value) {
    out->Move = m;
    out->Value = value;
    return out + 1;
}

// Captures by the pieces of one code: each piece, then each of its targets.
template <int Side, int Code, typename Attacks>
static inline MoveListEntry *piece_captures(MoveListEntry *out, uint64_t targets, int32_t weight,
                                            Attacks attacks) {
    uint64_t pieces = PieceBitboards[Code];
    while (pieces) {
        int from = pop_square<Side>(pieces);
        uint64_t hits = attacks(from) & targets;
        while (hits) {
            int to = pop_square<Side>(hits);
            int victim = Board[to];
            out = emit(out, make_move_word(from, to, victim), PieceValue[victim] - weight);
        }
    }
    return out;
}

// Pawn captures onto the squares of dest, the pawn standing `back` squares
// behind (from = to + back); promotions give four entries, an empty target
// is the en-passant square.
template <int Side>
static inline MoveListEntry *pawn_captures(MoveListEntry *out, uint64_t dest, int back) {
    constexpr int Offset = Side == White ? 0 : 6;
    constexpr int EnemyPawn = Side == White ? BPawn : WPawn;
    while (dest) {
        int to = pop_square<Side>(dest);
        int from = to + back, victim = Board[to];
        if (row_of(to) == (Side == White ? 0 : 7)) {
            for (int k = 0; k < 4; ++k) {
                out = emit(out, make_move_word(from, to, victim, PromotionPiece[k] + Offset),
                           PieceValue[victim] + PromotionValue[k]);
            }
        } else if (victim == Empty) {
            out = emit(out, make_move_word(from, to, EnemyPawn, 0, MoveEnPassant), 0);
        } else {
            out = emit(out, make_move_word(from, to, victim), PieceValue[victim] - 100);
        }
    }
    return out;
}

// The eight capture stages for one side.
template <int Side> static MoveListEntry *captures_for(MoveListEntry *out) {
    constexpr int Base = Side == White ? 0 : 6;
    const uint64_t enemies = Occupied[Side ^ 1];
    // 1-4. Knights, bishops, rooks, queens.
    out = piece_captures<Side, Base + WKnight>(out, enemies, 300,
                                               [](int s) { return KnightAttacks[s]; });
    out = piece_captures<Side, Base + WBishop>(out, enemies, 300,
                                               [](int s) { return bishop_attacks(s); });
    out = piece_captures<Side, Base + WRook>(out, enemies, 480,
                                             [](int s) { return rook_attacks(s); });
    out = piece_captures<Side, Base + WQueen>(out, enemies, 950,
                                              [](int s) { return queen_attacks(s); });
    // 5. The king.
    const int king = Side == White ? PosReyB : PosReyN;
    uint64_t hits = KingAttacks[king] & enemies;
    while (hits) {
        int to = pop_square<Side>(hits);
        int victim = Board[to];
        out = emit(out, make_move_word(king, to, victim), PieceValue[victim] - KingCaptureWeight);
    }
    // 6. Promotions without capture, in the opposite scan order.
    const uint64_t pawns = PieceBitboards[Base + WPawn];
    const uint64_t empty = ~(Occupied[0] | Occupied[1]);
    uint64_t pushes = Side == White ? ((pawns & Row1) >> 8) & empty : ((pawns & Row6) << 8) & empty;
    while (pushes) {
        int to = pop_square<Side ^ 1>(pushes);
        int from = Side == White ? to + 8 : to - 8;
        for (int k = 0; k < 4; ++k) {
            out =
                emit(out, make_move_word(from, to, 0, PromotionPiece[k] + Base), PromotionValue[k]);
        }
    }
    // 7-8. Pawn captures toward the a-file, then toward the h-file.
    const uint64_t targets = enemies | SetMask[EnPassantSquare];
    if constexpr (Side == White) {
        out = pawn_captures<Side>(out, ((pawns & ~FileA) >> 9) & targets, 9);
        out = pawn_captures<Side>(out, ((pawns & ~FileH) >> 7) & targets, 7);
    } else {
        out = pawn_captures<Side>(out, ((pawns & ~FileA) << 7) & targets, -7);
        out = pawn_captures<Side>(out, ((pawns & ~FileH) << 9) & targets, -9);
    }
    return out;
}

// Every capture (en passant included) and every promotion of the side to move.
MoveListEntry *generate_captures(MoveListEntry *out) {
    return SideToMove == White ? captures_for<White>(out) : captures_for<Black>(out);
}

// Quiet moves of the pieces of one code onto the empty squares. A slider
// with no empty square next to it along its lines has none: its attacks
// are not looked up.
template <int Side, int Code, typename Attacks, typename Near>
static inline MoveListEntry *piece_quiets(MoveListEntry *out, uint64_t empty, Attacks attacks,
                                          Near near) {
    uint64_t pieces = PieceBitboards[Code];
    while (pieces) {
        int from = pop_square<Side>(pieces);
        if ((near(from) & empty) == 0) continue;
        uint64_t steps = attacks(from) & empty;
        while (steps) {
            // The move word of a plain step is its history index.
            const MoveWord m = make_move_word(from, pop_square<Side>(steps));
            out = emit(out, m, static_cast<int32_t>(History[m][Side]));
        }
    }
    return out;
}

// Pawn steps onto the squares of dest from `back` squares behind.
template <int Side>
static inline MoveListEntry *pawn_steps(MoveListEntry *out, uint64_t dest, int back,
                                        MoveWord flags) {
    while (dest) {
        int to = pop_square<Side>(dest);
        const MoveWord m = make_move_word(to + back, to);
        out = emit(out, m | flags, static_cast<int32_t>(History[m][Side]));
    }
    return out;
}

// Castling of one wing when castling_allowed says it may be played.
template <int Side, int LongSide> static inline MoveListEntry *castling(MoveListEntry *out) {
    constexpr int from = Side == White ? SquareE1 : SquareE8;
    constexpr int to = LongSide ? from - 2 : from + 2;
    if (castling_allowed(Side, LongSide)) {
        out = emit(out, make_move_word(from, to, 0, 0, LongSide ? MoveCastleLong : MoveCastleShort),
                   static_cast<int32_t>(History[from + 64 * to][Side]));
    }
    return out;
}

// The nine quiet stages for one side.
template <int Side> static MoveListEntry *quiets_for(MoveListEntry *out) {
    constexpr int Base = Side == White ? 0 : 6;
    const uint64_t empty = ~(Occupied[0] | Occupied[1]);
    // 1-2. Castling short, then long.
    out = castling<Side, 0>(out);
    out = castling<Side, 1>(out);
    // 3-7. Knights, bishops, rooks, queens and the king.
    const auto all = [](int) { return ~uint64_t{0}; };
    const auto diagonal = [](int s) { return KingAttacks[s] & BishopRays[s]; };
    const auto straight = [](int s) { return KingAttacks[s] & RookRays[s]; };
    out = piece_quiets<Side, Base + WKnight>(
        out, empty, [](int s) { return KnightAttacks[s]; }, all);
    out = piece_quiets<Side, Base + WBishop>(
        out, empty, [](int s) { return bishop_attacks(s); }, diagonal);
    out = piece_quiets<Side, Base + WRook>(
        out, empty, [](int s) { return rook_attacks(s); }, straight);
    out = piece_quiets<Side, Base + WQueen>(
        out, empty, [](int s) { return queen_attacks(s); }, [](int s) { return KingAttacks[s]; });
    out = piece_quiets<Side, Base + WKing>(
        out, empty, [](int s) { return KingAttacks[s]; }, all);
    // 8-9. Pawn single steps (promotions excluded), then double steps.
    const uint64_t pawns = PieceBitboards[Base + WPawn];
    if constexpr (Side == White) {
        uint64_t single = ((pawns & ~Row1) >> 8) & empty;
        out = pawn_steps<Side>(out, single, 8, 0);
        out = pawn_steps<Side>(out, ((single & (0xFFULL << 40)) >> 8) & empty, 16, MoveDoublePush);
    } else {
        uint64_t single = ((pawns & ~Row6) << 8) & empty;
        out = pawn_steps<Side>(out, single, -8, 0);
        out = pawn_steps<Side>(out, ((single & (0xFFULL << 16)) << 8) & empty, -16, MoveDoublePush);
    }
    return out;
}

// Every non-capturing, non-promoting move of the side to move, castling
// included; the side to move must not be in check.
MoveListEntry *generate_quiet_moves(MoveListEntry *out) {
    return SideToMove == White ? quiets_for<White>(out) : quiets_for<Black>(out);
}
