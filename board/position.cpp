// The one global position: its fields, the game record, the move stack,
// writing the start position and deriving all state from the board array.
#include <cstring>

#include "board/board.h"

// Before the first set-up: white to move, no en-passant square, the rest 0.
static constexpr Position initial_position() {
    Position p{};
    p.SideToMove = White;
    p.EnPassantSquare = NoSquare;
    return p;
}
Position Pos = initial_position();

int32_t GameLength;
int32_t OpponentBookPly;
int32_t EngineBookPly;
int32_t LastMovePly;
int32_t GameMaterialDiff;

const int32_t PieceValue[13] = {0, 100, 300, 300, 480, 950, 5000, 100, 300, 300, 480, 950, 5000};

MoveListEntry MoveStack[MoveStackSize];
MoveListEntry *MoveListEnd[MaxPly];
HistoryEntry PlyHistory[HistorySize];

static void add_piece_to_setup(int code, int s);
static void infer_castled_marks();

// The piece bitboards are a fixed array; start-up only clears them.
void alloc_piece_bitboards() {
    std::memset(PieceBitboards, 0, sizeof PieceBitboards);
}

// Writes the standard start position into the board and its three inputs.
void write_start_position() {
    static constexpr int8_t BackRow[8] = {WRook, WKnight, WBishop, WQueen,
                                          WKing, WBishop, WKnight, WRook};
    for (int f = 0; f < 8; ++f) {
        Board[square_at(0, f)] = static_cast<int8_t>(BackRow[f] + 6);
        Board[square_at(1, f)] = BPawn;
        for (int r = 2; r < 6; ++r)
            Board[square_at(r, f)] = Empty;
        Board[square_at(6, f)] = WPawn;
        Board[square_at(7, f)] = BackRow[f];
    }
    SideToMove = White;
    EnPassantSquare = NoSquare;
    CastleFlags = WhiteShortRight | WhiteLongRight | BlackShortRight | BlackLongRight;
}

// Places one piece of the board into the derived state being rebuilt.
static void add_piece_to_setup(int code, int s) {
    int side = side_of_piece(code);
    Rotado90 |= SetMask90[s];
    Rotado45 |= SetMask45[s];
    Rotado315 |= SetMask315[s];
    HashGlob ^= ZobristKeys[code][s];
    Occupied[side] |= SetMask[s];
    PieceBitboards[code] |= SetMask[s];
    switch (code) {
    case WPawn:
    case BPawn:
        PawnKey ^= ZobristKeys[code][s];
        Material[side] += 100;
        NumPeones[side] += 1;
        break;
    case WKing:
        PosReyB = s;
        break;
    case BKing:
        PosReyN = s;
        break;
    default:
        Material[side] += PieceValue[code];
        Piezas[side] += 1;
        break;
    }
}

// Marks a side as castled when its king stands beyond a corner rook that
// is gone; marks already present are never removed.
static void infer_castled_marks() {
    auto king_on = [](int king, int a, int b, int c) {
        return Board[a] == king || Board[b] == king || Board[c] == king;
    };
    if (king_on(WKing, SquareF1, SquareG1, SquareH1) && Board[SquareH1] != WRook)
        CastleFlags |= WhiteCastledShort;
    if (king_on(BKing, SquareF8, SquareG8, SquareH8) && Board[SquareH8] != BRook)
        CastleFlags |= BlackCastledShort;
    if (king_on(WKing, SquareA1, SquareB1, SquareC1) && Board[SquareA1] != WRook)
        CastleFlags |= WhiteCastledLong;
    if (king_on(BKing, SquareA8, SquareB8, SquareC8) && Board[SquareA8] != BRook)
        CastleFlags |= BlackCastledLong;
}

// Derives every field of the position from Board, SideToMove, CastleFlags
// and EnPassantSquare; restarts the game record.
void derive_position() {
    // 1. Zero the derived state and the bookkeeping.
    for (int c = 1; c <= 12; ++c)
        PieceBitboards[c] = 0;
    Rotado90 = Rotado315 = Rotado45 = 0;
    Occupied[0] = Occupied[1] = 0;
    Material[0] = Material[1] = Piezas[0] = Piezas[1] = NumPeones[0] = NumPeones[1] = 0;
    PawnKey = HashGlob = 0;
    Ply = 0;
    PlyHistory[0].FiftyBase = 0;
    GameLength = OpponentBookPly = EngineBookPly = LastMovePly = 0;
    // 2. Black to move complements the key.
    if (SideToMove == Black) HashGlob = ~uint64_t{0};
    // 3. Every piece of the board.
    for (int s = 0; s < 64; ++s) {
        if (Board[s] != Empty) add_piece_to_setup(Board[s], s);
    }
    // 4. Material balance of the game.
    GameMaterialDiff = MaterialB - MaterialN;
    // 5. Castled marks.
    infer_castled_marks();
    // 6. Castling rights and the en-passant square.
    for (int r = 0; r < 4; ++r) {
        if (CastleFlags & (1u << r)) HashGlob ^= CastleKeys[r];
    }
    if (EnPassantSquare != NoSquare) HashGlob ^= en_passant_key(EnPassantSquare);
}
