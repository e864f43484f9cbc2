// Board and moves: the one global position, its start-up tables, making and
// unmaking moves, generators, check tests, move text, FEN/EPD, game rules,
// perft and the self-check.
//
// Glossary of the engine's own names, Spanish or shortened, kept as they
// are across the code:
//   ...B, ...N     blancas / negras: white's and black's (MaterialB,
//                  PiezasN, PassedSpanB ...); pairs indexed by side are
//                  [0] black, [1] white
//   Rotado90       rotado: the occupancy turned by 90 degrees, so that a
//   Rotado45       file is one byte; Rotado45 and Rotado315 the same along
//   Rotado315      the two diagonal directions (see diag45_attacks)
//   PosReyB/N      posicion del rey: the square of white's / black's king
//   ReyB/N         rey: the king's bitboard
//   Piezas         piezas: knights, bishops, rooks and queens of a side
//   NumPeones      numero de peones: the pawns of a side
//   HashGlob       hash global: the Zobrist key of the whole position
//                  (PawnKey is the key of the pawns alone)
#pragma once

#include <cstdint>

#include "platform/debug_assert.h"
#include "platform/platform.h"

// ---------------------------------------------------------------------------
// Encodings
// ---------------------------------------------------------------------------
// Squares 0..63, 0 = a8, 7 = h8, 56 = a1, 63 = h1; row = s / 8 counted from
// rank 8, file = s % 8. 64 stands for "no square". White pawns move toward
// lower squares. Sides: 1 white, 0 black; side-indexed pairs are [0] black,
// [1] white.
constexpr int White = 1;
constexpr int Black = 0;
constexpr int NoSquare = 64;
// Named squares, in the order of their numbers.
constexpr int SquareA8 = 0, SquareB8 = 1, SquareC8 = 2, SquareD8 = 3, SquareE8 = 4, SquareF8 = 5,
              SquareG8 = 6, SquareH8 = 7;
constexpr int SquareA1 = 56, SquareB1 = 57, SquareC1 = 58, SquareD1 = 59, SquareE1 = 60,
              SquareF1 = 61, SquareG1 = 62, SquareH1 = 63;

// Piece codes; a black piece is the white code + 6.
constexpr int Empty = 0;
constexpr int WPawn = 1, WKnight = 2, WBishop = 3, WRook = 4, WQueen = 5, WKing = 6;
constexpr int BPawn = 7, BKnight = 8, BBishop = 9, BRook = 10, BQueen = 11, BKing = 12;

constexpr int row_of(int s) {
    return s >> 3;
}
constexpr int file_of(int s) {
    return s & 7;
}
constexpr int square_at(int row, int file) {
    return row * 8 + file;
}
constexpr int side_of_piece(int code) {
    return code < 7 ? White : Black;
}
constexpr int pawn_of_side(int side) {
    return side == White ? WPawn : BPawn;
}
// The letter of a square's file ('a'..'h') and the digit of its rank ('1'..'8').
constexpr char file_letter(int s) {
    return static_cast<char>('a' + file_of(s));
}
constexpr char rank_digit(int s) {
    return static_cast<char>('0' + 8 - row_of(s));
}
// Square tables of the evaluation hold white's view; black reads them here.
constexpr int Mirror(int s) {
    return s ^ 56;
}

// Castling word bits: rights, then the castled marks.
constexpr uint16_t WhiteShortRight = 1, WhiteLongRight = 2;
constexpr uint16_t BlackShortRight = 4, BlackLongRight = 8;
constexpr uint16_t WhiteCastledShort = 0x400, WhiteCastledLong = 0x800;
constexpr uint16_t BlackCastledShort = 0x1000, BlackCastledLong = 0x2000;
// Ored into a PlyHistory Flags word: a book move chosen among several (the
// root search hands it out, the learning code looks for it).
constexpr uint32_t BookChoiceMark = 16;

// ---------------------------------------------------------------------------
// Moves
// ---------------------------------------------------------------------------
// MoveWord: bits 0-5 from, 6-11 to, 12-15 captured code, 16-19 promotion
// code (with colour), 20 en passant, 21 short castling, 22 long castling,
// 23 pawn double step, 24-31 zero. 0 is no move (the null move in the game
// record). Castling is written as the king's move.
using MoveWord = uint32_t;

constexpr MoveWord MoveEnPassant = 1u << 20;
constexpr MoveWord MoveCastleShort = 1u << 21;
constexpr MoveWord MoveCastleLong = 1u << 22;
constexpr MoveWord MoveDoublePush = 1u << 23;
constexpr MoveWord MoveTacticalMask = 0xff000; // captured or promotion bits

constexpr int move_from(MoveWord m) {
    return static_cast<int>(m & 63);
}
constexpr int move_to(MoveWord m) {
    return static_cast<int>((m >> 6) & 63);
}
constexpr int move_captured(MoveWord m) {
    return static_cast<int>((m >> 12) & 15);
}
constexpr int move_promotion(MoveWord m) {
    return static_cast<int>((m >> 16) & 15);
}
constexpr bool move_is_tactical(MoveWord m) {
    return (m & MoveTacticalMask) != 0;
}
constexpr MoveWord make_move_word(int from, int to, int captured = 0, int promotion = 0,
                                  MoveWord flags = 0) {
    return static_cast<MoveWord>(from) | (static_cast<MoveWord>(to) << 6) |
           (static_cast<MoveWord>(captured) << 12) | (static_cast<MoveWord>(promotion) << 16) |
           flags;
}

// One generated move and its ordering value (filled by the generators,
// left unwritten by the evasion generator).
struct MoveListEntry {
    MoveWord Move;
    int32_t Value;
};

// Per-ply arrays of the searches hold MaxPly plies; PlyHistory holds a long
// game plus a full search above it.
constexpr int MaxPly = 130;
constexpr int MaxGamePly = 2048;
constexpr int HistorySize = MaxGamePly + MaxPly + 8;
// The shared move stack; a generator is called only with MaxMovesPerPosition
// entries of room left.
constexpr int MoveStackSize = 8192;
constexpr int MaxMovesPerPosition = 256;

// The game record, one entry per ply; entry p holds the state before the
// move made at ply p.
//   Key       HashGlob before the move             (make_move, null move)
//   Move      the move made, 0 for a null move     (make_move, null move)
//   PawnKey   PawnKey before the move              (make_move)
//   Flags     CastleFlags before the move, zero-extended; BookChoiceMark may
//             be ored in later                     (make_move, main loop)
//   FiftyBase ply of the last pawn move or capture before this position;
//             written one entry ahead              (make_move, derive_position)
//   EpSquare  EnPassantSquare before the move      (make_move, null move)
//   Depth, Score, Seconds: the root search's depth in plies, score and whole
//             seconds for the engine's own moves   (root search)
struct HistoryEntry {
    uint64_t Key;
    uint32_t Move;
    uint64_t PawnKey;
    uint32_t Flags;
    int32_t FiftyBase;
    uint8_t EpSquare;
    uint8_t Depth;
    int16_t Score;
    uint16_t Seconds;
};
static_assert(sizeof(HistoryEntry) == 40, "HistoryEntry is a 40-byte record");

// ---------------------------------------------------------------------------
// The position (master copy Board; the rest is derived and kept in step)
// ---------------------------------------------------------------------------
// One record, one instance (Pos): the four inputs of a set-up (Board,
// SideToMove, CastleFlags, EnPassantSquare), Ply, and the state derived from
// the board, which only the set-up and the making and taking back of moves
// write. A copy of the position (not of the game record) is an assignment,
// Position saved = Pos; ... Pos = saved; and the self-check walks the record.
// Every field is reached under its own name through the references below,
// which the compiler folds to fixed addresses.
//   PieceBitboards  one bitboard per piece code; [0] holds nothing
//   Occupied        each side's squares, kings and pawns included
//   Rotado90/45/315 all occupied squares in the three rotated bit orders
//   HashGlob        the key of the whole position (side to move included)
//   PawnKey         the key of the pawns alone
//   Material        each side's material, the king not counted
//   Piezas          each side's knights, bishops, rooks and queens
//   NumPeones       each side's pawns
//   PosReyB/N       the square of white's / black's king
//   SideToMove      1 white, 0 black
//   EnPassantSquare the square a double step passed over when an enemy pawn
//                   can take there, else NoSquare
//   Ply             moves made since the set-up (null moves too): the index
//                   of the next PlyHistory entry
//   CastleFlags     castling rights and castled marks
//   Board           piece code per square, the master copy
// The 64-bit words that a move updates together stand apart, with 32-bit
// pairs between them: side by side the compiler merges their updates into
// vector instructions, which take more instructions here than plain ones.
struct Position {
    uint64_t PieceBitboards[13];
    uint64_t Occupied[2];
    uint64_t Rotado90;
    int32_t Material[2];
    uint64_t Rotado45;
    int32_t Piezas[2];
    uint64_t Rotado315;
    int32_t NumPeones[2];
    uint64_t HashGlob;
    int32_t PosReyB, PosReyN;
    uint64_t PawnKey;
    int32_t SideToMove, EnPassantSquare, Ply;
    uint16_t CastleFlags;
    int8_t Board[64];

    // Field by field, so that padding never counts.
    bool operator==(const Position &) const = default;
};
static_assert(sizeof(Position) == 272, "Position is a 272-byte record");
extern Position Pos;

inline int8_t (&Board)[64] = Pos.Board;
inline int32_t &EnPassantSquare = Pos.EnPassantSquare;
inline int32_t &SideToMove = Pos.SideToMove;
inline int32_t &Ply = Pos.Ply;
inline uint16_t &CastleFlags = Pos.CastleFlags;
inline uint64_t &PawnKey = Pos.PawnKey;
inline uint64_t &HashGlob = Pos.HashGlob;
inline uint64_t (&Occupied)[2] = Pos.Occupied;
inline uint64_t (&PieceBitboards)[13] = Pos.PieceBitboards;
inline uint64_t &Rotado90 = Pos.Rotado90;
inline uint64_t &Rotado45 = Pos.Rotado45;
inline uint64_t &Rotado315 = Pos.Rotado315;
inline int32_t &PosReyB = Pos.PosReyB;
inline int32_t &PosReyN = Pos.PosReyN;
inline int32_t (&Material)[2] = Pos.Material;   // [0] MaterialN, [1] MaterialB
inline int32_t (&Piezas)[2] = Pos.Piezas;       // knights, bishops, rooks and queens
inline int32_t (&NumPeones)[2] = Pos.NumPeones; // pawns
inline int32_t &MaterialB = Pos.Material[White];
inline int32_t &MaterialN = Pos.Material[Black];
inline int32_t &PiezasB = Pos.Piezas[White];
inline int32_t &PiezasN = Pos.Piezas[Black];
inline int32_t &NumPeonesB = Pos.NumPeones[White];
inline int32_t &NumPeonesN = Pos.NumPeones[Black];
inline uint64_t &ReyB = Pos.PieceBitboards[WKing];
inline uint64_t &ReyN = Pos.PieceBitboards[BKing];

// The self-check (verify.cpp). verify_position: 1 when every derived field
// agrees with Board (the key taken with side to move), else it prints each
// mismatch and the board diagram and returns 0. position_is_ok: the same
// comparison, quiet, for the debug asserts; a king square need only hold its
// king (or the board have none of that colour). position_looks_ok: the
// counts, material and occupancies against the piece bitboards, cheap
// enough for an assert after every make and unmake. position_ok_after_move:
// the assert of make and unmake, the cheap test each time and the full one
// on every 64th call.
int verify_position(int side);
int position_is_ok(int side);
int position_looks_ok();
int position_ok_after_move(int side);

// Game bookkeeping reset by derive_position.
extern int32_t GameLength;
extern int32_t OpponentBookPly;
extern int32_t EngineBookPly;
extern int32_t LastMovePly;
extern int32_t GameMaterialDiff;

extern const int32_t PieceValue[13];

extern MoveListEntry MoveStack[MoveStackSize];
extern MoveListEntry *MoveListEnd[MaxPly];
extern HistoryEntry PlyHistory[HistorySize];

// ---------------------------------------------------------------------------
// Start-up tables and keys
// ---------------------------------------------------------------------------
extern uint64_t SetMask[65];
// The bit of a square in Rotado90, Rotado45 and Rotado315.
extern uint64_t SetMask90[64];
extern uint64_t SetMask45[64];
extern uint64_t SetMask315[64];
extern uint64_t RowMask[8];
extern uint64_t FileMask[8];
// Light squares (a8, c8, ..., h1): file and rank numbers of odd sum.
constexpr uint64_t LightSquares = 0xAA55AA55AA55AA55ull;
constexpr uint64_t DarkSquares = ~LightSquares;
extern uint8_t Direction[64][64];
extern uint64_t Between[64][64];
extern uint64_t AdjacentFiles[8];
extern uint64_t FilesLeftAndNext[8];
extern uint64_t FilesRightAndPrevious[8];
extern uint64_t RowsFrom[8];
extern uint64_t RowsUpTo[8];
extern uint64_t PassedSpanB[64];
extern uint64_t PassedSpanN[64];
extern uint64_t RayNorth[64], RaySouth[64], RayWest[64], RayEast[64];
extern uint64_t RayNorthWest[64], RayNorthEast[64], RaySouthWest[64], RaySouthEast[64];
extern uint64_t RankAttacks[64][256];
extern uint64_t FileAttacks[64][256];
extern uint64_t Diag315Attacks[64][256];
extern uint64_t Diag45Attacks[64][256];
extern uint64_t KnightAttacks[64];
extern uint64_t KingAttacks[64];
extern uint64_t PawnAttacksB[64];
extern uint64_t PawnAttacksN[64];
extern uint64_t BishopRays[64];
extern uint64_t RookRays[64];
extern int8_t KingDistance[64][64];
extern int8_t TaxiDistance[64][64];
extern uint64_t SquareRuleB[64];
extern uint64_t SquareRuleN[64];
extern uint8_t HighestBit16[65536];
extern uint8_t LowestBit16[65536];

extern const int32_t MapRot90[64];
extern const int32_t MapRot315[64];
extern const int32_t MapRot45[64];
extern const uint8_t Shift315[64];
extern const uint8_t Shift45[64];
extern const uint8_t DiagLength315[64];
extern const uint8_t DiagLength45[64];

// ZobristKeys[code][square] for codes 1..12 (row 0 unused).
extern const uint64_t ZobristKeys[13][64];
// Castling constants indexed by right bit: [0] white short (1), [1] white
// long (2), [2] black short (4), [3] black long (8).
extern const uint64_t CastleKeys[4];

// Key of an en-passant square (never 64).
inline uint64_t en_passant_key(int ep) {
    return ep > 32 ? ZobristKeys[WPawn][56 + file_of(ep)] : ZobristKeys[BPawn][file_of(ep)];
}

// Builders, called once in this order by init_board_tables.
void init_directions();
void init_masks();
void init_bitscan_tables();
void init_pawn_masks();
void init_side_file_masks();
void init_rays();
void init_distances();
void alloc_piece_bitboards();
void init_rank_attacks();
void init_file_attacks();
void init_diag9_attacks();
void init_diag7_attacks();
void init_knight_attacks();
void init_king_attacks();
void init_pawn_attacks();
void init_square_rule();
// All of the above in their fixed order, then the empty-board rays.
void init_board_tables();

// Sliding attacks from s in the current position.
inline uint64_t all_occupied() {
    return Occupied[0] | Occupied[1];
}
inline uint64_t rank_attacks(int s) {
    return RankAttacks[s][(all_occupied() >> (8 * row_of(s))) & 0xff];
}
inline uint64_t file_attacks(int s) {
    return FileAttacks[s][(Rotado90 >> (8 * file_of(s))) & 0xff];
}
inline uint64_t diag45_attacks(int s) {
    return Diag45Attacks[s][(Rotado45 >> Shift45[s]) & 0xff];
}
inline uint64_t diag315_attacks(int s) {
    return Diag315Attacks[s][(Rotado315 >> Shift315[s]) & 0xff];
}
inline uint64_t bishop_attacks(int s) {
    return diag45_attacks(s) | diag315_attacks(s);
}
inline uint64_t rook_attacks(int s) {
    return rank_attacks(s) | file_attacks(s);
}
inline uint64_t queen_attacks(int s) {
    return bishop_attacks(s) | rook_attacks(s);
}

// Bit scans and counts; an empty bitboard gives square 0.
inline int lowest_square(uint64_t b) {
    return b ? __builtin_ctzll(b) : 0;
}
inline int highest_square(uint64_t b) {
    return b ? 63 - __builtin_clzll(b) : 0;
}
inline int popcount(uint64_t b) {
    return __builtin_popcountll(b);
}

// ---------------------------------------------------------------------------
// Set-up, make and unmake
// ---------------------------------------------------------------------------
// Writes the start position into Board, SideToMove, CastleFlags and
// EnPassantSquare (nothing else); setup_position (search/search.h) follows.
void write_start_position();
// Derives every other field from those four and restarts Ply and the game
// record: the board's part of setup_position.
void derive_position();
// The bare pair, which leaves SideToMove to its caller: make_move plays a
// pseudo-legal move of the side to move and advances Ply without handing
// the turn over (the key already has); unmake_move takes back the move of
// PlyHistory[Ply - 1], its mover to move again. For perft's hot loops,
// which test at most the mover's king before taking each move straight
// back; every other caller uses do_move and undo_move.
void make_move(MoveWord move);
void unmake_move();
// Plays a pseudo-legal move of the side to move and hands the turn to the
// opponent. Nothing is tested: whether the mover's king is left attacked
// (king_in_check(SideToMove ^ 1)) is the caller's test.
inline void do_move(MoveWord move) {
    make_move(move);
    SideToMove ^= 1;
}
// Hands the turn back to the mover of the last move and takes the move back.
inline void undo_move() {
    SideToMove ^= 1;
    unmake_move();
}
// The search's null move: passes the turn, recorded in the game record as
// Move 0; the key changes side and loses any en-passant square, and the
// fifty-move base is carried forward. undo_null_move takes the pass back.
// Inline, as the pair above, for the search's every node.
inline void do_null_move() {
    HistoryEntry &h = PlyHistory[Ply];
    h.Key = HashGlob;
    h.Move = 0;
    h.EpSquare = static_cast<uint8_t>(EnPassantSquare);
    PlyHistory[Ply + 1].FiftyBase = h.FiftyBase;
    HashGlob = ~HashGlob;
    if (EnPassantSquare != NoSquare) {
        HashGlob ^= en_passant_key(EnPassantSquare);
        EnPassantSquare = NoSquare;
    }
    Ply += 1;
    SideToMove ^= 1;
    ZORBEL_ASSERT(position_is_ok(SideToMove));
}
inline void undo_null_move() {
    SideToMove ^= 1;
    Ply -= 1;
    HashGlob = PlyHistory[Ply].Key;
    EnPassantSquare = PlyHistory[Ply].EpSquare;
    ZORBEL_ASSERT(position_is_ok(SideToMove));
}
// A look at the position from the opponent's side (its captures and their
// exchange values, for the null move's static test): only SideToMove
// changes, not the key, the en-passant square or the game record, so no
// move may be made until end_opponent_view hands the turn back.
inline void begin_opponent_view() {
    SideToMove ^= 1;
}
inline void end_opponent_view() {
    SideToMove ^= 1;
}

// ---------------------------------------------------------------------------
// Generators, check and validity tests
// ---------------------------------------------------------------------------
// Quiet-move ordering counters [From + 64 * To][side], credited by the
// search at its cut-offs (history_credit) and copied by the quiet-move
// generator into signed Values, so credits saturate at HistoryMax.
constexpr uint32_t HistoryMax = 0x7fffffff;
extern uint32_t History[4096][2];

// Each generator writes from out on and returns the end; the caller must
// leave MaxMovesPerPosition entries of room. Not in check: captures and
// all promotions (victim-minus-attacker values), then the quiet moves
// (History values). In check: the evasions, exactly the legal replies in a
// reachable position, Value fields left as they were.
MoveListEntry *generate_captures(MoveListEntry *out);
MoveListEntry *generate_quiet_moves(MoveListEntry *out);
MoveListEntry *generate_evasions(MoveListEntry *out);
// 1 when the own piece on square is pinned against its king by an enemy
// slider (one checking from behind the king counts too).
int is_pinned_to_white_king(int square);
int is_pinned_to_black_king(int square);
// 1 when a piece of by_side attacks square s in the current position.
// Inline: the search and perft ask after every move.
inline int square_attacked(int s, int by_side) {
    const uint64_t *pb = PieceBitboards + (by_side == White ? 0 : 6);
    // A white pawn attacks s from the squares a black pawn on s would attack.
    const uint64_t *pawn_attacks = by_side == White ? PawnAttacksN : PawnAttacksB;
    if ((KnightAttacks[s] & pb[WKnight]) | (KingAttacks[s] & pb[WKing]) |
        (pawn_attacks[s] & pb[WPawn]))
        return 1;
    const uint64_t diagonal = pb[WBishop] | pb[WQueen];
    if ((BishopRays[s] & diagonal) && (bishop_attacks(s) & diagonal)) return 1;
    const uint64_t straight = pb[WRook] | pb[WQueen];
    return (RookRays[s] & straight) && (rook_attacks(s) & straight);
}
// Every piece and pawn of side that attacks s in the current position; a
// slider look-up is skipped when no slider of the side stands on a line
// through s.
inline uint64_t attackers_of(int s, int side) {
    const uint64_t *pb = PieceBitboards;
    const int o = side == White ? 0 : 6;
    const uint64_t diagonal = pb[WBishop + o] | pb[WQueen + o];
    const uint64_t line = pb[WRook + o] | pb[WQueen + o];
    const uint64_t pawns =
        side == White ? PawnAttacksN[s] & pb[WPawn] : PawnAttacksB[s] & pb[BPawn];
    uint64_t a = (KnightAttacks[s] & pb[WKnight + o]) | (KingAttacks[s] & pb[WKing + o]) | pawns;
    if (BishopRays[s] & diagonal) a |= bishop_attacks(s) & diagonal;
    if (RookRays[s] & line) a |= rook_attacks(s) & line;
    return a;
}
// Every piece and pawn of either colour that attacks s.
inline uint64_t all_attackers_of(int s) {
    const uint64_t *pb = PieceBitboards;
    const uint64_t rooks = pb[WRook] | pb[WQueen] | pb[BRook] | pb[BQueen];
    const uint64_t bishops = pb[WBishop] | pb[WQueen] | pb[BBishop] | pb[BQueen];
    return (rook_attacks(s) & rooks) | (bishop_attacks(s) & bishops) |
           (KnightAttacks[s] & (pb[WKnight] | pb[BKnight])) |
           (KingAttacks[s] & (pb[WKing] | pb[BKing])) | (PawnAttacksN[s] & pb[WPawn]) |
           (PawnAttacksB[s] & pb[BPawn]);
}
// 1 when side may castle on the short (longside 0) or long wing now: the
// right is held, the squares between king and rook are empty and the
// square the king crosses is not attacked. The king's own square is not
// tested: the caller knows whether the side is in check.
inline int castling_allowed(int side, int longside) {
    const int back = side == White ? SquareA1 : SquareA8;
    const uint16_t right = side == White ? (longside ? WhiteLongRight : WhiteShortRight)
                                         : (longside ? BlackLongRight : BlackShortRight);
    const uint64_t between = longside ? uint64_t{7} << (back + 1) : uint64_t{3} << (back + 5);
    const int crossed = longside ? back + 3 : back + 5;
    return (CastleFlags & right) && !(all_occupied() & between) &&
           !square_attacked(crossed, side ^ 1);
}
// 1 when side's king is attacked; independent of SideToMove.
inline int king_in_check(int side) {
    return square_attacked(side == White ? PosReyB : PosReyN, side ^ 1);
}
// 1 when a stored move cannot be played by SideToMove here (pseudo-legality
// only: the mover's king may still be left attacked).
int move_is_invalid(MoveWord move);

// ---------------------------------------------------------------------------
// Move text
// ---------------------------------------------------------------------------
// Room for any SAN word the writer produces, terminator included.
constexpr int SanBufferSize = 16;

// One row of the piece-letter table: the language's name as the LANGUAGE
// setting spells it (case-sensitive) and its letters of pawn, knight,
// bishop, rook, queen and king, then two zero characters.
struct LanguageEntry {
    const char *Name;
    char Letters[8];
};
constexpr int LanguageCount = 17;
constexpr int EnglishLanguage = 3; // rows of LanguageTable
constexpr int SpanishLanguage = 15;
extern const LanguageEntry LanguageTable[LanguageCount];
// The current letters, a row's Letters ("Spanish" at start); the letter of
// piece type t (1 pawn .. 6 king, colour ignored) is PieceLetters[t - 1].
// The settings reader selects a row, the PGN writer switches to English
// while it writes.
extern const char *PieceLetters;
// Points PieceLetters at the row whose Name equals name exactly; returns 1,
// or 0 with PieceLetters unchanged when no row matches.
int select_piece_language(const char *name);

// Writes move (a move of the side to move) in SAN into out, which holds
// SanBufferSize characters; returns 0, or -1 with out empty when the move
// cannot be written. The position is unchanged.
int format_san_move(MoveWord move, char *out);
// Writes the square's name ("e4") and a terminator into out (3 characters);
// returns the terminator's place.
char *write_square_name(char *out, int square);
// Prints a move in coordinates ("e2e4", "e7e8q") and a blank.
void print_move_coord(MoveWord move);
// Prints a move in the short form ("Cg1-f3", "e4xd5", "e4", "O-O") and a
// blank through out; piece is the code of the moving piece.
void print_move_short(MoveWord move, int piece, OutputRoutine out);
// Prints the board as a diagram (the console's "tab").
void print_board_diagram();
// Reads SAN or coordinate text (English letters) as a legal move of the side
// to move: 1 and *out set, or 0. Edits text in place: pass a copy.
int parse_move_text(char *text, MoveWord *out);

// ---------------------------------------------------------------------------
// FEN and EPD
// ---------------------------------------------------------------------------
// One move of an EPD operation's list.
struct MoveNode {
    MoveWord Move;
    MoveNode *Next;
};

// EPD operations: acd and ce are left unchanged when absent; bm in reverse
// text order, pv in text order. The caller frees the nodes.
struct EpdRecord {
    int32_t Acd;
    int32_t Ce;
    MoveNode *Bm;
    MoveNode *Pv;
};

// Sets the board up from the four position fields of a FEN or EPD line
// (derive_position) and, with a record, reads the bm, pv, ce and acd
// operations behind them. Returns 1, or 0 with the position and the record
// untouched when the line holds no acceptable position. The board's part of
// parse_fen_epd (search/search.h).
int read_fen_epd(const char *text, EpdRecord *record);
// The piece-placement field into board[64]: 1, or 0 when malformed.
int parse_fen_board(const char *field, int8_t *board);
// "w" or "b" into *side: 1, or 0 for anything else.
int parse_fen_side(const char *field, int32_t *side);
// The en-passant field, for the given board and side to move, into *ep (64
// when no pawn of the side can take there): 1, or 0 when malformed.
int parse_fen_ep(const char *field, const int8_t *board, int side, int32_t *ep);
// Reads the moves of a variation at *cursor, each in the position after the
// one before; returns 1 with the list when at least one move was read, else
// 0 and an empty list. The position is unchanged; *cursor ends behind the
// last word read.
int parse_move_list(MoveNode **list, const char **cursor);
// The position's four FEN fields (board, side, castling, en passant) into
// out[FenBufferSize].
constexpr int FenBufferSize = 96;
void format_fen(char *out);
// The same four fields of a board, side, castling rights and en-passant
// square given apart (NoSquare for none).
void format_fen_fields(const int8_t *board, int side, uint16_t rights, int ep, char *out);
// Appends a line feed and the position's four FEN fields to the file:
// 1, or 0 when it cannot be opened.
int append_fen_to_file(const char *file_name);
void free_move_nodes(MoveNode *list);

// ---------------------------------------------------------------------------
// Game rules, perft, self-check
// ---------------------------------------------------------------------------
// Per ply of perft: the side to move there is in check; [0] is the root's,
// set with the root list (the node search keeps its own flags in its
// per-ply records and takes the root's from here).
extern int32_t InCheck[MaxPly];
// Rebuilds the root move list (the legal moves, at the base of the move
// stack) and InCheck[0]. The game-end check (check_game_end, in the
// interface) runs it.
void build_root_list();
// Over a root list just built: the result line of a finished game ("1-0 {
// Jaque mate }\n" ...), or null while the game goes on.
const char *game_end_result();
// 1 when side cannot mate with its material alone.
int lacks_mating_material(int side);
// Makes a legal game move for the side to move, flags ored into its record
// entry, and hands the turn over. Returns 1, or 0 with a message and the
// position kept when the game record is full. play_move (the interface)
// adds the game-end check.
int make_game_move(MoveWord move, int flags);
// 1, with a message, when the game record has no room for another game move.
int game_record_full();
// Path length of the running perft; the deepest depth it accepts (every
// ply's list must find a full list's room on the move stack).
extern int32_t PerftDepth;
constexpr int MaxPerftDepth = MoveStackSize / MaxMovesPerPosition - 1;
// Leaves of the last perft, 64 bits wide.
extern uint64_t PerftLeaves;
// Counts the legal paths of depth plies, prints the total and the time
// (xboard: on one telluser line) and appends per-root-move records to
// "root_plys"; a depth beyond MaxPerftDepth is refused with a message. The
// root list is rebuilt afterwards.
void run_perft(int depth, int xboard);
// The recursion of run_perft, counting into PerftLeaves; returns 0.
int perft_count(int ply);
// The generator speed test: times the bare generators, then generation
// with a make and an unmake of every move, and prints both rates. The root
// list is rebuilt afterwards.
void run_speed_test();
