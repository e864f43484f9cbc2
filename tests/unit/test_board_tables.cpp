// Start-up tables and hash keys.
#include <gtest/gtest.h>

#include "board/board.h"
#include "tests/unit/test_board_setup.h"

TEST(BoardTables, LineAttacksAtTheEdgesOfTheirLines) {
    EXPECT_EQ(RankAttacks[sq("c1")][0], squares("a1 b1 d1 e1 f1 g1 h1"));
    // The second index is the line's occupancy, bit 0 for the a-file. 0b00001001 puts blockers on
    // a1 and d1; a ray includes its first blocker and stops, so d1 is in and e1 to h1 are out.
    EXPECT_EQ(RankAttacks[sq("c1")][0b00001001], squares("a1 b1 d1"));
    EXPECT_EQ(FileAttacks[sq("e4")][0], FileMask[4] & ~SetMask[sq("e4")]);
    EXPECT_EQ(Diag315Attacks[sq("a8")][0], squares("b7 c6 d5 e4 f3 g2 h1"));
    EXPECT_EQ(Diag45Attacks[sq("h8")][0], squares("g7 f6 e5 d4 c3 b2 a1"));
    // On this diagonal the corner a8 is a line of one square, so all 256 occupancy values must
    // give an empty set.
    for (int occ = 0; occ < 256; ++occ)
        EXPECT_EQ(Diag45Attacks[sq("a8")][occ], 0u);
}

TEST(BoardTables, SlidingLookupsMatchABoardWalk) {
    // Blockers on every line through d4, looked up through the rotated words.
    board_setup("8/6p1/1p6/8/3Q2p1/8/1p3p2/3p4 w - -");
    // The lookups read the occupancy of the current position, so board_setup must come first. Each
    // ray ends on its blocker: b6 is included and a7 is not, g7 is and h8 is not.
    EXPECT_EQ(bishop_attacks(sq("d4")), squares("c5 b6 e5 f6 g7 c3 b2 e3 f2"));
    EXPECT_EQ(rook_attacks(sq("d4")), squares("d5 d6 d7 d8 d3 d2 d1 c4 b4 a4 e4 f4 g4"));
}

TEST(BoardTables, StepAttacksAndGeometry) {
    // Edge squares show that steps do not wrap round to the far side of the board.
    EXPECT_EQ(KingAttacks[sq("a1")], squares("a2 b2 b1"));
    EXPECT_EQ(PawnAttacksB[sq("e2")], squares("d3 f3"));
    EXPECT_EQ(PawnAttacksN[sq("e7")], squares("d6 f6"));
    EXPECT_EQ(PawnAttacksB[sq("a8")], 0u);
    EXPECT_EQ(KnightAttacks[sq("a8")], squares("b6 c7"));
    EXPECT_EQ(Between[sq("a1")][sq("h8")], squares("b2 c3 d4 e5 f6 g7"));
    // Zero means either that the squares share no line, as here, or that they are adjacent, as in
    // the next check. Direction tells the two apart, being 0 only for the unaligned pair.
    EXPECT_EQ(Between[sq("a1")][sq("b3")], 0u);
    EXPECT_EQ(Between[sq("a1")][sq("a2")], 0u);
    EXPECT_EQ(Direction[sq("e4")][sq("e8")], 8);
    EXPECT_EQ(Direction[sq("e4")][sq("h7")], 1);
    EXPECT_EQ(Direction[sq("e4")][sq("b1")], 5);
    EXPECT_EQ(Direction[sq("a1")][sq("b3")], 0);
    EXPECT_EQ(TaxiDistance[sq("a7")][sq("h8")], 7);
    EXPECT_EQ(KingDistance[sq("a7")][sq("h8")], 7);
    EXPECT_EQ(TaxiDistance[sq("a8")][sq("h1")], 14);
    // A king's diagonal step covers a file and a row at once, so 7 files and 7 rows take 7 moves.
    EXPECT_EQ(KingDistance[sq("a8")][sq("h1")], 7);
    // A pawn on its home row may advance two squares, so it is no further from promotion in moves
    // than one a row ahead, and the two entries agree.
    EXPECT_EQ(SquareRuleB[sq("a2")], SquareRuleB[sq("a3")]);
    EXPECT_EQ(SquareRuleN[sq("h7")], SquareRuleN[sq("h6")]);
    // Zero is also the answer for a word with only bit 0 set, so a caller has to test for an empty
    // word itself.
    EXPECT_EQ(HighestBit16[0], 0);
    EXPECT_EQ(LowestBit16[0], 0);
    EXPECT_EQ(HighestBit16[0x8001], 15);
    EXPECT_EQ(LowestBit16[0x8001], 0);
    // Masking with NoSquare therefore selects nothing, without a special case.
    EXPECT_EQ(SetMask[NoSquare], 0u);
    EXPECT_EQ(PassedSpanB[sq("e4")], squares("d7 e7 f7 d6 e6 f6 d5 e5 f5"));
    EXPECT_EQ(PassedSpanN[sq("a5")], squares("a4 b4 a3 b3 a2 b2"));
}

TEST(BoardTables, RotatedLayouts) {
    // Diagonals are packed one after another by length. Those of 1 to 7 squares take 28 bits, so
    // the long one from a8 to h1 fills bits 28 to 35, and Shift315 gives its first bit for any
    // square on it.
    EXPECT_EQ(MapRot315[sq("a8")], 28);
    EXPECT_EQ(MapRot315[sq("b7")], 29);
    EXPECT_EQ(MapRot315[sq("h1")], 35);
    EXPECT_EQ(Shift315[sq("b7")], 28);
    EXPECT_EQ(MapRot45[sq("b8")], 1);
    EXPECT_EQ(MapRot45[sq("a7")], 2);
    EXPECT_EQ(Shift45[sq("a7")], 1);
    EXPECT_EQ(MapRot45[sq("h8")], 28);
    EXPECT_EQ(MapRot45[sq("a1")], 35);
    // Each map is a permutation of the 64 bits.
    for (const int32_t *map : {MapRot90, MapRot45, MapRot315}) {
        // 64 squares can fill all 64 bits only if no two share one; a duplicate would leave a gap.
        uint64_t seen = 0;
        for (int s = 0; s < 64; ++s)
            seen |= uint64_t{1} << map[s];
        EXPECT_EQ(seen, ~uint64_t{0});
    }
}

TEST(BoardKeys, SamplesOfTheFixedTable) {
    // Pins exact values: a different table could still pass the distance checks below yet change
    // every position key.
    struct Sample {
        int code, square;
        uint64_t key;
    };
    const Sample samples[] = {
        {WPawn, 48, 0x284CCD5D6D2E4BCAULL}, {WPawn, 56, 0x6FB51881166536CDULL},
        {WPawn, 57, 0x4B28A77C2A4124B0ULL}, {BPawn, 0, 0x5E2A366B1CA56100ULL},
        {BPawn, 1, 0x59FDFBB90589458FULL},  {WKing, 60, 0x7414053041DD2AB0ULL},
        {BKing, 4, 0x64247C8819F3618CULL},
    };
    for (const Sample &s : samples)
        EXPECT_EQ(ZobristKeys[s.code][s.square], s.key) << s.code << " " << s.square;
    EXPECT_EQ(CastleKeys[0], 0x20D6151FFFFFFFFFULL);
    EXPECT_EQ(CastleKeys[3], 0x2AAC0000FBAD2C84ULL);
}

TEST(BoardKeys, AllDistinctNonZeroWithClearTopBits) {
    // Views the rows of the 12 piece codes as one run of 12 * 64 = 768 keys, starting past the row
    // for Empty.
    const uint64_t *keys = &ZobristKeys[1][0];
    for (int i = 0; i < 768; ++i) {
        EXPECT_NE(keys[i], 0u);
        EXPECT_EQ(keys[i] & 0x8000000080000000ULL, 0u) << i;
        for (int j = 0; j < i; ++j) {
            // The lower bound also proves the keys distinct, as equal keys would be at distance 0.
            int distance = popcount(keys[i] ^ keys[j]);
            ASSERT_TRUE(distance >= 22 && distance <= 42) << i << " " << j;
        }
    }
}
