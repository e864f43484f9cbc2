// The self-check of the position: its derived state recomputed from the
// board alone and compared field by field, with a report (verify_position)
// or quietly for the debug asserts (position_is_ok); the cheap test of the
// incremental counts (position_looks_ok), and the assert of every make and
// unmake that runs the one or the other (position_ok_after_move).
#include <cinttypes>
#include <cstddef>
#include <cstring>

#include "board/board.h"
#include "platform/platform.h"

namespace {

// Material of each piece kind as the self-check adds it.
constexpr int32_t CheckValue[7] = {0, 100, 300, 300, 480, 950, 0};

// What a mismatch prints beyond its line: nothing, the recomputed and the
// stored value (material), or both keys.
enum CheckDetail : uint8_t { DetailNone, DetailValues, DetailKeys };

// One comparison of the self-check: a field of the record, its width in
// bytes, and the line printed when the stored value differs from the one
// recomputed from the board.
struct FieldCheck {
    uint16_t Offset;
    uint8_t Width;
    CheckDetail Detail;
    const char *Message;
};

#define FIELD(name) static_cast<uint16_t>(offsetof(Position, name)), sizeof(Pos.name)

// The fields in the order of the report. The king squares (PosReyB,
// PosReyN) are compared with the kings found on the board; the debug
// check leaves them to king_square_ok instead.
constexpr FieldCheck FieldChecks[] = {
    {FIELD(Occupied[White]), DetailNone, "ERROR!!! BitBoard blancas incorrecto.\n"},
    {FIELD(Occupied[Black]), DetailNone, "ERROR!!! BitBoard negras incorrecto.\n"},
    {FIELD(Material[White]), DetailValues, "ERROR!!! Material blancas incorrecto.\n"},
    {FIELD(Material[Black]), DetailValues, "ERROR!!! Material negras incorrecto.\n"},
    {FIELD(Rotado45), DetailNone, "ERROR!!! Bitboard Rotado45 incorrecto.\n"},
    {FIELD(Rotado315), DetailNone, "ERROR!!! Bitboard Rotado315 incorrecto.\n"},
    {FIELD(Rotado90), DetailNone, "ERROR!!! Bitboard Rotado90 incorrecto.\n"},
    {FIELD(HashGlob), DetailKeys, "ERROR!!! Hash global incorrecto.\n"},
    {FIELD(PieceBitboards[WQueen]), DetailNone, "ERROR!!! Bitboard Damas blancas incorrecto.\n"},
    {FIELD(PieceBitboards[WRook]), DetailNone, "ERROR!!! Bitboard Torres blancas incorrecto.\n"},
    {FIELD(PieceBitboards[WBishop]), DetailNone, "ERROR!!! Bitboard Alfiles blancos incorrecto.\n"},
    {FIELD(PieceBitboards[WKnight]), DetailNone,
     "ERROR!!! Bitboard Caballos blancos incorrecto.\n"},
    {FIELD(PieceBitboards[WKing]), DetailNone, "ERROR!!! Bitboard Rey blanco incorrecto.\n"},
    {FIELD(PosReyB), DetailNone, "ERROR!!! Posici\xF3n Rey blanco incorrecta.\n"},
    {FIELD(PieceBitboards[WPawn]), DetailNone, "ERROR!!! Bitboard Peones blancos incorrecto.\n"},
    {FIELD(PieceBitboards[BQueen]), DetailNone, "ERROR!!! Bitboard Damas negras incorrecto.\n"},
    {FIELD(PieceBitboards[BRook]), DetailNone, "ERROR!!! Bitboard Torres negras incorrecto.\n"},
    {FIELD(PieceBitboards[BBishop]), DetailNone, "ERROR!!! Bitboard Alfiles negros incorrecto.\n"},
    {FIELD(PieceBitboards[BKnight]), DetailNone, "ERROR!!! Bitboard Caballos negros incorrecto.\n"},
    {FIELD(PieceBitboards[BKing]), DetailNone, "ERROR!!! Bitboard Rey negro incorrecto.\n"},
    {FIELD(PosReyN), DetailNone, "ERROR!!! Posici\xF3n Rey negro incorrecta.\n"},
    {FIELD(PieceBitboards[BPawn]), DetailNone, "ERROR!!! Bitboard Peones negros incorrecto.\n"},
    {FIELD(PawnKey), DetailNone, "ERROR!!! Hash peones incorrecto.\n"},
    {FIELD(NumPeones[White]), DetailNone, "ERROR!!! NumPeonesB incorrecto.\n"},
    {FIELD(NumPeones[Black]), DetailNone, "ERROR!!! NumPeonesN incorrecto.\n"},
    {FIELD(Piezas[White]), DetailNone, "ERROR!!! PiezasB incorrecto.\n"},
    {FIELD(Piezas[Black]), DetailNone, "ERROR!!! PiezasN incorrecto.\n"},
};

#undef FIELD

// The value of a checked field of p, widened.
int64_t field_value(const Position &p, const FieldCheck &c) {
    const char *at = reinterpret_cast<const char *>(&p) + c.Offset;
    if (c.Width == sizeof(uint64_t)) {
        uint64_t v;
        std::memcpy(&v, at, sizeof v);
        return static_cast<int64_t>(v);
    }
    int32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// The derived state recomputed from Board alone, the key taken with side to
// move; the inputs and Ply are copied.
Position recompute(int side) {
    Position d = {};
    d.SideToMove = SideToMove;
    d.EnPassantSquare = EnPassantSquare;
    d.Ply = Ply;
    d.CastleFlags = CastleFlags;
    std::memcpy(d.Board, Board, sizeof Board);
    d.HashGlob = side == Black ? ~uint64_t{0} : 0;
    for (int r = 0; r < 4; ++r) {
        if (CastleFlags & (1u << r)) d.HashGlob ^= CastleKeys[r];
    }
    if (EnPassantSquare != NoSquare) d.HashGlob ^= en_passant_key(EnPassantSquare);
    for (int s = 0; s < 64; ++s) {
        int c = Board[s];
        if (c == Empty) continue;
        int owner = side_of_piece(c), kind = c > 6 ? c - 6 : c;
        d.Occupied[owner] |= SetMask[s];
        d.PieceBitboards[c] |= SetMask[s];
        d.Rotado90 |= SetMask90[s];
        d.Rotado45 |= SetMask45[s];
        d.Rotado315 |= SetMask315[s];
        d.HashGlob ^= ZobristKeys[c][s];
        d.Material[owner] += CheckValue[kind];
        if (kind == WPawn) {
            d.PawnKey ^= ZobristKeys[c][s];
            d.NumPeones[owner] += 1;
        } else if (kind == WKing) {
            (owner == White ? d.PosReyB : d.PosReyN) = s; // the highest-numbered one wins
        } else {
            d.Piezas[owner] += 1;
        }
    }
    return d;
}

// Prints the extra lines of a mismatch.
void print_detail(const FieldCheck &c, int64_t stored, int64_t computed) {
    if (c.Detail == DetailValues) {
        print_and_log("Te\xF3rico: %d. Pr\xE1"
                      "ctico: %d.\n",
                      static_cast<int32_t>(computed), static_cast<int32_t>(stored));
    } else if (c.Detail == DetailKeys) {
        // Each key as its low 32 bits read as a signed number.
        print_and_log("HashGlob: %" PRId32 "\n",
                      static_cast<int32_t>(static_cast<uint32_t>(stored)));
        print_and_log("hashGlob: %" PRId32 "\n",
                      static_cast<int32_t>(static_cast<uint32_t>(computed)));
    }
}

// The stored square of a king is one that holds that king, or the board has
// none (a set-up without that king keeps the old square).
bool king_square_ok(int king, int square) {
    return PieceBitboards[king] == 0 || (square >= 0 && square < 64 && Board[square] == king &&
                                         (PieceBitboards[king] & SetMask[square]));
}

} // namespace

// 1 when every derived field agrees with Board (the key taken with side to
// move); otherwise prints one line per mismatch and the board, and gives 0.
int verify_position(int side) {
    const Position d = recompute(side);
    int faults = 0;
    for (const FieldCheck &c : FieldChecks) {
        const int64_t stored = field_value(Pos, c), computed = field_value(d, c);
        if (stored == computed) continue;
        print_and_log("%s", c.Message);
        print_detail(c, stored, computed);
        faults += 1;
    }
    if (PosReyB != highest_square(ReyB)) {
        print_and_log("ERROR!!! PosReyB no concuerda con ReyB. (%d - %d)\n", PosReyB,
                      highest_square(ReyB));
        faults += 1;
    }
    if (PosReyN != highest_square(ReyN)) {
        print_and_log("ERROR!!! PosReyN no concuerda con ReyN.\n");
        faults += 1;
    }
    if (faults == 0) return 1;
    print_board_diagram();
    return 0;
}

// 1 when every derived field agrees with Board, the key taken with side to
// move; quiet. The king squares need only hold their kings, so that boards
// with two kings of a colour, or none, which set-ups accept, pass.
int position_is_ok(int side) {
    const Position d = recompute(side);
    for (const FieldCheck &c : FieldChecks) {
        if (c.Offset == offsetof(Position, PosReyB) || c.Offset == offsetof(Position, PosReyN))
            continue;
        if (field_value(Pos, c) != field_value(d, c)) return 0;
    }
    return king_square_ok(WKing, PosReyB) && king_square_ok(BKing, PosReyN);
}

// The full check on every FullCheckInterval-th call of
// position_ok_after_move, the cheap one on the others: perft and the speed
// test make tens of millions of moves, too many for a full check of each.
constexpr uint32_t FullCheckInterval = 64;
static uint32_t MovesChecked;

// The debug check after a make or unmake (side: the side the key is taken
// for): the cheap test each time, the full one now and then.
int position_ok_after_move(int side) {
    if (!position_looks_ok()) return 0;
    return ++MovesChecked % FullCheckInterval != 0 || position_is_ok(side);
}

// 1 when the counts kept move by move agree with the bitboards and the
// occupancies with the piece bitboards; a few dozen operations, for the
// asserts after every make and unmake.
int position_looks_ok() {
    const uint64_t *pb = PieceBitboards;
    const uint64_t white =
        pb[WPawn] | pb[WKnight] | pb[WBishop] | pb[WRook] | pb[WQueen] | pb[WKing];
    const uint64_t black =
        pb[BPawn] | pb[BKnight] | pb[BBishop] | pb[BRook] | pb[BQueen] | pb[BKing];
    if (pb[Empty] != 0 || Occupied[White] != white || Occupied[Black] != black ||
        (white & black) != 0)
        return 0;
    const int occupied = popcount(white | black);
    if (popcount(Rotado90) != occupied || popcount(Rotado45) != occupied ||
        popcount(Rotado315) != occupied)
        return 0;
    for (int side = Black; side <= White; ++side) {
        const int o = side == White ? 0 : 6;
        int pieces = 0, material = 0;
        for (int kind = WKnight; kind <= WQueen; ++kind) {
            const int count = popcount(pb[kind + o]);
            pieces += count;
            material += count * CheckValue[kind];
        }
        const int pawns = popcount(pb[WPawn + o]);
        if (NumPeones[side] != pawns || Piezas[side] != pieces ||
            Material[side] != material + pawns * CheckValue[WPawn])
            return 0;
    }
    if (!king_square_ok(WKing, PosReyB) || !king_square_ok(BKing, PosReyN)) return 0;
    // Only rights and castled marks; an en-passant square lies on the row a
    // double step passes over.
    if (CastleFlags &
        ~(WhiteShortRight | WhiteLongRight | BlackShortRight | BlackLongRight | WhiteCastledShort |
          WhiteCastledLong | BlackCastledShort | BlackCastledLong))
        return 0;
    return EnPassantSquare == NoSquare || row_of(EnPassantSquare) == 2 ||
           row_of(EnPassantSquare) == 5;
}
