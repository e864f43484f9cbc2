// Transposition table: entry layout, score bias and mate adjustment, slot
// replacement, the old mark, both clearing modes, the sweeps right after
// emptying, table sizes and the repetition test.
#include <gtest/gtest.h>

#include "interface/interface.h"
#include "search/search.h"
#include "tests/unit/test_board_setup.h"

namespace {

constexpr const char *StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// A small table for the duration of one test, the usual one restored after.
class TransTableTest : public testing::Test {
  protected:
    void SetUp() override {
        saved_size_ = HashSize;
        HashSize = 64;
        ASSERT_EQ(alloc_trans_table(), 1);
        board_setup(StartFen);
        saved_key_ = HashGlob;
        HashHits = HashTouched = 0;
    }
    void TearDown() override {
        HashGlob = saved_key_;
        HashSize = saved_size_;
        ASSERT_EQ(alloc_trans_table(), 1);
    }
    uint32_t saved_size_ = 0;
    uint64_t saved_key_ = 0;
};

// Two legal moves of the start position (a stored move must pass the
// validity test of the probe).
const MoveWord E2E4 = make_move_word(52, 36, 0, 0, MoveDoublePush);
const MoveWord G1F3 = make_move_word(62, 45);

// Keys in one bucket of a 64-entry table: same low bits, different high bits.
constexpr uint64_t KeyA = 0x1111111100000010ull;
constexpr uint64_t KeyB = 0x2222222200000011ull; // bit 0 does not pick the bucket
constexpr uint64_t KeyC = 0x3333333300000010ull;

struct Probe {
    int hit;
    MoveWord move;
    int score, depth, bound, threat;
};

Probe probe(uint64_t key) {
    Probe p{};
    HashGlob = key;
    p.hit = tt_probe(&p.move, &p.score, &p.depth, &p.bound, &p.threat);
    return p;
}

void store(uint64_t key, MoveWord move, int score, int depth, int bound = BoundExact,
           int threat = 0, int ply = 0) {
    HashGlob = key;
    tt_store(move, score, depth, bound, threat, ply);
}

TransEntry &slot(uint64_t key, int i) {
    return TransTable[(static_cast<uint32_t>(key) & ((TransTableEntries - 1) ^ 1u)) + i];
}

// Every entry empty with only the old mark.
void expect_empty_and_old() {
    for (uint32_t i = 0; i < TransTableEntries; i++) {
        const TransEntry &e = TransTable[i];
        ASSERT_EQ(e.KeyLow | e.KeyHigh | e.MoveScore, 0u) << i;
        ASSERT_EQ(e.Info, TransOldMark) << i;
    }
}

} // namespace

TEST_F(TransTableTest, EntryLayoutAndScoreBias) {
    // Score -1 is held as 65535; every field lands in its bits.
    store(KeyA, E2E4, -1, 0x1234, BoundLower, 1);
    const TransEntry &e = slot(KeyA, 0);
    EXPECT_EQ(e.KeyLow, 0x00000010u);
    EXPECT_EQ(e.KeyHigh, 0x11111111u);
    EXPECT_EQ(e.MoveScore & 0xffffff, E2E4);
    uint32_t biased = (e.MoveScore >> 24) | ((e.Info & 0x1ff) << 8);
    EXPECT_EQ(biased, 65535u);
    EXPECT_EQ((e.Info >> 9) & 3, static_cast<uint32_t>(BoundLower));
    EXPECT_EQ((e.Info >> 11) & 0xffff, 0x1234u);
    EXPECT_NE(e.Info & TransThreatMark, 0u);
    EXPECT_EQ(e.Info & TransOldMark, 0u);
    EXPECT_EQ(e.Info >> 29, 0u);
    Probe p = probe(KeyA);
    EXPECT_EQ(p.hit, 1);
    EXPECT_EQ(p.move, E2E4);
    EXPECT_EQ(p.score, -1);
    EXPECT_EQ(p.depth, 0x1234);
    EXPECT_EQ(p.bound, BoundLower);
    EXPECT_EQ(p.threat, 1);
}

TEST_F(TransTableTest, ScoresRoundTripWithMateAdjustment) {
    struct Case {
        int score, ply, held;
    };
    const Case cases[] = {
        {0, 3, 0},
        {1234, 7, 1234},
        {-32767, 0, -32767},
        {32767, 0, 32767},
        {MateScore - 10, 5, MateScore - 5}, // mate found 10 plies from the root at ply 5
        {-(MateScore - 10), 5, -(MateScore - 5)},
        {9300, 4, 9304}, // above the store threshold 9000
        {9000, 4, 9000}, // not above it
        {-9001, 2, -9003},
    };
    for (const Case &c : cases) {
        store(KeyA, 0, c.score, 64, BoundExact, 0, c.ply);
        Probe p = probe(KeyA);
        EXPECT_EQ(p.hit, 1);
        EXPECT_EQ(p.score, c.held) << c.score << " at ply " << c.ply;
    }
    // Read back at ply 7 by the node's rule: 10000 - 5 - 7 = 10000 - 12.
    store(KeyA, 0, MateScore - 10, 64, BoundExact, 0, 5);
    Probe p = probe(KeyA);
    EXPECT_EQ(p.score - 7, MateScore - 12);
}

TEST_F(TransTableTest, SamePositionKeepsOneEntryAndItsMove) {
    store(KeyA, E2E4, 10, 128);
    store(KeyA, 0, 20, 64); // shallower, same position: replaces, keeps the move
    EXPECT_EQ(slot(KeyA, 1).KeyLow | slot(KeyA, 1).KeyHigh, 0u);
    Probe p = probe(KeyA);
    EXPECT_EQ(p.move, E2E4);
    EXPECT_EQ(p.score, 20);
    EXPECT_EQ(p.depth, 64);
    store(KeyA, G1F3, 30, 64);
    EXPECT_EQ(probe(KeyA).move, G1F3);
}

TEST_F(TransTableTest, ReplacementBetweenTheTwoSlots) {
    tt_empty();
    store(KeyA, E2E4, 1, 256);
    // A shallower result for another position goes to slot 1.
    store(KeyB, G1F3, 2, 128);
    EXPECT_EQ(slot(KeyA, 0).KeyHigh, 0x11111111u);
    EXPECT_EQ(slot(KeyA, 1).KeyHigh, 0x22222222u);
    // A third shallower one replaces slot 1 only.
    store(KeyC, 0, 3, 64);
    EXPECT_EQ(slot(KeyA, 0).KeyHigh, 0x11111111u);
    EXPECT_EQ(slot(KeyA, 1).KeyHigh, 0x33333333u);
    EXPECT_EQ(probe(KeyC).move, 0u); // a move of 0 is stored as 0 there
    EXPECT_EQ(probe(KeyB).hit, 0);
    // An equally deep one takes slot 0 and pushes slot 0 down.
    store(KeyB, G1F3, 4, 256);
    EXPECT_EQ(slot(KeyA, 0).KeyHigh, 0x22222222u);
    EXPECT_EQ(slot(KeyA, 1).KeyHigh, 0x11111111u);
    EXPECT_EQ(probe(KeyA).score, 1);
    EXPECT_EQ(probe(KeyB).score, 4);
    // A deeper slot 0 that is old gives way too, old mark pushed along.
    tt_mark_old();
    store(KeyC, 0, 5, 64);
    EXPECT_EQ(slot(KeyA, 0).KeyHigh, 0x33333333u);
    EXPECT_EQ(slot(KeyA, 1).KeyHigh, 0x22222222u);
    EXPECT_NE(slot(KeyA, 1).Info & TransOldMark, 0u);
}

TEST_F(TransTableTest, PushDownCarriesTheMoveOfSlotOne) {
    tt_empty();
    store(KeyA, E2E4, 1, 256);
    store(KeyB, G1F3, 2, 64); // slot 1
    tt_mark_old();
    store(KeyB, 0, 3, 64); // slot 0 old: KeyB moves up, keeping its move
    EXPECT_EQ(slot(KeyA, 0).KeyHigh, 0x22222222u);
    Probe p = probe(KeyB);
    EXPECT_EQ(p.move, G1F3);
    EXPECT_EQ(p.score, 3);
}

TEST_F(TransTableTest, OldMarkCountsOnceInHashTouched) {
    store(KeyA, E2E4, 1, 64);
    tt_mark_old();
    HashTouched = HashHits = 0;
    EXPECT_EQ(probe(KeyA).hit, 1);
    EXPECT_EQ(HashTouched, 1u);
    EXPECT_EQ(probe(KeyA).hit, 1);
    EXPECT_EQ(HashTouched, 1u);
    EXPECT_EQ(HashHits, 2u);
    // A store over an old entry counts; over a fresh one it does not.
    tt_mark_old();
    HashTouched = 0;
    store(KeyA, E2E4, 2, 64);
    store(KeyA, E2E4, 3, 64);
    EXPECT_EQ(HashTouched, 1u);
    HashTouched = 0xffffffffu / 1000;
    EXPECT_LE(tt_hashfull(), 1000);
    HashTouched = 0xffffffffu;
    EXPECT_EQ(tt_hashfull(), 1000);
}

TEST_F(TransTableTest, InvalidStoredMoveIsAMiss) {
    // e7e5 is not a move of white in the start position: a key collision.
    store(KeyA, make_move_word(12, 28, 0, 0, MoveDoublePush), 5, 64);
    Probe p = probe(KeyA);
    EXPECT_EQ(p.hit, 0);
    EXPECT_EQ(p.move, 0u);
    EXPECT_EQ(HashHits, 0u);
}

TEST_F(TransTableTest, ClearingModes) {
    store(KeyA, E2E4, 7, 64);
    History[100][1] = 9;
    Killers[3].Move1 = G1F3;
    // ClearEmptyAndMarkOld: key 0, move and score 0, only the old mark;
    // killers zeroed.
    clear_search_tables(ClearEmptyAndMarkOld);
    expect_empty_and_old();
    EXPECT_EQ(History[100][1], 0u);
    EXPECT_EQ(Killers[3].Move1, 0u);
    EXPECT_EQ(probe(KeyA).hit, 0);
    // ClearZero: all four words zero; killers stay.
    store(KeyA, E2E4, 7, 64);
    History[100][1] = 9;
    Killers[3].Move1 = G1F3;
    clear_search_tables(ClearZero);
    for (uint32_t i = 0; i < TransTableEntries; i++) {
        const TransEntry &e = TransTable[i];
        ASSERT_EQ(e.KeyLow | e.KeyHigh | e.MoveScore | e.Info, 0u);
    }
    EXPECT_EQ(History[100][1], 0u);
    EXPECT_EQ(Killers[3].Move1, G1F3);
    Killers[3].Move1 = 0;
}

// Emptying and marking old right after the table was emptied must leave it
// exactly as full sweeps would, including the one change a probe can make
// to an empty table (key 0 reading an empty entry of bucket 0 and clearing
// its old mark).
TEST_F(TransTableTest, SweepsAfterEmptyingMatchFullSweeps) {
    struct Case {
        const char *name;
        void (*sweep)();
    };
    const Case cases[] = {{"mark old", tt_mark_old}, {"empty", tt_empty}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(alloc_trans_table(), 1);
        expect_empty_and_old();
        // Nothing touched since: the table stays as it is.
        c.sweep();
        expect_empty_and_old();
        // Key 0 reads the empty entry of bucket 0 and clears its mark.
        HashTouched = 0;
        EXPECT_EQ(probe(0).hit, 1);
        EXPECT_EQ(TransTable[0].Info, 0u);
        EXPECT_EQ(HashTouched, 1u);
        c.sweep();
        expect_empty_and_old();
        // A store anywhere: the next sweep covers the whole table.
        store(0x1234567800000020ull, 0, 5, 3);
        tt_empty();
        expect_empty_and_old();
        c.sweep();
        expect_empty_and_old();
        // After the zeroing clear the table is not old: marking covers it all.
        clear_search_tables(ClearZero);
        tt_mark_old();
        for (uint32_t i = 0; i < TransTableEntries; i++)
            ASSERT_EQ(TransTable[i].Info, TransOldMark) << i;
    }
}

TEST_F(TransTableTest, TableSizes) {
    struct Case {
        uint32_t setting, entries;
    };
    const Case cases[] = {
        {0, 2}, {1, 2}, {2, 2}, {3, 2}, {1000, 512}, {1024, 1024}, {0x80000, 0x80000}};
    for (const Case &c : cases) {
        HashSize = c.setting;
        ASSERT_EQ(alloc_trans_table(), 1);
        EXPECT_EQ(TransTableEntries, c.entries) << c.setting;
        EXPECT_EQ(TransTable[0].Info, TransOldMark); // starts empty and old
    }
    // Two entries: every position shares the one bucket.
    HashSize = 2;
    ASSERT_EQ(alloc_trans_table(), 1);
    store(0x12345678abcdef01ull, E2E4, 1, 128);
    store(0x0fedcba987654322ull, G1F3, 2, 64);
    EXPECT_EQ(probe(0x12345678abcdef01ull).score, 1);
    EXPECT_EQ(probe(0x0fedcba987654322ull).score, 2);
    // An absent table stores nothing and misses.
    free_trans_table();
    store(KeyA, E2E4, 1, 64);
    EXPECT_EQ(probe(KeyA).hit, 0);
}

TEST(Repetition, CountsEarlierOccurrencesSinceTheLastIrreversibleMove) {
    board_setup(StartFen);
    const MoveWord cycle[4] = {make_move_word(62, 45), make_move_word(6, 21),
                               make_move_word(45, 62), make_move_word(21, 6)};
    for (MoveWord m : cycle)
        do_move(m);
    // The start position stands once before.
    EXPECT_EQ(is_repetition(1), 1);
    EXPECT_EQ(is_repetition(0), 0);
    for (MoveWord m : cycle)
        do_move(m);
    EXPECT_EQ(is_repetition(0), 1); // third occurrence
    // A pawn move cuts the record: only the position after e3 counts now.
    do_move(make_move_word(52, 44));
    EXPECT_EQ(is_repetition(1), 0);
    for (MoveWord m : {cycle[1], cycle[0], cycle[3], cycle[2]})
        do_move(m);
    EXPECT_EQ(is_repetition(1), 1);
    EXPECT_EQ(is_repetition(0), 0);
    board_setup(StartFen);
}
