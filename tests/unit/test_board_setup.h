// Position set-up for the board tests without the FEN reader: writes the
// four inputs from a FEN's first four fields and calls setup_position(0).
#pragma once

#include <cctype>
#include <cstring>
#include <string>

#include "board/board.h"
#include "search/search.h"

// Piece letters of a FEN placement in code order (index = code).
inline constexpr const char *BoardTestLetters = ".PNBRQKpnbrqk";

// Sets the position from "placement side castling ep"; no validation.
inline void board_setup(const char *fen) {
    std::memset(Board, 0, sizeof Board);
    const char *p = fen;
    int s = 0;
    for (; *p && *p != ' '; ++p) {
        if (*p == '/') continue;
        if (std::isdigit(static_cast<unsigned char>(*p))) {
            s += *p - '0';
            continue;
        }
        const char *hit = std::strchr(BoardTestLetters, *p);
        if (hit && s < 64) Board[s++] = static_cast<int8_t>(hit - BoardTestLetters);
    }
    while (*p == ' ')
        ++p;
    SideToMove = *p == 'b' ? Black : White;
    while (*p && *p != ' ')
        ++p;
    while (*p == ' ')
        ++p;
    CastleFlags = 0;
    for (; *p && *p != ' '; ++p) {
        if (*p == 'K') CastleFlags |= WhiteShortRight;
        if (*p == 'Q') CastleFlags |= WhiteLongRight;
        if (*p == 'k') CastleFlags |= BlackShortRight;
        if (*p == 'q') CastleFlags |= BlackLongRight;
    }
    while (*p == ' ')
        ++p;
    EnPassantSquare = NoSquare;
    if (p[0] >= 'a' && p[0] <= 'h' && p[1] >= '1' && p[1] <= '8') {
        EnPassantSquare = square_at(8 - (p[1] - '0'), p[0] - 'a');
    }
    setup_position(0);
}

// Square number of a name such as "e4".
inline int sq(const char *name) {
    return square_at(8 - (name[1] - '0'), name[0] - 'a');
}

// Bitboard of the squares named in a blank-separated list.
inline uint64_t squares(const char *list) {
    uint64_t b = 0;
    for (const char *p = list; *p; ++p) {
        if (*p >= 'a' && *p <= 'h' && p[1] >= '1' && p[1] <= '8') b |= SetMask[sq(p++)];
    }
    return b;
}

// Coordinate text of a move ("e2e4", "b7a8q"), for readable expectations.
inline std::string move_text(MoveWord m) {
    static constexpr char Promo[] = "pnbrq";
    std::string t;
    for (int s : {move_from(m), move_to(m)}) {
        t += static_cast<char>('a' + file_of(s));
        t += static_cast<char>('8' - row_of(s));
    }
    if (int p = move_promotion(m)) t += Promo[(p > 6 ? p - 6 : p) - 1];
    return t;
}

// The moves of [begin, end) as blank-separated coordinate text.
inline std::string list_text(const MoveListEntry *begin, const MoveListEntry *end) {
    std::string t;
    for (const MoveListEntry *e = begin; e < end; ++e) {
        if (!t.empty()) t += ' ';
        t += move_text(e->Move);
    }
    return t;
}
