// Tablebase glue behind a test double of the kit: set-up, the probe
// description, the value conversions, and the root probe with its retry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "interface/interface.h"
#include "platform/egtb_kit.h"
#include "search/search.h"
#include "tests/unit/support.h"

namespace {

// What the double answers and what it was asked.
struct Double {
    int Men = 5;             // largest table registered by Init
    int Table = 1;           // FindTable's answer
    int RegisteredSide = -1; // side registered, -1 both
    int Value = 0;           // Probe's answer
    uint64_t OnlyKey = 0;    // when set, positions with another key are unknown
    std::string Directories;
    uint8_t *Cache = nullptr;
    int64_t CacheBytes = 0;
    // Men without the kings, white's five kinds and then black's, each in the order pawn, knight,
    // bishop, rook, queen.
    int Counts[10] = {};
    EgtbMan First[EgtbMenPerSide] = {}, Second[EgtbMenPerSide] = {};
    // -1 marks a value that no call has delivered yet.
    int Ep = -1, Exchanged = -1, Side = -1, Probes = 0;
};
// The backend is a table of plain functions without a context argument, so the double keeps its
// state in a global.
Double D;

int double_init(const char *directories) {
    D.Directories = directories;
    return D.Men;
}
void double_set_cache(uint8_t *buffer, int64_t bytes) {
    D.Cache = buffer;
    D.CacheBytes = bytes;
}
// 0 stands for no table, and a negative answer for a table stored with the colours exchanged.
int double_find_table(const int counts[10]) {
    memcpy(D.Counts, counts, sizeof D.Counts);
    return D.Table;
}
// Copies both arrays at full length, so the caller must pass EgtbMenPerSide men for each side. The
// fixed 42 lets double_probe check that the index reaches it unchanged.
int64_t double_index(const EgtbMan *first, const EgtbMan *second, int ep, int exchanged) {
    memcpy(D.First, first, sizeof D.First);
    memcpy(D.Second, second, sizeof D.Second);
    D.Ep = ep;
    D.Exchanged = exchanged;
    return 42;
}
// A null function tells the caller that the table is not there for this side to move.
EgtbIndexFunction double_table_record(int, int side) {
    return D.RegisteredSide < 0 || D.RegisteredSide == side ? double_index : nullptr;
}
int double_probe(int, int side, int64_t index) {
    D.Side = side;
    D.Probes++;
    EXPECT_EQ(index, 42);
    if (D.OnlyKey && HashGlob != D.OnlyKey) return EgtbUnknown;
    return D.Value;
}
const EgtbKitBackend DoubleKit = {double_init, double_set_cache, double_find_table,
                                  double_table_record, double_probe};

class Tablebases : public testing::Test {
  protected:
    void SetUp() override {
        // Clears the answers and records of the test before. The environment variable goes too,
        // since a value from the calling shell would override EgtbPath.
        D = Double{};
        egtb_kit_use_backend(&DoubleKit);
        unsetenv("EGTB_PATH");
    }
    void TearDown() override {
        egtb_kit_use_backend(nullptr);
        // With no men registered, tests that run later in the same process do not probe.
        EgtbMaxPieces = 0;
        unsetenv("EGTB_PATH");
    }
};

// A kit value of 32767 - n is a win in n moves and scores 10000 - 2n - ply: 32765 at ply 2 has n =
// 2 and gives 9994. On the losing side -32765 at ply 0 gives -10000 + 2 = -9998. An unknown value
// becomes -1, apart from the draw score 0.
TEST(EgtbScore, KitValuesBecomeEngineMateScores) {
    const struct {
        int Value, Ply, Score;
    } cases[] = {
        {32766, 0, 9998},   {-32766, 1, -9999},   {0, 7, 0}, {EgtbUnknown, 0, -1}, {32765, 2, 9994},
        {-32765, 0, -9998}, {EgtbUnknown, 9, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(egtb_score(c.Value, c.Ply), c.Score) << c.Value << " at ply " << c.Ply;
}

TEST(EgtbKit, StandInRegistersNothing) {
    egtb_kit_use_backend(nullptr);
    snprintf(EgtbPath, sizeof EgtbPath, "/tmp;/nonexistent");
    egtb_init();
    EXPECT_EQ(EgtbMaxPieces, 0);
    int counts[10] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(egtb_kit_find_table(counts), 0);
    EXPECT_STREQ(egtb_kit_directories(), "/tmp;/nonexistent");
}

TEST_F(Tablebases, InitUsesTheEnvironmentAndSizesTheCache) {
    snprintf(EgtbPath, sizeof EgtbPath, "configured");
    EgtbCacheSize = int64_t{2} << 20;
    // The environment wins over the configured path and is copied into EgtbPath.
    setenv("EGTB_PATH", "from/env,other", 1);
    egtb_init();
    EXPECT_EQ(D.Directories, "from/env,other");
    EXPECT_STREQ(EgtbPath, "from/env,other");
    EXPECT_EQ(EgtbMaxPieces, 5);
    EXPECT_NE(D.Cache, nullptr);
    EXPECT_EQ(D.CacheBytes, int64_t{2} << 20);
    // More men than any table may have is capped.
    D.Men = 7;
    egtb_init();
    EXPECT_EQ(EgtbMaxPieces, 5);
}

TEST_F(Tablebases, NoTablesLeaveTheCacheAlone) {
    D.Men = 0;
    egtb_init();
    EXPECT_EQ(EgtbMaxPieces, 0);
    // Still null because the cache is handed to the kit just when init registers some men.
    EXPECT_EQ(D.Cache, nullptr);
}

TEST_F(Tablebases, AnOverlongDirectoryListIsCut) {
    std::string longlist(600, 'd');
    setenv("EGTB_PATH", longlist.c_str(), 1);
    egtb_init();
    EXPECT_EQ(strlen(EgtbPath), static_cast<size_t>(EgtbPathSize - 1));
    // The kit receives the shortened list, not the full text of the variable.
    EXPECT_EQ(D.Directories.size(), static_cast<size_t>(EgtbPathSize - 1));
}

TEST_F(Tablebases, ARefusedResizeKeepsTheOldBuffer) {
    ASSERT_EQ(egtb_resize_cache(4096), 1);
    uint8_t *before = EgtbCache;
    // Zero and negative sizes are refused with 0, and both the buffer and the recorded size stay
    // as they were.
    EXPECT_EQ(egtb_resize_cache(0), 0);
    EXPECT_EQ(egtb_resize_cache(-5), 0);
    EXPECT_EQ(EgtbCache, before);
    EXPECT_EQ(EgtbCacheSize, 4096);
}

TEST_F(Tablebases, ProbeDescribesThePositionWhiteFirst) {
    // Two white rooks and a black knight with the kings.
    set_fen("4k3/8/8/3n4/8/8/R6R/4K3 w - - 0 1");
    D.Value = 32766;
    EXPECT_EQ(egtb_probe(0), 9998);
    // Two white rooks at index 3 and one black knight at 5 + 1 = 6; the kings are not counted.
    const int counts[10] = {0, 0, 0, 2, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(memcmp(D.Counts, counts, sizeof counts), 0);
    // White: king e1 (kit 4), then the rook on the higher engine square, h2
    // (kit 15), then a2 (kit 8). Black: king e8 (60), knight d5 (35).
    EXPECT_EQ(D.First[0].Kind, 6);
    EXPECT_EQ(D.First[0].Square, 4);
    EXPECT_EQ(D.First[1].Kind, 4);
    // The kit counts squares from a1 and the engine from a8, so the ranks are flipped: h2 is 55
    // for the engine and 55 ^ 56 = 15 here.
    EXPECT_EQ(D.First[1].Square, 15);
    EXPECT_EQ(D.First[2].Square, 8);
    // Kind 0 marks the end of a side's men.
    EXPECT_EQ(D.First[3].Kind, 0);
    EXPECT_EQ(D.Second[0].Square, 60);
    EXPECT_EQ(D.Second[1].Kind, 2);
    EXPECT_EQ(D.Second[1].Square, 35);
    EXPECT_EQ(D.Exchanged, 0);
    EXPECT_EQ(D.Side, 0);
    EXPECT_EQ(D.Ep, EgtbNoSquare);
}

TEST_F(Tablebases, ExchangedColoursPassBlackFirst) {
    const struct {
        const char *Fen;
        int Side;
    } cases[] = {{"4k3/8/8/3n4/8/8/R6R/4K3 b - - 0 1", 0},
                 {"4k3/8/8/3n4/8/8/R6R/4K3 w - - 0 1", 1}};
    for (const auto &c : cases) {
        set_fen(c.Fen);
        // The sign alone requests the exchange. Black's men then come first and the side is
        // counted from them, so black to move is side 0; the squares themselves are not mirrored.
        D.Table = -3;
        D.Value = -32766;
        EXPECT_EQ(egtb_probe(1), -9999);
        EXPECT_EQ(D.Exchanged, 1);
        EXPECT_EQ(D.Side, c.Side) << c.Fen;
        EXPECT_EQ(D.First[0].Square, 60);
        EXPECT_EQ(D.Second[0].Square, 4);
    }
}

TEST_F(Tablebases, MissingTableOrSideOrValueGivesNoAnswer) {
    set_fen("4k3/8/8/3n4/8/8/R6R/4K3 b - - 0 1");
    // The same position loses one link of the chain at a time: the table, the side to move, then
    // the value. The last check restores them all, and a draw gives 0, which must differ from the
    // -1 for no answer.
    D.Table = 0;
    EXPECT_EQ(egtb_probe(0), -1);
    D.Table = 2;
    D.RegisteredSide = 0; // registered for white to move only
    EXPECT_EQ(egtb_probe(0), -1);
    D.RegisteredSide = -1;
    D.Value = EgtbUnknown;
    EXPECT_EQ(egtb_probe(0), -1);
    D.Value = 0;
    EXPECT_EQ(egtb_probe(4), 0);
}

TEST_F(Tablebases, EnPassantSquareInKitNumbering) {
    // The white pawn on e5 can really capture on d6, which in the kit's count is 5 * 8 + 3 = 43.
    set_fen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    D.Value = 0;
    egtb_probe(0);
    EXPECT_EQ(D.Ep, 43); // d6
}

} // namespace
