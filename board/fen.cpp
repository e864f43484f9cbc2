// FEN and EPD: reading a position (into a scratch copy, committed only when
// the whole position is sound), the EPD operations bm, pv, ce and acd, and
// writing the position as FEN.

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------
// A sound board field has at most 71 characters; anything longer is refused.
constexpr int FieldBufferSize = 128;
// Operation names and move words of the EPD operations.
constexpr int WordBufferSize = 256;

// ---------------------------------------------------------------------------
// Helpers (table of contents)
// ---------------------------------------------------------------------------
static int is_blank(char c);
static int read_word(const char **cursor, char *buf, int size);
static int parse_fen_castling(const char *field, uint16_t *flags);
static uint16_t drop_impossible_rights(const int8_t *board, uint16_t flags);
static int board_square_attacked(const int8_t *board, int square, int side);
static int position_is_sound(const int8_t *board, int side);
static void read_epd_operations(const char **cursor, EpdRecord *record);
static void read_bm_operation(const char **cursor, EpdRecord *record);
static void read_integer_operand(const char **cursor, int32_t *value);
static void take_back_moves(int count);

// ---------------------------------------------------------------------------
// Words
// ---------------------------------------------------------------------------
// Fields are separated by blanks; a line end left on the text counts as one.
static int is_blank(char c) {
    return c == ' ' || c == '\n' || c == '\r';
}

// Skips blanks and copies the next word into buf. Returns its length, 0 at
// the end of the text, or -1 for a word that does not fit (it is skipped
// and buf holds nothing).
static int read_word(const char **cursor, char *buf, int size) {
    const char *p = *cursor;
    while (is_blank(*p))
        p++;
    int length = 0;
    while (*p && !is_blank(*p)) {
        if (length < size - 1) buf[length] = *p;
        length++;
        p++;
    }
    *cursor = p;
    if (length >= size) {
        buf[0] = 0;
        return -1;
    }
    buf[length] = 0;
    return length;
}

// ---------------------------------------------------------------------------
// The four position fields
// ---------------------------------------------------------------------------
// Reads the piece placement, rank 8 first, into board.
int parse_fen_board(const char *field, int8_t *board) {
    static const char letters[] = "PNBRQKpnbrqk";
    std::memset(board, 0, 64);
    const char *p = field;
    for (int row = 0; row < 8; row++) {
        int file = 0;
        for (; *p && *p != '/'; p++) {
            const char *letter = std::strchr(letters, *p);
            const int run = *p >= '1' && *p <= '8' ? *p - '0' : 0;
            if (letter && *letter) {
                if (file >= 8) return 0;
                board[square_at(row, file++)] = static_cast<int8_t>(letter - letters + 1);
            } else if (run) {
                if (file + run > 8) return 0;
                file += run;
            } else {
                return 0;
            }
        }
        // Seven '/' separate the eight rows; what follows the eighth row is
        // ignored, a field of fewer rows is refused.
        if (row < 7) {
            if (*p != '/') return 0;
            p++;
        }
    }
    return 1;
}

// Reads the side to move.
int parse_fen_side(const char *field, int32_t *side) {
    if (std::strcmp(field, "w") == 0)
        *side = White;
    else if (std::strcmp(field, "b") == 0)
        *side = Black;
    else
        return 0;
    return 1;
}

// The castling field into the four right bits.
static int parse_fen_castling(const char *field, uint16_t *flags) {
    *flags = 0;
    if (std::strcmp(field, "-") == 0) return 1;
    for (const char *p = field; *p; p++) {
        switch (*p) {
        case 'K':
            *flags |= WhiteShortRight;
            break;
        case 'Q':
            *flags |= WhiteLongRight;
            break;
        case 'k':
            *flags |= BlackShortRight;
            break;
        case 'q':
            *flags |= BlackLongRight;
            break;
        default:
            print_and_log("ayayayay!!!\n");
            return 0;
        }
    }
    return 1;
}

// A right stands only with its king and rook on their home squares: a
// castling without them would move pieces that are not there.
static uint16_t drop_impossible_rights(const int8_t *board, uint16_t flags) {
    const int white_king = board[SquareE1] == WKing, black_king = board[SquareE8] == BKing;
    if (!white_king || board[SquareH1] != WRook) flags &= ~WhiteShortRight;
    if (!white_king || board[SquareA1] != WRook) flags &= ~WhiteLongRight;
    if (!black_king || board[SquareH8] != BRook) flags &= ~BlackShortRight;
    if (!black_king || board[SquareA8] != BRook) flags &= ~BlackLongRight;
    return flags;
}

// Reads the en-passant square, kept only where a pawn can take on it.
int parse_fen_ep(const char *field, const int8_t *board, int side, int32_t *ep) {
    *ep = NoSquare;
    if (std::strcmp(field, "-") == 0) return 1;
    if (std::strlen(field) != 2 || field[0] < 'a' || field[0] > 'h' || field[1] < '1' ||
        field[1] > '8')
        return 0;
    const int file = field[0] - 'a', row = 8 - (field[1] - '0');
    const int square = square_at(row, file);
    // Kept only behind an enemy pawn that has just passed it (sixth rank
    // with white to move, third with black), with a pawn of the side to move
    // beside that pawn to take it; otherwise the field is read as "-".
    const int white = side == White;
    if (row != (white ? 2 : 5) || board[square] != Empty) return 1;
    const int ahead = white ? square + 8 : square - 8;
    if (board[ahead] != (white ? BPawn : WPawn)) return 1;
    const int own_pawn = white ? WPawn : BPawn;
    if ((file > 0 && board[ahead - 1] == own_pawn) || (file < 7 && board[ahead + 1] == own_pawn))
        *ep = square;
    return 1;
}

// ---------------------------------------------------------------------------
// Soundness of a position read from outside
// ---------------------------------------------------------------------------
// 1 when a piece of side attacks square on board (a plain scan: the
// position is not set up yet).
static int board_square_attacked(const int8_t *board, int square, int side) {
    static const int knight[8][2] = {{-2, -1}, {-2, 1}, {-1, -2}, {-1, 2},
                                     {1, -2},  {1, 2},  {2, -1},  {2, 1}};
    static const int lines[8][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1},
                                    {-1, 0},  {1, 0},  {0, -1}, {0, 1}};
    const int base = side == White ? 0 : 6;
    const int row = row_of(square), file = file_of(square);
    auto piece_at = [&](int r, int f) {
        return r < 0 || r > 7 || f < 0 || f > 7 ? -1 : board[r * 8 + f];
    };
    // A white pawn attacks upward (toward row 0), so it stands one row below.
    const int pawn_row = side == White ? row + 1 : row - 1;
    if (piece_at(pawn_row, file - 1) == WPawn + base ||
        piece_at(pawn_row, file + 1) == WPawn + base)
        return 1;
    for (const auto &d : knight)
        if (piece_at(row + d[0], file + d[1]) == WKnight + base) return 1;
    for (int i = 0; i < 8; i++) {
        const int slider = i < 4 ? WBishop + base : WRook + base;
        for (int r = row + lines[i][0], f = file + lines[i][1], step = 1;;
             r += lines[i][0], f += lines[i][1], step++) {
            const int code = piece_at(r, f);
            if (code < 0) break;
            if (code == Empty) continue;
            if (code == slider || code == WQueen + base || (step == 1 && code == WKing + base))
                return 1;
            break;
        }
    }
    return 0;
}

// One king per side, no pawn on the first or last rank, and the side not to
// move not in check: the set-up and the move machinery rely on all three.
static int position_is_sound(const int8_t *board, int side) {
    int kings[2] = {0, 0}, king_square[2] = {0, 0};
    for (int s = 0; s < 64; s++) {
        const int code = board[s];
        if (code == WKing || code == BKing) {
            kings[side_of_piece(code)]++;
            king_square[side_of_piece(code)] = s;
        }
        if ((code == WPawn || code == BPawn) && (row_of(s) == 0 || row_of(s) == 7)) return 0;
    }
    if (kings[White] != 1 || kings[Black] != 1) return 0;
    return !board_square_attacked(board, king_square[side ^ 1], side);
}

// ---------------------------------------------------------------------------
// Reading a line
// ---------------------------------------------------------------------------
// Sets the position up from a FEN or EPD line; see board.h.
int read_fen_epd(const char *text, EpdRecord *record) {
    char field[FieldBufferSize];
    int8_t board[64];
    int32_t side = White, ep = NoSquare;
    uint16_t flags = 0;
    const char *cursor = text;
    // 1. The four fields, into the scratch copy.
    if (read_word(&cursor, field, FieldBufferSize) <= 0 || !parse_fen_board(field, board)) return 0;
    if (read_word(&cursor, field, FieldBufferSize) <= 0 || !parse_fen_side(field, &side)) return 0;
    if (read_word(&cursor, field, FieldBufferSize) <= 0 || !parse_fen_castling(field, &flags))
        return 0;
    if (read_word(&cursor, field, FieldBufferSize) <= 0 || !parse_fen_ep(field, board, side, &ep))
        return 0;
    // 2. Only a sound position replaces the current one.
    if (!position_is_sound(board, side)) return 0;
    std::memcpy(Board, board, sizeof board);
    SideToMove = side;
    CastleFlags = drop_impossible_rights(board, flags);
    EnPassantSquare = ep;
    derive_position();
    // 3. The EPD operations, read in the new position.
    if (record) read_epd_operations(&cursor, record);
    return 1;
}

// Reads the operations behind the position fields; names are compared
// exactly, unknown names and their operands are skipped word by word.
static void read_epd_operations(const char **cursor, EpdRecord *record) {
    char word[WordBufferSize];
    int length;
    record->Bm = nullptr;
    record->Pv = nullptr;
    while ((length = read_word(cursor, word, WordBufferSize)) != 0) {
        if (length < 0) continue;
        if (std::strcmp(word, "bm") == 0) {
            read_bm_operation(cursor, record);
        } else if (std::strcmp(word, "ce") == 0) {
            read_integer_operand(cursor, &record->Ce);
        } else if (std::strcmp(word, "acd") == 0) {
            read_integer_operand(cursor, &record->Acd);
        } else if (std::strcmp(word, "pv") == 0) {
            free_move_nodes(record->Pv);
            parse_move_list(&record->Pv, cursor);
        }
    }
}

// The moves of a bm operation, each put in front of the list; the first
// word that is no legal move ends the operation.
static void read_bm_operation(const char **cursor, EpdRecord *record) {
    char word[WordBufferSize];
    free_move_nodes(record->Bm);
    record->Bm = nullptr;
    for (;;) {
        const int length = read_word(cursor, word, WordBufferSize);
        if (length == 0) return;
        const int last = length > 0 && word[length - 1] == ';';
        if (last) word[length - 1] = 0;
        MoveWord move = 0;
        if (length < 0 || !parse_move_text(word, &move)) return;
        MoveNode *node = static_cast<MoveNode *>(std::malloc(sizeof(MoveNode)));
        if (!node) return;
        node->Move = move;
        node->Next = record->Bm;
        record->Bm = node;
        if (last) return;
    }
}

// The next word as a decimal integer (sign allowed, reading stops at the
// first other character); a word that is no number leaves value alone.
static void read_integer_operand(const char **cursor, int32_t *value) {
    char word[WordBufferSize];
    if (read_word(cursor, word, WordBufferSize) <= 0) return;
    const char *digits = word + (word[0] == '+' || word[0] == '-');
    if (*digits < '0' || *digits > '9') return;
    long number = std::strtol(word, nullptr, 10);
    if (number > INT32_MAX) number = INT32_MAX;
    if (number < INT32_MIN) number = INT32_MIN;
    *value = static_cast<int32_t>(number);
}

// ---------------------------------------------------------------------------
// Variations
// ---------------------------------------------------------------------------
// Takes back the last count moves made by the list reader.
static void take_back_moves(int count) {
    for (; count > 0; count--) {
        undo_move();
    }
}

// Reads a variation; the position is the same afterwards.
int parse_move_list(MoveNode **list, const char **cursor) {
    char word[WordBufferSize];
    MoveNode *head = nullptr;
    MoveNode **tail = &head;
    int made = 0;
    *list = nullptr;
    for (;;) {
        // 1. The next word, ";" marking the last one.
        const int length = read_word(cursor, word, WordBufferSize);
        if (length == 0) break;
        const int last = length > 0 && word[length - 1] == ';';
        if (last) word[length - 1] = 0;
        // 2. A word that is no legal move here (or a full game record)
        // spoils the whole variation.
        MoveWord move = 0;
        MoveNode *node = nullptr;
        if (length > 0 && Ply < MaxGamePly && parse_move_text(word, &move))
            node = static_cast<MoveNode *>(std::malloc(sizeof(MoveNode)));
        if (!node) {
            take_back_moves(made);
            free_move_nodes(head);
            return 0;
        }
        // 3. Append it and read the next word after it.
        node->Move = move;
        node->Next = nullptr;
        *tail = node;
        tail = &node->Next;
        do_move(move);
        made++;
        if (last) break;
    }
    take_back_moves(made);
    *list = head;
    return head != nullptr;
}

// Releases every node of a list.
void free_move_nodes(MoveNode *list) {
    while (list) {
        MoveNode *next = list->Next;
        std::free(list);
        list = next;
    }
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------
// Writes the four position fields of the given board, side, castling
// rights and en-passant square into out[FenBufferSize].
void format_fen_fields(const int8_t *board, int side, uint16_t rights, int ep, char *out) {
    static const char letters[] = " PNBRQKpnbrqk";
    char *p = out;
    for (int row = 0; row < 8; row++) {
        int run = 0;
        for (int file = 0; file < 8; file++) {
            const int code = board[square_at(row, file)];
            if (code == Empty) {
                run++;
                continue;
            }
            if (run) *p++ = static_cast<char>('0' + run);
            run = 0;
            *p++ = letters[code];
        }
        if (run) *p++ = static_cast<char>('0' + run);
        if (row < 7) *p++ = '/';
    }
    *p++ = ' ';
    *p++ = side == White ? 'w' : 'b';
    *p++ = ' ';
    if (!(rights & 15)) *p++ = '-';
    if (rights & WhiteShortRight) *p++ = 'K';
    if (rights & WhiteLongRight) *p++ = 'Q';
    if (rights & BlackShortRight) *p++ = 'k';
    if (rights & BlackLongRight) *p++ = 'q';
    *p++ = ' ';
    if (ep == NoSquare) {
        *p++ = '-';
    } else {
        p = write_square_name(p, ep);
    }
    *p = 0;
}

// Writes the current position's four fields into out[FenBufferSize].
void format_fen(char *out) {
    format_fen_fields(Board, SideToMove, CastleFlags, EnPassantSquare, out);
}

// Appends a line feed and the position; no line feed after it, so that
// perft can add its count to the line.
int append_fen_to_file(const char *file_name) {
    FILE *file = std::fopen(file_name, "a");
    if (!file) return 0;
    char fen[FenBufferSize];
    format_fen(fen);
    std::fprintf(file, "\n%s", fen);
    std::fclose(file);
    return 1;
}
