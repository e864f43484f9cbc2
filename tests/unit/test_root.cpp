// The root search: shortcuts, iteration limits, the thinking lines in both
// forms, the stop on a mate, the resign test, the variation store and the
// MultiPV lines.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "interface/interface.h"
#include "platform/platform.h"
#include "search/search.h"
#include "tests/unit/support.h"

namespace {

// A search of fixed depth without clock or input polls, on a FEN.
class RootSearch : public testing::Test {
  protected:
    // The search takes its settings from globals, so everything these tests depend on is set here
    // and a test changes only what it is about. Depths and the display margin are in 64ths of a
    // ply: the limit is 4 plies, and lines are shown from the first ply on.
    void SetUp() override {
        saved_control_ = CONTROL_IN;
        CONTROL_IN = 1 << 30; // no poll: the test's standard input stays unread
        UciMode = 0;
        CoordMode = 1;
        PostThinking = 1;
        DisplayMargin = 64;
        AnalyzeMode = 0;
        IcsMode = 0;
        time_left = 0;
        ResignMargin = -900;
        MaxSearchDepth = 4 * 64;
        EgtbMaxPieces = 0;
    }
    // Restores 35 plies (2240 / 64) as the depth limit and 5 plies (320 / 64) as the display
    // margin. Fields missing here, such as PostThinking and ResignMargin, are set again by the
    // next SetUp.
    void TearDown() override {
        CONTROL_IN = saved_control_;
        UciMode = 0;
        CoordMode = 0;
        MaxSearchDepth = 2240;
        DisplayMargin = 320;
        time_left = 0;
    }
    // Sets the position up with fresh tables and its root list.
    void position(const char *fen) {
        // The order matters: check_game_end lists the moves of the board that set_fen made, and
        // the search works on that list. Clearing the tables keeps results of an earlier search
        // from shortening or steering this one.
        set_fen(fen);
        clear_search_tables(ClearEmptyAndMarkOld);
        check_game_end(0);
    }
    // Runs search_root and returns what it printed.
    std::string think(int ponder, MoveWord *best, int *bookflag = nullptr) {
        // Needs the root list that position() built. No time limit is passed, so a search ends by
        // its depth, a mate or one of the root shortcuts.
        testing::internal::CaptureStdout();
        search_root(best, ponder, NoTimeLimit, bookflag);
        return testing::internal::GetCapturedStdout();
    }
    int32_t saved_control_ = 0;
};

std::vector<std::string> lines_of(const std::string &text) {
    // An empty text gives no lines, and the newline itself is dropped, so expected lines are
    // written without it.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string coordinates(MoveWord m) {
    // Holds four characters and the terminator; the promotion piece is not written.
    char text[8];
    write_square_name(write_square_name(text, move_from(m)), move_to(m));
    return text;
}

// The rook mates on a8 because the king's own pawns block f7, g7 and h7.
const char *MateInOne = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
// The rook on g1 gives check and is unprotected, while the rook on a2 covers g2 and h2, so taking
// on g1 is the only legal move.
const char *SingleReply = "k7/8/8/8/8/8/r7/6rK w - - 0 1";
const char *Lost = "6k1/2r5/3q4/8/8/8/8/7K w - - 0 1";

TEST_F(RootSearch, SingleLegalMoveComesBackAtOnceInThinkMode) {
    position(SingleReply);
    ASSERT_EQ(MoveListEnd[0] - MoveStack, 1);
    MoveWord best = 0;
    // Empty output and a recorded depth of 0 show that the move was returned without a search.
    EXPECT_EQ(think(0, &best), "");
    EXPECT_EQ(coordinates(best), "h1g1");
    EXPECT_EQ(PlyHistory[Ply].Depth, 0);
}

TEST_F(RootSearch, SingleLegalMoveIsSearchedWhenPondering) {
    position(SingleReply);
    MoveWord best = 0;
    // The ponder argument turns the shortcut off: the same single move now comes with thinking
    // lines and a depth above 0.
    std::string out = think(1, &best);
    EXPECT_EQ(coordinates(best), "h1g1");
    EXPECT_GT(PlyHistory[Ply].Depth, 0);
    EXPECT_FALSE(out.empty());
}

TEST_F(RootSearch, EmptyRootListReturnsAtOnce) {
    position("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"); // stalemate
    ASSERT_EQ(MoveListEnd[0], MoveStack);
    // Starts at a value other than 0, so the check below proves that the search cleared it.
    MoveWord best = 1;
    EXPECT_EQ(think(1, &best), "");
    EXPECT_EQ(best, 0u);
}

TEST_F(RootSearch, MateInOneStopsAfterTheIterationThatFindsIt) {
    position(MateInOne);
    // The limit is far above what the mate needs, so ending by 4 plies can only come from the stop
    // on a mate.
    MaxSearchDepth = 20 * 64;
    MoveWord best = 0;
    std::string out = think(0, &best);
    EXPECT_EQ(coordinates(best), "a1a8");
    // Mate scores count down from 10000 by one for each ply, so mate with the next move is 9999.
    EXPECT_EQ(PlyHistory[Ply].Score, 9999);
    EXPECT_LE(IterationDepth / 64, 4) << "stopped on the mate, not at the depth limit";
    EXPECT_NE(out.find("a1a8"), std::string::npos);
}

TEST_F(RootSearch, XboardThinkingLines) {
    position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    MoveWord best = 0;
    std::string out = think(1, &best);
    // depth, score, centiseconds, nodes, two blanks, the variation; "!! "
    // after the first move of a fail high, "?? " after a fail low.
    const std::regex line(
        R"( ?\d{1,2} +-?\d+ +\d+ +\d+  ([a-h][1-8][a-h][1-8][nbrq]? )(!! |\?\? )?([a-h][1-8][a-h][1-8][nbrq]? )*)");
    std::vector<std::string> lines = lines_of(out);
    ASSERT_FALSE(lines.empty());
    // Each line must match as a whole, so stray text before or after the variation fails as well.
    for (const std::string &l : lines)
        EXPECT_TRUE(std::regex_match(l, line)) << "[" << l << "]";
    // The depths 1..4 appear; the first column holds the depth in plies.
    EXPECT_EQ(lines.back().substr(0, 3), " 4 ");
    EXPECT_TRUE(root_list_has_move(best));
}

TEST_F(RootSearch, UciThinkingLinesAndMateScores) {
    UciMode = 1;
    position(MateInOne);
    MoveWord best = 0;
    std::string out = think(0, &best);
    // For an exact score the bound word is empty but its blank stays, which is why the check below
    // looks for "mate 1" followed by two blanks.
    const std::regex line(
        R"(info score (cp -?\d+|mate -?\d+) (lowerbound|upperbound|) depth \d+ nodes \d+ time \d+ (nps \d+ hashfull \d+ )?tbhits \d+ pv ([a-h][1-8][a-h][1-8][nbrq]? )+)");
    std::vector<std::string> lines = lines_of(out);
    ASSERT_FALSE(lines.empty());
    for (const std::string &l : lines)
        EXPECT_TRUE(std::regex_match(l, line)) << "[" << l << "]";
    EXPECT_NE(out.find("info score mate 1  depth "), std::string::npos) << out;
}

TEST_F(RootSearch, UciScoreOfBeingMated) {
    testing::internal::CaptureStdout();
    // Plies are turned into moves: -9998 is mated after two plies, so "mate -1"; 9997 mates in
    // three plies, so "mate 2"; -35 is far from mate and stays in centipawns.
    print_uci_score(-9998);
    print_uci_score(9999);
    print_uci_score(9997);
    print_uci_score(-35);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "mate -1 mate 1 mate 2 cp -35 ");
}

TEST_F(RootSearch, NoLinesBelowTheDisplayMarginOrWithoutPost) {
    position(MateInOne);
    MoveWord best = 0;
    // A margin of 5 plies hides a search limited to 4. The second half brings the margin down to
    // one ply, so that only PostThinking can suppress the lines.
    DisplayMargin = 320;
    MaxSearchDepth = 4 * 64;
    EXPECT_EQ(think(1, &best), "");
    PostThinking = 0;
    DisplayMargin = 64;
    EXPECT_EQ(think(1, &best), "");
}

TEST_F(RootSearch, ResignsOnAClockInALostPosition) {
    position(Lost);
    time_left = 10000;
    MoveWord best = 0;
    think(0, &best);
    // The value 3 tells the caller to resign. It requires the upper edge of the root window to lie
    // below the margin, so the true score is known to be worse than -900.
    EXPECT_EQ(SearchAbort, 3);
    EXPECT_LT(RootBeta, ResignMargin);
    EXPECT_TRUE(root_list_has_move(best));
    // Without a clock the engine never resigns.
    time_left = 0;
    // Setting the position up again clears the tables and rebuilds the root list, so the search
    // with the clock off owes nothing to the one before.
    position(Lost);
    think(0, &best);
    EXPECT_EQ(SearchAbort, 0);
    // Also when input interrupted the search (in a position lost but far
    // from mate, so that the window stays below the margin).
    time_left = 10000;
    position("k7/qr6/8/8/8/8/4P3/4K3 w - - 0 1");
    // The deeper limit keeps the search running until a poll comes, and the lower CONTROL_IN lets
    // polls happen again. The prepared "force" line is then found in the buffer.
    MaxSearchDepth = 20 * 64;
    CONTROL_IN = 20000;
    reset_input();
    strcpy(InputBuffer, "force\n");
    InputLength = 6;
    think(0, &best);
    EXPECT_EQ(InputInterrupted, 1);
    EXPECT_EQ(SearchAbort, 3) << RootAlpha << " " << RootBeta << " " << Nodes << " "
                              << IterationDepth;
    // The leftover line has to go and polling has to be off again, or the next search could be
    // interrupted too.
    reset_input();
    CONTROL_IN = 1 << 30;
    MaxSearchDepth = 4 * 64;
    // Nor with the margin out of reach.
    time_left = 10000;
    // Mated scores lie near -10000, so no score can fall below this margin.
    ResignMargin = -32767;
    position(Lost);
    think(0, &best);
    EXPECT_EQ(SearchAbort, 0);
}

TEST_F(RootSearch, AtLeastOneIterationRunsWhateverTheDepthLimit) {
    position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    MaxSearchDepth = 64; // below the first iteration's two plies
    MoveWord best = 0;
    think(1, &best);
    // The best move must come from the root list even though the limit allows less than the first
    // iteration, so the caller always has a move to play.
    EXPECT_TRUE(root_list_has_move(best));
    EXPECT_GT(Nodes, 0u);
}

TEST_F(RootSearch, EveryPositionOfTheVariationHasATableEntry) {
    position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    MoveWord best = 0;
    think(1, &best);
    // At least two moves are needed, or the walk below would probe nothing but the root.
    ASSERT_GT(PvLength[0], 1);
    int made = 0;
    for (int i = 0; i < PvLength[0]; i++) {
        MoveWord move;
        int score, depth, bound, threat;
        // An expectation and not an assertion, so a missing entry does not leave the test before
        // the moves are taken back.
        EXPECT_EQ(tt_probe(&move, &score, &depth, &bound, &threat), 1) << "ply " << i;
        do_move(Pv[0][i].Move);
        made++;
    }
    // Takes back as many moves as were made, which returns the board to the root for the next
    // test.
    while (made-- > 0)
        undo_move();
}

TEST_F(RootSearch, AnExactRootEntrySeedsDepthAndFirstMove) {
    position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    // 4 plies and 20/64: the search starts at 4 plies (searching a poor
    // seeded move first, which then fails low).
    MoveWord seeded = MoveStack[0].Move;
    // Has to follow position(), which clears the tables. The stored depth is 276, and 276 / 64
    // gives 4 whole plies; the limit of 5 plies leaves room to start there.
    tt_store_unadjusted(seeded, 10, 4 * 64 + 20, BoundExact, 0);
    MaxSearchDepth = 5 * 64;
    MoveWord best = 0;
    std::vector<std::string> lines = lines_of(think(1, &best));
    ASSERT_FALSE(lines.empty());
    // Without the seed the first line would show a smaller depth.
    EXPECT_EQ(lines.front().substr(0, 3), " 4 ");
}

TEST_F(RootSearch, MultiPvReportsOrderedLines) {
    UciMode = 1;
    position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    MaxSearchDepth = 3 * 64;
    MoveWord best = 0;
    testing::internal::CaptureStdout();
    search_root_multipv(&best, 1, NoTimeLimit, 3);
    std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> lines = lines_of(out);
    // The first report: line 1 filled, lines 2 and 3 only their heads.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 16), "info multipv 1 s");
    // The trailing blank is part of the head: no score, depth or variation follows it yet.
    EXPECT_EQ(lines[1], "info multipv 2 ");
    EXPECT_EQ(lines[2], "info multipv 3 ");
    // The last report: three lines at the last depth, scores not increasing.
    const std::regex filled(
        R"(info multipv (\d) score cp (-?\d+) depth (\d+) nodes \d+ time \d+ nps \d+ pv ([a-h][1-8][a-h][1-8] )+)");
    // Above any score, so the first of the three lines always passes the order check.
    int last_score = 1 << 30;
    // Cannot wrap below zero, because at least three lines were asserted above.
    for (size_t i = lines.size() - 3; i < lines.size(); i++) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, filled)) << "[" << lines[i] << "]";
        EXPECT_EQ(m[3].str(), "3");
        int score = std::stoi(m[2].str());
        EXPECT_LE(score, last_score);
        last_score = score;
    }
    EXPECT_TRUE(root_list_has_move(best));
    // The first stored variation must begin with the move handed back, so the reported line and
    // the played move agree.
    EXPECT_EQ(Pv[0][0].Move, best);
}

TEST_F(RootSearch, MultiPvSingleMoveComesBackAtOnce) {
    UciMode = 1;
    position(SingleReply);
    MoveWord best = 0;
    testing::internal::CaptureStdout();
    // Asking for three lines does not turn the single-move shortcut off.
    search_root_multipv(&best, 0, NoTimeLimit, 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(coordinates(best), "h1g1");
}

TEST_F(RootSearch, StatisticsGoToTheLogInTheirOrder) {
    std::string out, text;
    {
        // Lives in its own block so that the capture ends before the checks, and the text is
        // copied out while it still exists.
        LogCapture log;
        position(MateInOne);
        MoveWord best = 0;
        out = think(1, &best);
        text = log.text();
    }
    const char *order[] = {"\nTime spent: ",      "Depth reached: ",
                           "Nodes per second: ",  "Interior nodes: ",
                           "Quiescent nodes: ",   "First_success: ",
                           "BranchingFactor: ",   "Null-moves: ",
                           "Hash hits: ",         "EGTB hits: 0/0  (0.000 %).\n",
                           "Pawn Hash hits: ",    "Futility cut-offs: ",
                           "IID: 0.\n",           "Evals:  ",
                           "Extensions:   CHK  ", "MaxPosB:   "};
    size_t at = 0;
    for (const char *piece : order) {
        // Each label is searched for from the place of the previous one, so a label that is
        // present but out of order fails too.
        size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << "\n" << text;
        at = found;
    }
    EXPECT_EQ(out.find("Time spent"), std::string::npos) << "log only";
}

TEST_F(RootSearch, IcsModeKibitzesOneSummaryLine) {
    IcsMode = 1;
    CoordMode = 0; // coordinates would reach the screen but not the kibitz
    position(MateInOne);
    MoveWord best = 0;
    std::string out = think(0, &best);
    // Switched off before the check, since TearDown leaves IcsMode alone.
    IcsMode = 0;
    const std::regex kibitz(
        R"((^|\n)tellics kibitz depth: \d+  time: \d+s  NPS: \d+  score: 9999  PV: Ta1-a8 \n)");
    // Searches within the output, because ordinary thinking lines may surround the kibitz.
    EXPECT_TRUE(std::regex_search(out, kibitz)) << out;
}

// A root list of book moves with the given weights (moves e2e4, d2d4, c2c4).
void book_list(const int32_t *weights, int n) {
    set_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    // Squares count from a8 along the rows: e2 is 6 * 8 + 4 = 52 and e4 is 4 * 8 + 4 = 36.
    const MoveWord moves[3] = {make_move_word(52, 36, 0, 0, MoveDoublePush),
                               make_move_word(51, 35, 0, 0, MoveDoublePush),
                               make_move_word(50, 34, 0, 0, MoveDoublePush)};
    for (int i = 0; i < n; i++)
        MoveStack[i] = {moves[i], weights[i]};
    // Cuts the generated list down to the n entries written here. At most three are possible, the
    // size of the move table.
    MoveListEnd[0] = MoveStack + n;
}

TEST_F(RootSearch, BookPickListsSharesAndDrawsByWeight) {
    const int32_t weights[3] = {30, 50, 20};
    BookWidth = 255;
    seed_random15(7);
    int chosen[3] = {};
    for (int round = 0; round < 3000; round++) {
        // Rebuilt for each round, so that every pick starts from the same order and weights
        // whatever the last one did to the list.
        book_list(weights, 3);
        testing::internal::CaptureStdout();
        MoveWord m = pick_book_move(0);
        std::string out = testing::internal::GetCapturedStdout();
        if (round == 0) {
            // The weights add up to 100, so the shares equal them, and the list runs from the
            // heaviest move down.
            EXPECT_EQ(out, "0 0 0 0 d2d4 (50.00 %) e2e4 (30.00 %) c2c4 (20.00 %) \n");
        }
        // The origin squares 50, 51 and 52 become 0, 1 and 2, so the counters run c2c4, d2d4,
        // e2e4, the reverse of the weights array.
        chosen[move_from(m) - 50]++;
    }
    // c2c4 20%, d2d4 50%, e2e4 30%.
    EXPECT_NEAR(chosen[0], 600, 120);
    // Half of 3000 draws is 1500 with a standard deviation of about 27, so the allowance of 150 is
    // more than five deviations; the other two are similarly wide.
    EXPECT_NEAR(chosen[1], 1500, 150);
    EXPECT_NEAR(chosen[2], 900, 130);
    // A width of one always takes the heaviest move, listed alone.
    BookWidth = 1;
    book_list(weights, 3);
    testing::internal::CaptureStdout();
    MoveWord m = pick_book_move(0);
    // The share is taken among the moves kept, so the one left shows 100 percent and not 50.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0 0 0 0 d2d4 (100.00 %) \n");
    EXPECT_EQ(move_from(m), 51);
    BookWidth = 255;
}

TEST(RootSort, AscendingByValueHighestLast) {
    MoveListEntry list[7];
    // Includes a repeated maximum and negative values, so ties and signs are both covered.
    const int32_t values[7] = {5, -3, 12, 0, 12, 7, -40};
    for (int i = 0; i < 7; i++)
        list[i] = {static_cast<MoveWord>(i + 1), values[i]};
    // The end pointer is one past the last entry.
    root_sort(list, list + 7);
    for (int i = 1; i < 7; i++)
        EXPECT_LE(list[i - 1].Value, list[i].Value);
    EXPECT_EQ(list[6].Value, 12);
}

} // namespace
