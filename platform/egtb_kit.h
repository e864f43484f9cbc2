// The endgame tablebase kit: the few operations the engine's tablebase glue
// asks of a probing library. This build ships a stand-in that registers no
// tables, so play is unchanged; a backend of the same shape can be put
// behind these functions (the unit tests install a test double).
#pragma once

#include <cstdint>

// One man of a side's list: kind 1 pawn .. 6 king (0 for an empty slot) and
// its square in the kit's numbering (a1 = 0, b1 = 1, ..., h8 = 63).
struct EgtbMan {
    int32_t Kind;
    int32_t Square;
};
// Men per side in a probe: the king and up to three others.
constexpr int EgtbMenPerSide = 4;
// En-passant square meaning "none".
constexpr int EgtbNoSquare = 64;
// Probe results: no information, and the scale of a win (mate in m moves
// is EgtbWinBase - m; mated after m moves is m - EgtbLossBase).
constexpr int EgtbUnknown = 32767;
constexpr int EgtbWinBase = 32767;
constexpr int EgtbLossBase = 32766;
// Largest number of men (kings included) a table may cover.
constexpr int EgtbKitMaxMen = 5;

// Index of a position in a table: first side's men, second side's men,
// en-passant square (kit numbering, or EgtbNoSquare), exchanged colours.
using EgtbIndexFunction = int64_t (*)(const EgtbMan *first, const EgtbMan *second, int ep,
                                      int exchanged);

// A probing library behind the kit's operations.
struct EgtbKitBackend {
    int (*Init)(const char *directories);
    void (*SetCache)(uint8_t *buffer, int64_t bytes);
    int (*FindTable)(const int counts[10]);
    EgtbIndexFunction (*TableRecord)(int table, int side);
    int (*Probe)(int table, int side, int64_t index);
};

// Registers the tables found in the ","/";"-separated directory list and
// returns the largest number of men among them (0 when none); may be called
// again and then starts afresh.
int egtb_kit_init(const char *directories);
// Uses the buffer of the given size as the block cache from now on.
void egtb_kit_set_cache(uint8_t *buffer, int64_t bytes);
// Table for the ten piece counts (white P N B R Q, then black): 0 none,
// t > 0 this material, -t the same table with the colours exchanged.
int egtb_kit_find_table(const int counts[10]);
// Index function of table t for side (0 the table's first side to move,
// 1 the other), or null when the table is not registered for that side.
EgtbIndexFunction egtb_kit_table_record(int table, int side);
// Value of a position: EgtbUnknown, 0 draw, positive when the side to move
// wins, negative when it loses (larger in magnitude the shorter the mate).
int egtb_kit_probe(int table, int side, int64_t index);

// Puts a backend behind the operations (null restores the stand-in) and
// returns the one that was there.
const EgtbKitBackend *egtb_kit_use_backend(const EgtbKitBackend *backend);
// Directory list the kit was last initialised with (bounded copy).
const char *egtb_kit_directories();
