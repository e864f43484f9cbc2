// Printing moves, squares and the board: the coordinate and short forms
// the search and the commands show, the square names every writer of move
// text uses, and the board diagram.
#include "board/board.h"
#include "platform/platform.h"

static constexpr const char *RowSeparator = "\n    +----+----+----+----+----+----+----+----+\n";

static char promotion_letter(int code);
static char piece_letter(int code);

// Writes the square's name ("e4") and a terminator; returns the terminator.
char *write_square_name(char *out, int square) {
    *out++ = file_letter(square);
    *out++ = rank_digit(square);
    *out = '\0';
    return out;
}

// Lower-case letter of a promotion piece code of either colour, or 0.
static char promotion_letter(int code) {
    static constexpr char Letters[] = "pnbrqk";
    int type = code > 6 ? code - 6 : code;
    return (type >= WKnight && type <= WQueen) ? Letters[type - 1] : '\0';
}

// From and to squares, the promotion letter in lower case, a blank.
void print_move_coord(MoveWord move) {
    int from = move_from(move), to = move_to(move);
    print_and_log("%c%c%c%c", file_letter(from), rank_digit(from), file_letter(to), rank_digit(to));
    char promoted = promotion_letter(move_promotion(move));
    if (promoted) print_and_log("%c", promoted);
    print_and_log(" ");
}

// Letter of a piece code in the current language, or 0 for no piece.
static char piece_letter(int code) {
    int type = code > 6 ? code - 6 : code;
    return (type >= WPawn && type <= WKing) ? PieceLetters[type - 1] : '\0';
}

// Castling, a pawn's target, or letter, from square, "x" or "-" and
// target; then "=" and the promotion letter; then a blank.
void print_move_short(MoveWord move, int piece, OutputRoutine out) {
    int from = move_from(move), to = move_to(move);
    int king_home = piece == WKing ? SquareE1 : SquareE8;
    if ((piece == WKing || piece == BKing) && from == king_home &&
        (to == from + 2 || to == from - 2)) {
        out(to == from + 2 ? "O-O " : "O-O-O ");
        return;
    }
    int is_pawn = piece == WPawn || piece == BPawn;
    if (is_pawn && move_captured(move) == 0) {
        out("%c%c", file_letter(to), rank_digit(to));
    } else {
        char letter = piece_letter(piece);
        if (!is_pawn && letter) out("%c", letter);
        out("%c%c%c", file_letter(from), rank_digit(from), move_captured(move) ? 'x' : '-');
        out("%c%c", file_letter(to), rank_digit(to));
    }
    char promoted = piece_letter(move_promotion(move));
    if (move_promotion(move) && promoted) out("=%c", promoted);
    out(" ");
}

// The board as a diagram, rank 8 first; black pieces marked with '*'.
void print_board_diagram() {
    print_and_log("%s", RowSeparator);
    for (int square = 0; square < 64; ++square) {
        if (file_of(square) == 0) print_and_log(" %c  ", rank_digit(square));
        int code = Board[square];
        if (code >= WPawn && code <= BKing)
            print_and_log("| %c%c ", side_of_piece(code) == White ? ' ' : '*',
                          PieceLetters[(code - 1) % 6]);
        else
            print_and_log("|    ");
        if (file_of(square) == 7) print_and_log("|%s", RowSeparator);
    }
    print_and_log("      a    b    c    d    e    f    g    h  \n");
    print_and_log("\n");
}
