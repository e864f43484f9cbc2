// Perft counts of known positions, and the make/unmake round trip under
// the self-check for every move near those positions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "search/search.h"
#include "tests/unit/test_board_setup.h"

namespace {

// One line of the perft fixture: a position and its counts by depth.
struct PerftCase {
    std::string fen;
    uint64_t counts[8]; // counts[d - 1] for depth d; 0 where not given
};

// Reads tests/fixtures/board/perft.epd: "FEN ;D1 n ;D2 n ...".
std::vector<PerftCase> load_cases() {
    std::vector<PerftCase> cases;
    std::ifstream in(std::string(ZORBEL_FIXTURES) + "/board/perft.epd");
    std::string line;
    while (std::getline(in, line)) {
        size_t semi = line.find(';');
        if (semi == std::string::npos) continue;
        PerftCase c{line.substr(0, semi), {}};
        for (size_t p = line.find(";D", semi); p != std::string::npos; p = line.find(";D", p + 1)) {
            int depth = std::atoi(line.c_str() + p + 2);
            size_t blank = line.find(' ', p);
            if (depth >= 1 && depth <= 8 && blank != std::string::npos) {
                c.counts[depth - 1] = std::strtoull(line.c_str() + blank + 1, nullptr, 10);
            }
        }
        cases.push_back(c);
    }
    return cases;
}

const std::vector<PerftCase> &cases() {
    static const std::vector<PerftCase> loaded = load_cases();
    return loaded;
}

// Runs perft in a scratch directory (it appends to root_plys there) and
// gives the leaf count.
uint64_t perft_in_scratch(int depth) {
    char dir[] = "/tmp/zorbel_perft_XXXXXX";
    char *made = mkdtemp(dir);
    EXPECT_NE(made, nullptr);
    char old[4096];
    EXPECT_NE(getcwd(old, sizeof old), nullptr);
    EXPECT_EQ(chdir(dir), 0);
    testing::internal::CaptureStdout();
    run_perft(depth, 0);
    testing::internal::GetCapturedStdout();
    unlink("root_plys");
    EXPECT_EQ(chdir(old), 0);
    rmdir(dir);
    return PerftLeaves;
}

#ifdef NDEBUG
constexpr uint64_t LargestCount = ~uint64_t{0};
#else
// Sanitizer builds skip the multi-million counts.
constexpr uint64_t LargestCount = 500000;
#endif

} // namespace

TEST(BoardPerft, KnownCounts) {
    ASSERT_GE(cases().size(), 5u);
    for (const PerftCase &c : cases()) {
        for (int d = 0; d < 8; ++d) {
            if (c.counts[d] == 0 || c.counts[d] > LargestCount) continue;
            board_setup(c.fen.c_str());
            EXPECT_EQ(perft_in_scratch(d + 1), c.counts[d]) << c.fen << " depth " << d + 1;
            EXPECT_EQ(verify_position(SideToMove), 1);
        }
    }
}

namespace {

// Legal moves of [begin, end), castling left out when skip_castling is set.
int count_legal(MoveListEntry *begin, MoveListEntry *end, bool skip_castling) {
    int legal = 0;
    for (MoveListEntry *e = begin; e < end; ++e) {
        if (skip_castling && (e->Move & (MoveCastleShort | MoveCastleLong))) continue;
        do_move(e->Move);
        legal += !king_in_check(SideToMove ^ 1);
        undo_move();
    }
    return legal;
}

// In check, the evasion list must hold exactly the legal moves, with no
// filtering needed (the search counts its entries as replies).
void check_evasions_are_exact(MoveListEntry *begin) {
    MoveListEntry *end = generate_evasions(begin);
    int evasions = static_cast<int>(end - begin);
    EXPECT_EQ(count_legal(begin, end, false), evasions) << "an evasion leaves the king attacked";
    // Out of check castling is illegal; the other generators give the rest.
    MoveListEntry *all = generate_quiet_moves(generate_captures(end));
    EXPECT_EQ(count_legal(end, all, true), evasions) << "an evasion is missing";
}

// Makes and unmakes every generated move down to depth, checking the
// derived state after each legal make and the whole state after each
// unmake; counts the legal moves seen.
uint64_t round_trip(int depth, int ply) {
    const Position before = Pos;
    MoveListEntry *begin = MoveListEnd[ply - 1];
    if (king_in_check(SideToMove)) check_evasions_are_exact(begin);
    MoveListEntry *end = king_in_check(SideToMove) ? generate_evasions(begin)
                                                   : generate_quiet_moves(generate_captures(begin));
    MoveListEnd[ply] = end;
    uint64_t legal = 0;
    for (MoveListEntry *e = begin; e < end; ++e) {
        do_move(e->Move);
        if (!king_in_check(SideToMove ^ 1)) {
            legal += 1;
            EXPECT_EQ(verify_position(SideToMove), 1) << move_text(e->Move);
            if (depth > 1)
                legal += round_trip(depth - 1, ply + 1);
            else if (king_in_check(SideToMove))
                check_evasions_are_exact(end);
        }
        undo_move();
        if (!(Pos == before)) {
            ADD_FAILURE() << "state differs after unmaking " << move_text(e->Move);
            return legal;
        }
    }
    return legal;
}

} // namespace

TEST(BoardPerft, MakeUnmakeRoundTrip) {
    // The positions with their first three counts given.
    for (const PerftCase &c : cases()) {
        if (c.counts[0] == 0 || c.counts[1] == 0 || c.counts[2] == 0) continue;
        board_setup(c.fen.c_str());
        MoveListEnd[0] = MoveStack;
        uint64_t seen = round_trip(3, 1);
        EXPECT_EQ(seen, c.counts[0] + c.counts[1] + c.counts[2]) << c.fen;
    }
}

TEST(BoardPerft, EdgeDepthsAndMate) {
    board_setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    EXPECT_EQ(perft_in_scratch(0), 1u);
    EXPECT_EQ(perft_in_scratch(-3), 1u);
    // Fool's mate: white has no move.
    board_setup("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -");
    EXPECT_EQ(perft_in_scratch(1), 0u);
    // Stalemate.
    board_setup("7k/5Q2/6K1/8/8/8/8/8 b - -");
    EXPECT_EQ(perft_in_scratch(1), 0u);
    // Promotions count four times, en passant and castling once.
    board_setup("4k3/1P6/8/8/8/8/8/4K3 w - -");
    EXPECT_EQ(perft_in_scratch(1), 9u);
    board_setup("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
    EXPECT_EQ(perft_in_scratch(1), 7u);
    board_setup("4k3/8/8/8/8/8/8/4K2R w K -");
    EXPECT_EQ(perft_in_scratch(1), 15u);
}

TEST(BoardPerft, OutputLinesAndDepthBound) {
    board_setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    testing::internal::CaptureStdout();
    run_perft(2, 0);
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console.rfind("\nPaths searched: 400\nTime spent: ", 0), 0u) << console;
    testing::internal::CaptureStdout();
    run_perft(1, 1);
    std::string xboard = testing::internal::GetCapturedStdout();
    EXPECT_EQ(xboard.rfind("\ntelluser Paths searched: 20;  Time spent: ", 0), 0u) << xboard;
    unlink("root_plys");
    // Beyond the per-ply arrays: refused with a message, position untouched.
    const Position before = Pos;
    testing::internal::CaptureStdout();
    run_perft(MaxPerftDepth + 1, 0);
    std::string refused = testing::internal::GetCapturedStdout();
    EXPECT_NE(refused.find("too deep"), std::string::npos);
    EXPECT_TRUE(Pos == before);
}

TEST(BoardSelfCheck, ReportsAnAlteredKey) {
    board_setup("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
    EXPECT_EQ(verify_position(SideToMove), 1);
    HashGlob ^= 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(verify_position(SideToMove), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR!!! Hash global incorrecto.\nHashGlob: "), std::string::npos) << out;
    EXPECT_NE(out.find("hashGlob: "), std::string::npos);
    EXPECT_EQ(out.find("Material"), std::string::npos);
    EXPECT_NE(out.find("+----+----+----+----+----+----+----+----+"), std::string::npos)
        << "diagram";
    HashGlob ^= 1;
    // Material off: both lines with the recomputed and stored values.
    MaterialN += 5;
    testing::internal::CaptureStdout();
    EXPECT_EQ(verify_position(SideToMove), 0);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR!!! Material negras incorrecto.\nTe\xF3rico: 3910. Pr\xE1"
                       "ctico: 3915.\n"),
              std::string::npos)
        << out;
    MaterialN -= 5;
    // Two white kings: the higher-numbered one is the king square.
    board_setup("4k3/8/8/8/8/8/8/K3K3 w - -");
    EXPECT_EQ(PosReyB, 60);
    EXPECT_EQ(verify_position(SideToMove), 1);
}
