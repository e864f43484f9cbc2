// Emptying and marking the transposition table old right after it was
// emptied: the table must read exactly as after full sweeps, including the
// one change a probe can make to an empty table (key 0 reading an empty
// entry of bucket 0 and clearing its old mark).
#include <gtest/gtest.h>

#include "search/search.h"
#include "tests/unit/test_board_setup.h"

namespace {

class TransSweepTest : public testing::Test {
  protected:
    void SetUp() override {
        saved_size_ = HashSize;
        HashSize = 64;
        ASSERT_EQ(alloc_trans_table(), 1);
        board_setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
        saved_key_ = HashGlob;
    }
    void TearDown() override {
        HashGlob = saved_key_;
        HashSize = saved_size_;
        ASSERT_EQ(alloc_trans_table(), 1);
    }
    uint32_t saved_size_ = 0;
    uint64_t saved_key_ = 0;
};

// Every entry empty with only the old mark.
void expect_empty_and_old() {
    for (uint32_t i = 0; i < TransTableEntries; i++) {
        const TransEntry &e = TransTable[i];
        ASSERT_EQ(e.KeyLow | e.KeyHigh | e.MoveScore, 0u) << i;
        ASSERT_EQ(e.Info, TransOldMark) << i;
    }
}

int probe_key(uint64_t key) {
    MoveWord move;
    int score, depth, bound, threat;
    HashGlob = key;
    return tt_probe(&move, &score, &depth, &bound, &threat);
}

} // namespace

TEST_F(TransSweepTest, SweepsAfterEmptyingMatchFullSweeps) {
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
        EXPECT_EQ(probe_key(0), 1);
        EXPECT_EQ(TransTable[0].Info, 0u);
        EXPECT_EQ(HashTouched, 1u);
        c.sweep();
        expect_empty_and_old();
        // A store anywhere: the next sweep covers the whole table.
        HashGlob = 0x1234567800000020ull;
        tt_store(0, 5, 3, BoundExact, 0, 0);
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
