// Move text: the SAN writer with the piece letters of seventeen languages,
// and the parser of typed, sent or recorded moves (SAN with English letters,
// coordinates, castling in either form).

#include <cstring>

#include "board/board.h"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------
// Highest Ply at which a move is read: the move made afterwards still
// leaves room in PlyHistory for a full search above it.
constexpr int MaxParsePly = HistorySize - MaxPly - 2;

// ---------------------------------------------------------------------------
// Variables
// ---------------------------------------------------------------------------
const LanguageEntry LanguageTable[LanguageCount] = {
    {"Czech", "PJSVDK"},     {"Danish", "BSLTDK"},     {"Dutch", "OPLTDK"},
    {"English", "PNBRQK"},   {"Estonian", "PROVLK"},   {"Finnish", "PRLTDK"},
    {"French", "PCFTDR"},    {"German", "BSLTDK"},     {"Hungarian", "GHFBVK"},
    {"Icelandic", "PRBHDK"}, {"Italian", "PCATDR"},    {"Norwegian", "BSLTDK"},
    {"Polish", "PSGWHK"},    {"Portuguese", "PCBTDR"}, {"Romanian", "PCNTDR"},
    {"Spanish", "PCATDR"},   {"Swedish", "BSLTDK"},
};

const char *PieceLetters = LanguageTable[SpanishLanguage].Letters;

// ---------------------------------------------------------------------------
// Helpers (table of contents)
// ---------------------------------------------------------------------------
static int move_keeps_king_safe(MoveWord move);
static int candidate_keeps_king_safe(int from, int target, int in_check);
static uint64_t piece_attacks_from(int type, int square);
static uint64_t pawns_attacking(int square, int side);
static MoveWord test_move_to(int from, int to);
static int promotion_is_valid(int promotion, int side);
static int find_target(char *text, int *target);
static int parse_castling_text(const char *text);
static int castling_move(int longside, MoveWord *out);
static int king_square_text_castling(const char *text, int *longside);
static uint64_t candidates_for(const char *p, int target, int *push);
static uint64_t pawn_push_candidates(int target);
static uint64_t coordinate_candidates(int from, int target);
static uint64_t filter_candidates(uint64_t candidates, const char *p, int target);
static MoveWord result_move(int from, int target, char promotion_char);

// ---------------------------------------------------------------------------
// Shared helpers
// ---------------------------------------------------------------------------
// Type of a nonzero piece code: its white code, WPawn..WKing.
static int piece_type(int code) {
    return code > 6 ? code - 6 : code;
}
// File 0..7 of a letter "a".."h", else -1; row 0..7 of a digit "8".."1", else -1.
static int file_letter_index(char c) {
    return c >= 'a' && c <= 'h' ? c - 'a' : -1;
}
static int rank_digit_row(char c) {
    return c >= '1' && c <= '8' ? 8 - (c - '0') : -1;
}

// Makes move for the side to move and tells whether the mover's king is
// safe afterwards; the position and both touched game-record entries are
// restored, so a caller walking the record still finds it intact.
static int move_keeps_king_safe(MoveWord move) {
    const HistoryEntry saved = PlyHistory[Ply];
    const int32_t saved_fifty = PlyHistory[Ply + 1].FiftyBase;
    do_move(move);
    const int safe = !king_in_check(SideToMove ^ 1);
    undo_move();
    PlyHistory[Ply] = saved;
    PlyHistory[Ply + 1].FiftyBase = saved_fifty;
    return safe;
}

// The king-safety test of a candidate of the parser, without the test move
// where the answer is sure. With the king not in check, a piece other than
// the king that is not pinned cannot leave it attacked, and the king itself
// is safe on a square that is not attacked now: no line through its own
// square is attacked, so leaving that square opens none. Captures en passant
// take two pawns off one rank and are always tried.
static int candidate_keeps_king_safe(int from, int target, int in_check) {
    const MoveWord move = test_move_to(from, target);
    if (!in_check && !(move & MoveEnPassant)) {
        if (piece_type(Board[from]) == WKing) {
            if (!square_attacked(target, SideToMove ^ 1)) return 1;
        } else {
            const int pinned =
                SideToMove == White ? is_pinned_to_white_king(from) : is_pinned_to_black_king(from);
            if (!pinned) return 1;
        }
    }
    return move_keeps_king_safe(move);
}

// Squares a knight, bishop, rook, queen or king (type 2..6) on square
// attacks with the current occupancy.
static uint64_t piece_attacks_from(int type, int square) {
    switch (type) {
    case WKnight:
        return KnightAttacks[square];
    case WBishop:
        return bishop_attacks(square);
    case WRook:
        return rook_attacks(square);
    case WQueen:
        return queen_attacks(square);
    case WKing:
        return KingAttacks[square];
    default:
        return 0;
    }
}

// Pawns of side that attack square.
static uint64_t pawns_attacking(int square, int side) {
    return side == White ? PawnAttacksN[square] & PieceBitboards[WPawn]
                         : PawnAttacksB[square] & PieceBitboards[BPawn];
}

// The test move of the piece on from to to, as both operations build it:
// the code on to as Captured, or the en-passant capture for a pawn moving
// diagonally onto EnPassantSquare.
static MoveWord test_move_to(int from, int to) {
    const int code = Board[from];
    if (piece_type(code) == WPawn && to == EnPassantSquare && file_of(from) != file_of(to))
        return make_move_word(from, to, code == WPawn ? BPawn : WPawn, 0, MoveEnPassant);
    return make_move_word(from, to, Board[to]);
}

// ---------------------------------------------------------------------------
// SAN writer
// ---------------------------------------------------------------------------
// A promotion code must be a knight, bishop, rook or queen of side.
static int promotion_is_valid(int promotion, int side) {
    const int base = side == White ? 0 : 6;
    return promotion >= WKnight + base && promotion <= WQueen + base;
}

// Selects the piece letters of the language named exactly name.
int select_piece_language(const char *name) {
    for (const LanguageEntry &entry : LanguageTable) {
        if (std::strcmp(entry.Name, name) == 0) {
            PieceLetters = entry.Letters;
            return 1;
        }
    }
    return 0;
}

// Writes move in SAN (no check or mate sign) into out[SanBufferSize].
int format_san_move(MoveWord move, char *out) {
    char *p = out;
    *out = 0;
    // 1. Castling.
    if (move & (MoveCastleShort | MoveCastleLong)) {
        std::strcpy(out, (move & MoveCastleShort) ? "O-O" : "O-O-O");
        return 0;
    }
    // 2. The mover; a move that cannot be of the side to move is refused
    // before any test move could disturb the position.
    const int from = move_from(move), to = move_to(move);
    const int code = Board[from];
    if (code < WPawn || code > BKing || side_of_piece(code) != SideToMove) return -1;
    if (Board[to] != Empty &&
        (side_of_piece(Board[to]) == SideToMove || piece_type(Board[to]) == WKing))
        return -1;
    const int promotion = move_promotion(move);
    if (promotion && !promotion_is_valid(promotion, SideToMove)) return -1;
    const int type = piece_type(code);
    // 3. Candidates: pieces of the same code that reach the to-square.
    uint64_t candidates;
    if (type == WPawn)
        candidates = move_captured(move) ? pawns_attacking(to, SideToMove) : 0;
    else if (type == WKing)
        candidates = 0;
    else
        candidates = piece_attacks_from(type, to) & PieceBitboards[code];
    candidates &= ~SetMask[from];
    // 4. The others: candidates whose move to the to-square is legal.
    int other_file = 0, same_file = 0;
    for (uint64_t b = candidates; b; b &= b - 1) {
        const int sq = lowest_square(b);
        if (!move_keeps_king_safe(test_move_to(sq, to))) continue;
        if (file_of(sq) != file_of(from))
            other_file = 1;
        else
            same_file = 1;
    }
    // 5. Letter, disambiguation, capture sign, target, promotion.
    if (type != WPawn) *p++ = PieceLetters[type - 1];
    if (other_file || (type == WPawn && move_captured(move))) *p++ = file_letter(from);
    if (same_file) *p++ = rank_digit(from);
    if (move_captured(move)) *p++ = 'x';
    p = write_square_name(p, to);
    if (promotion) {
        *p++ = '=';
        *p++ = PieceLetters[piece_type(promotion) - 1];
    }
    *p = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Move parser
// ---------------------------------------------------------------------------
// Finds the target square (the last digit and the character before it) and
// folds "=X" behind it into "X". Returns the index of the target's rank
// digit, or -1 when the text names no square.
static int find_target(char *text, int *target) {
    int last = -1;
    for (int i = 0; text[i]; i++)
        if (text[i] >= '0' && text[i] <= '9') last = i;
    if (last < 1) return -1;
    if (text[last + 1] == '=') {
        text[last + 1] = text[last + 2];
        if (text[last + 1]) text[last + 2] = 0;
    }
    const int file = file_letter_index(text[last - 1]), row = rank_digit_row(text[last]);
    if (file < 0 || row < 0) return -1;
    *target = square_at(row, file);
    return last;
}

// Castling written with letters O: 1 short, 2 long, 0 none.
static int parse_castling_text(const char *text) {
    static const char *const short_forms[] = {"O-O", "O-O+", "O-O#"};
    static const char *const long_forms[] = {"O-O-O", "O-O-O+", "O-O-O#"};
    for (const char *form : short_forms)
        if (std::strcmp(text, form) == 0) return 1;
    for (const char *form : long_forms)
        if (std::strcmp(text, form) == 0) return 2;
    return 0;
}

// Castling written as the king's squares, when the king on e1 (e8) is the
// side to move's: returns 1 and sets *longside, else 0.
static int king_square_text_castling(const char *text, int *longside) {
    const int white = SideToMove == White && Board[SquareE1] == WKing;
    const int black = SideToMove == Black && Board[SquareE8] == BKing;
    if ((white && std::strcmp(text, "e1g1") == 0) || (black && std::strcmp(text, "e8g8") == 0)) {
        *longside = 0;
        return 1;
    }
    if ((white && std::strcmp(text, "e1c1") == 0) || (black && std::strcmp(text, "e8c8") == 0)) {
        *longside = 1;
        return 1;
    }
    return 0;
}

// Castling for the side to move when it is allowed now: right held, squares
// between king and rook empty, king not in check, the squares it crosses
// not attacked.
static int castling_move(int longside, MoveWord *out) {
    const int white = SideToMove == White;
    const int king = white ? SquareE1 : SquareE8;
    const int right = white ? (longside ? WhiteLongRight : WhiteShortRight)
                            : (longside ? BlackLongRight : BlackShortRight);
    if (!(CastleFlags & right) || king_in_check(SideToMove)) return 0;
    const int enemy = SideToMove ^ 1;
    if (longside) {
        if (Board[king - 1] || Board[king - 2] || Board[king - 3]) return 0;
        if (square_attacked(king - 1, enemy) || square_attacked(king - 2, enemy)) return 0;
        *out = make_move_word(king, white ? SquareC1 : SquareC8, 0, 0, MoveCastleLong);
    } else {
        if (Board[king + 1] || Board[king + 2]) return 0;
        if (square_attacked(king + 1, enemy) || square_attacked(king + 2, enemy)) return 0;
        *out = make_move_word(king, white ? SquareG1 : SquareG8, 0, 0, MoveCastleShort);
    }
    return 1;
}

// Pawn push onto target: the pawn one step behind it, or two steps behind
// on the double-step rank with both squares in front of it empty.
static uint64_t pawn_push_candidates(int target) {
    const int white = SideToMove == White;
    const int step = white ? 8 : -8;
    const int pawn = white ? WPawn : BPawn;
    const int behind = target + step;
    if (behind < 0 || behind > 63 || Board[target] != Empty) return 0;
    if (Board[behind] == pawn) return SetMask[behind];
    if (row_of(target) == (white ? 4 : 3) && Board[behind] == Empty && Board[behind + step] == pawn)
        return SetMask[behind + step];
    return 0;
}

// Coordinate form from-target: the piece on from when it can go there.
static uint64_t coordinate_candidates(int from, int target) {
    const int code = Board[from];
    if (code == Empty || side_of_piece(code) != SideToMove) return 0;
    const int type = piece_type(code);
    if (type != WPawn)
        return (piece_attacks_from(type, from) & SetMask[target]) ? SetMask[from] : 0;
    const int step = SideToMove == White ? -8 : 8;
    const int home_row = SideToMove == White ? 6 : 1;
    if (target == from + step) return Board[target] == Empty ? SetMask[from] : 0;
    if (target == from + 2 * step && row_of(from) == home_row)
        return Board[from + step] == Empty && Board[target] == Empty ? SetMask[from] : 0;
    if (pawns_attacking(target, SideToMove) & SetMask[from])
        return Board[target] != Empty || target == EnPassantSquare ? SetMask[from] : 0;
    return 0;
}

// Candidates named by the text after leading dots; *push tells that it is
// the pawn-push form, which the disambiguation filter leaves alone.
static uint64_t candidates_for(const char *p, int target, int *push) {
    const int side_base = SideToMove == White ? 0 : 6;
    *push = 0;
    switch (p[0]) {
    case 'K':
        if (square_attacked(target, SideToMove ^ 1)) return 0;
        return KingAttacks[target] & PieceBitboards[WKing + side_base];
    case 'Q':
        return piece_attacks_from(WQueen, target) & PieceBitboards[WQueen + side_base];
    case 'R':
        return piece_attacks_from(WRook, target) & PieceBitboards[WRook + side_base];
    case 'B':
        return piece_attacks_from(WBishop, target) & PieceBitboards[WBishop + side_base];
    case 'N':
        return piece_attacks_from(WKnight, target) & PieceBitboards[WKnight + side_base];
    default:
        break;
    }
    const int file = file_letter_index(p[0]);
    if (file < 0) return 0;
    const int row = rank_digit_row(p[1]);
    if (row >= 0) {
        const int named = square_at(row, file);
        if (named == target) {
            *push = 1;
            return pawn_push_candidates(target);
        }
        return coordinate_candidates(named, target);
    }
    if (p[1] != 'x') return 0;
    if (Board[target] == Empty && target != EnPassantSquare) return 0;
    return pawns_attacking(target, SideToMove) & FileMask[file];
}

// Disambiguation: "Nbd2" keeps the b-file, "N1d2" rank 1, "Nb1d2" b1.
static uint64_t filter_candidates(uint64_t candidates, const char *p, int target) {
    const char c1 = p[0] ? p[1] : 0;
    const char c2 = c1 ? p[2] : 0;
    if (file_letter_index(c1) == file_of(target) && rank_digit_row(c2) == row_of(target))
        return candidates;
    if (rank_digit_row(c2) >= 0) candidates &= RowMask[rank_digit_row(c2)];
    if (file_letter_index(c1) >= 0)
        candidates &= FileMask[file_letter_index(c1)];
    else if (rank_digit_row(c1) >= 0)
        candidates &= RowMask[rank_digit_row(c1)];
    return candidates;
}

// The parsed move of the one legal candidate on from.
static MoveWord result_move(int from, int target, char promotion_char) {
    MoveWord move = test_move_to(from, target);
    if (piece_type(Board[from]) != WPawn) return move;
    const int white = SideToMove == White;
    if (row_of(target) == 0 || row_of(target) == 7) {
        int promotion = WQueen;
        if (promotion_char == 'N' || promotion_char == 'n')
            promotion = WKnight;
        else if (promotion_char == 'B' || promotion_char == 'b')
            promotion = WBishop;
        else if (promotion_char == 'R' || promotion_char == 'r')
            promotion = WRook;
        move |= static_cast<MoveWord>(white ? promotion : promotion + 6) << 16;
    }
    if (target - from == 16 || from - target == 16) move |= MoveDoublePush;
    return move;
}

// Reads text as exactly one legal move of the side to move.
int parse_move_text(char *text, MoveWord *out) {
    if (Ply > MaxParsePly) return 0;
    // 1. The target square, "=" folded away.
    int target = 0;
    const int digit = find_target(text, &target);
    // 2. Castling as the king's squares, or written with O.
    int longside = 0;
    if (king_square_text_castling(text, &longside)) return castling_move(longside, out);
    if (digit < 0) {
        const int castling = parse_castling_text(text);
        return castling ? castling_move(castling == 2, out) : 0;
    }
    // 3. The target must not hold a piece of the side to move.
    if (Board[target] != Empty && side_of_piece(Board[target]) == SideToMove) return 0;
    // 4. Candidates, then the disambiguation filter (not for pushes).
    const char *p = text;
    while (*p == '.')
        p++;
    int push = 0;
    uint64_t candidates = candidates_for(p, target, &push);
    if (!push) candidates = filter_candidates(candidates, p, target);
    // 5. Keep the candidates whose move leaves their king safe.
    int count = 0, from = 0;
    const int in_check = candidates ? king_in_check(SideToMove) : 0;
    for (uint64_t b = candidates; b; b &= b - 1) {
        const int sq = lowest_square(b);
        if (Board[sq] == Empty || side_of_piece(Board[sq]) != SideToMove) continue;
        if (!candidate_keeps_king_safe(sq, target, in_check)) continue;
        count++;
        from = sq;
    }
    if (count == 0) return 0;
    if (count > 1) {
        print_and_log("Debe especificar la posici\xF3n de origen.\n");
        return 0;
    }
    *out = result_move(from, target, text[digit + 1]);
    return 1;
}
