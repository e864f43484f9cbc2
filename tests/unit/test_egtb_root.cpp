// The root search with tablebases: a verdict the search confirms, and one
// it does not reproduce, which repeats the search without tablebases.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "interface/interface.h"
#include "platform/egtb_kit.h"
#include "search/search.h"
#include "tests/unit/support.h"

namespace {

// The double knows one position: the root. Everything else is unknown, so
// the tree searches as it would without tables.
uint64_t RootKey = 0;
int RootValue = 0;
int RootProbes = 0;

int root_only_init(const char *) {
    return 5;
}
void root_only_set_cache(uint8_t *, int64_t) {}
int root_only_find_table(const int *) {
    return 1;
}
int64_t root_only_index(const EgtbMan *, const EgtbMan *, int, int) {
    return 0;
}
EgtbIndexFunction root_only_table_record(int, int) {
    return root_only_index;
}
int root_only_probe(int, int, int64_t) {
    if (HashGlob != RootKey) return EgtbUnknown;
    RootProbes++;
    return RootValue;
}
const EgtbKitBackend RootOnlyKit = {root_only_init, root_only_set_cache, root_only_find_table,
                                    root_only_table_record, root_only_probe};

class RootTablebases : public testing::Test {
  protected:
    void SetUp() override {
        egtb_kit_use_backend(&RootOnlyKit);
        egtb_init();
        saved_control_ = CONTROL_IN;
        CONTROL_IN = 1 << 30;
        UciMode = 0;
        PostThinking = 0;
        time_left = 0;
        MaxSearchDepth = 4 * 64;
    }
    void TearDown() override {
        egtb_kit_use_backend(nullptr);
        EgtbMaxPieces = 0;
        CONTROL_IN = saved_control_;
        MaxSearchDepth = 2240;
        PostThinking = 1;
    }
    // Searches the position with the root's tables answering value.
    MoveWord search(const char *fen, int value) {
        set_fen(fen);
        clear_search_tables(ClearEmptyAndMarkOld);
        check_game_end(0);
        RootKey = HashGlob;
        RootValue = value;
        RootProbes = 0;
        MoveWord best = 0;
        testing::internal::CaptureStdout();
        search_root(&best, 1, NoTimeLimit, nullptr);
        testing::internal::GetCapturedStdout();
        return best;
    }
    int32_t saved_control_ = 0;
    LogCapture log_;
};

// King and queen against king, mate in one: Qb8.
const char *QueenMate = "7k/8/6K1/8/8/8/8/1Q6 w - - 0 1";

TEST_F(RootTablebases, AVerdictTheSearchReproducesIsConfirmed) {
    // Mate in one move: 32766 at the root is 9998, expected root score 9999.
    MoveWord best = search(QueenMate, EgtbWinBase - 1);
    EXPECT_EQ(RootProbes, 1);
    EXPECT_EQ(move_from(best), 57); // b1
    EXPECT_EQ(move_to(best), 1);    // b8
    EXPECT_EQ(log_.text().find("Faltan EGTBs!"), std::string::npos);
    EXPECT_EQ(EgtbMaxPieces, 5);
}

TEST_F(RootTablebases, AVerdictNotBorneOutRetriesWithoutTablebases) {
    // A mate in 20 moves that no root move's search returns exactly.
    search(QueenMate, EgtbWinBase - 20);
    std::string expected = "Faltan EGTBs! Probando busqueda sin Nalimov... " +
                           std::to_string(egtb_score(EgtbWinBase - 20, 0) + 1) + "\n";
    EXPECT_NE(log_.text().find(expected), std::string::npos) << log_.text();
    // The root was probed once: the retry ran with the tables put aside.
    EXPECT_EQ(RootProbes, 1);
    EXPECT_EQ(EgtbMaxPieces, 5) << "restored after the retry";
}

TEST_F(RootTablebases, NoProbeAboveTheTablesMen) {
    search("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", EgtbWinBase - 1);
    EXPECT_EQ(RootProbes, 0);
    EXPECT_EQ(EgtbProbes, 0u);
}

} // namespace
