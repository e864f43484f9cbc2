// Game rules: the legal root move list, the result of a finished game
// (mate, stalemate, fifty moves, threefold repetition, insufficient
// material) and making a game move on the board.

#include "board/board.h"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------
// Plies without a pawn move or capture after which the game is drawn.
constexpr int FiftyMovePlies = 100;

int32_t InCheck[MaxPly];

// ---------------------------------------------------------------------------
// Helpers (table of contents)
// ---------------------------------------------------------------------------
static MoveListEntry *keep_legal_moves(MoveListEntry *begin, MoveListEntry *end);
static int fifty_moves_passed();
static int position_repeated_twice();
static int is_dead_position();

// ---------------------------------------------------------------------------
// Root list
// ---------------------------------------------------------------------------
// Drops the moves that leave the mover's king attacked, keeping the order;
// returns the new end. The game-record entries the test moves write are
// restored, so that a replay of the game (the PGN writer) still finds the
// recorded moves above the current ply.
static MoveListEntry *keep_legal_moves(MoveListEntry *begin, MoveListEntry *end) {
    const HistoryEntry saved = PlyHistory[Ply];
    const int32_t saved_fifty = PlyHistory[Ply + 1].FiftyBase;
    MoveListEntry *kept = begin;
    for (MoveListEntry *entry = begin; entry < end; entry++) {
        do_move(entry->Move);
        const int attacked = king_in_check(SideToMove ^ 1);
        undo_move();
        if (!attacked) *kept++ = *entry;
    }
    PlyHistory[Ply] = saved;
    PlyHistory[Ply + 1].FiftyBase = saved_fifty;
    return kept;
}

// Rebuilds the root list and InCheck[0].
void build_root_list() {
    // 1. In check?
    InCheck[0] = king_in_check(SideToMove);
    // 2. The pseudo-legal moves at the base of the move stack.
    MoveListEntry *end;
    if (InCheck[0]) {
        end = generate_evasions(MoveStack);
    } else {
        end = generate_captures(MoveStack);
        end = generate_quiet_moves(end);
    }
    // 3. Only the legal ones stay.
    MoveListEnd[0] = keep_legal_moves(MoveStack, end);
}

// ---------------------------------------------------------------------------
// Game end
// ---------------------------------------------------------------------------
// More than a hundred plies since the last pawn move or capture (or the
// set-up).
static int fifty_moves_passed() {
    return PlyHistory[Ply].FiftyBase + FiftyMovePlies < Ply;
}

// The position on the board occurred twice before with the same side to
// move since the last pawn move or capture.
static int position_repeated_twice() {
    int seen = 0;
    for (int p = Ply - 2; p >= PlyHistory[Ply].FiftyBase && p >= 0; p -= 2) {
        if (PlyHistory[p].Key == HashGlob && ++seen == 2) return 1;
    }
    return 0;
}

// The result line of a finished game, at most one. Mate and stalemate come
// first: a mate on the last ply the fifty-move rule allows is still a mate.
const char *game_end_result() {
    if (MoveListEnd[0] == MoveStack) {
        if (!InCheck[0]) return "1/2-1/2 { Ahogado }\n";
        return SideToMove == White ? "0-1 { Jaque mate }\n" : "1-0 { Jaque mate }\n";
    }
    if (fifty_moves_passed()) return "1/2-1/2 { 50 movimientos }\n";
    if (position_repeated_twice()) return "1/2-1/2 { Triple repetici\xF3n }\n";
    // Only a dead position is claimed: with knight against knight or
    // bishops of both colours a mate can still happen, and an interface
    // that checks claims forfeits a false one.
    if (is_dead_position()) return "1/2-1/2 { Material insuficiente }\n";
    return nullptr;
}

// 1 when no sequence of moves can end in mate: no pawn, rook or queen, and
// at most one minor piece in all, or bishops only, all on one square colour.
static int is_dead_position() {
    const uint64_t heavy = PieceBitboards[WPawn] | PieceBitboards[BPawn] | PieceBitboards[WRook] |
                           PieceBitboards[BRook] | PieceBitboards[WQueen] | PieceBitboards[BQueen];
    if (heavy) return 0;
    const uint64_t knights = PieceBitboards[WKnight] | PieceBitboards[BKnight];
    const uint64_t bishops = PieceBitboards[WBishop] | PieceBitboards[BBishop];
    if (popcount(knights | bishops) <= 1) return 1;
    if (knights) return 0;
    return (bishops & LightSquares) == 0 || (bishops & DarkSquares) == 0;
}

// A bare king, a king with one minor piece or with two knights.
int lacks_mating_material(int side) {
    const int base = side == White ? 0 : 6;
    if (NumPeones[side] || PieceBitboards[WRook + base] || PieceBitboards[WQueen + base]) return 0;
    if (Piezas[side] < 2) return 1;
    if (Piezas[side] == 2) return popcount(PieceBitboards[WKnight + base]) == 2;
    return 0;
}

// The game record must keep room for a full search above the game: at its
// limit no further game move is played, and this says so.
int game_record_full() {
    if (Ply < MaxGamePly) return 0;
    print_and_log("Game too long: the game record holds %d plies; move not played.\n", MaxGamePly);
    return 1;
}

// ---------------------------------------------------------------------------
// Game moves
// ---------------------------------------------------------------------------
// Makes a legal move of the side to move as a game move, with its record
// bookkeeping; the turn goes to the opponent.
int make_game_move(MoveWord move, int flags) {
    if (game_record_full()) return 0;
    do_move(move);
    // A game move is rare enough for the full check.
    ZORBEL_ASSERT(position_is_ok(SideToMove));
    LastMovePly = Ply;
    PlyHistory[Ply - 1].Flags |= static_cast<uint32_t>(flags);
    GameMaterialDiff = MaterialB - MaterialN;
    return 1;
}
