// The node search on positions with known answers: mates with their exact
// scores (checked against a brute-force mate finder), stalemate, draws in
// the tree, futility returning alpha, table hits; and the fixed-depth node
// counts of a few positions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "eval/eval.h"
#include "interface/interface.h"
#include "search/search.h"
#include "tests/unit/test_board_setup.h"

namespace {

// The legal moves of the side to move, written from out; returns the end.
MoveListEntry *legal_moves(MoveListEntry *out) {
    int side = SideToMove;
    MoveListEntry *end =
        king_in_check(side) ? generate_evasions(out) : generate_quiet_moves(generate_captures(out));
    MoveListEntry *keep = out;
    for (MoveListEntry *e = out; e < end; e++) {
        do_move(e->Move);
        int legal = !king_in_check(side);
        undo_move();
        if (legal) *keep++ = *e;
    }
    return keep;
}

// Brute force: can the side to move force mate within n moves? Uses the
// move stack from `at`, apart from the search.
bool mates_within(int n, MoveListEntry *at) {
    MoveListEntry *end = legal_moves(at);
    for (MoveListEntry *e = at; e < end; e++) {
        do_move(e->Move);
        MoveListEntry *reply_end = legal_moves(end);
        bool forced = false;
        if (reply_end == end) {
            forced = king_in_check(SideToMove) != 0;
        } else if (n > 1) {
            forced = true;
            for (MoveListEntry *r = end; r < reply_end && forced; r++) {
                do_move(r->Move);
                forced = mates_within(n - 1, reply_end);
                undo_move();
            }
        }
        undo_move();
        if (forced) return true;
    }
    return false;
}

// Prepares a search of the position as the root search would: the
// evaluation's root side, style and pawn table too, so that nothing an
// earlier search left behind changes what this one counts.
void prepare_search(int depth) {
    RootSide = SideToMove;
    StyleMask = 2 >> RootSide; // the default solid style, whatever an earlier test set
    select_pawn_table();
    clear_search_tables(ClearEmptyAndMarkOld);
    SearchAbort = 0;
    NextPoll = ~uint64_t{0};
    IterationPly = depth / OnePly;
    IterationDepth = depth;
    std::memset(SearchStackBase, 0, sizeof SearchStackBase);
}

// A plain full-window root: every legal move searched with search_node at
// ply 1, as the root search calls it. Returns the best score.
int root_search(int depth, MoveWord *best = nullptr) {
    prepare_search(depth);
    MoveListEnd[0] = legal_moves(MoveStack);
    SearchStack[0].InCheck = king_in_check(SideToMove);
    int alpha = -Infinity;
    for (MoveListEntry *e = MoveStack; e < MoveListEnd[0]; e++) {
        MoveWord m = e->Move;
        do_move(m);
        SearchStack[1].InCheck = king_in_check(SideToMove);
        int child = SearchStack[1].InCheck ? depth : depth - OnePly;
        PvLength[1] = 1;
        int score = -search_node(-Infinity, -alpha, child, 1, 1, 10);
        undo_move();
        if (score > alpha) {
            alpha = score;
            if (best) *best = m;
        }
    }
    return alpha;
}

// search_node on the position itself, standing at ply 1 below an empty root.
int node_search(int alpha, int beta, int depth, int null_ok = 1) {
    prepare_search(depth);
    MoveListEnd[0] = MoveStack;
    SearchStack[1].InCheck = king_in_check(SideToMove);
    return search_node(alpha, beta, depth, 1, null_ok, 10);
}

struct MateCase {
    const char *fen;
    int moves; // mate in this many moves
};

const MateCase MateCases[] = {
    {"6k1/5ppp/8/8/8/8/8/R5K1 w - -", 1}, {"r5k1/8/8/8/8/8/5PPP/6K1 b - -", 1},
    {"k7/8/2K5/8/8/8/8/7R w - -", 2},     {"7k/8/5K2/8/8/8/8/Q7 w - -", 2},
    {"k7/8/8/3K4/8/8/8/7R w - -", 3},     {"6k1/5p1p/6p1/8/8/8/1Q3PPP/1R4K1 w - -", 3},
};

} // namespace

TEST(Search, MatesFoundWithExactScores) {
    for (const MateCase &c : MateCases) {
        board_setup(c.fen);

        // The oracle: mate in n, not in n - 1.
        ASSERT_TRUE(mates_within(c.moves, MoveStack + 4096)) << c.fen;
        if (c.moves > 1) {
            ASSERT_FALSE(mates_within(c.moves - 1, MoveStack + 4096)) << c.fen;
        }
        int plies = 2 * c.moves - 1;
        int score = root_search((plies + 2) * OnePly);
        EXPECT_EQ(score, MateScore - plies) << c.fen;
        EXPECT_EQ(verify_position(SideToMove), 1);
    }
}

TEST(Search, MatedStalemateAndNoMaterialAreScoredInTheNode) {
    // Mated at ply 1: ply - 10000.
    board_setup("R5k1/5ppp/8/8/8/8/8/6K1 b - -");
    EXPECT_EQ(node_search(-Infinity, Infinity, 2 * OnePly), 1 - MateScore);
    // Stalemate: 0.
    board_setup("k7/8/1Q6/8/8/8/8/7K b - -");
    EXPECT_EQ(node_search(-Infinity, Infinity, 2 * OnePly), 0);
    // Every move leaves no mating material: 0, and no child is searched.
    const char *draws[] = {
        "4k3/8/8/8/8/8/8/1NN1Kb2 w - -", // two knights against a bishop
        "4k3/8/8/3n4/8/8/8/1N2K3 w - -", // a knight each
        "4k3/8/8/8/8/8/8/2B1K3 w - -",   // a lone bishop
    };
    for (const char *fen : draws) {
        board_setup(fen);
        Nodes = 0;
        EXPECT_EQ(node_search(-Infinity, Infinity, 3 * OnePly, 0), 0) << fen;
        EXPECT_EQ(Nodes, 1u) << fen;
    }
    // Bishop and knight can mate: the moves are searched.
    board_setup("4k3/8/8/8/8/8/8/1NB1K3 w - -");
    Nodes = 0;
    node_search(-Infinity, Infinity, 2 * OnePly, 0);
    EXPECT_GT(Nodes, 1u);
}

TEST(Search, RepetitionInTheTreeScoresZeroUnsearched) {
    const char *start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
    const MoveWord moves[3] = {make_move_word(62, 45), make_move_word(6, 21),
                               make_move_word(45, 62)};
    // Reached by Nf3 Nf6 Ng1: ...Ng8 repeats the start position once, which
    // in the tree is enough for a draw without a search.
    board_setup(start);
    for (MoveWord m : moves)
        do_move(m);
    Nodes = 0;
    node_search(-Infinity, Infinity, OnePly, 0);
    uint32_t nodes_with_history = Nodes;
    // The same position set up fresh has nothing to repeat: ...Ng8 is
    // searched, one quiescence node more.
    board_setup("rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -");
    Nodes = 0;
    node_search(-Infinity, Infinity, OnePly, 0);
    EXPECT_EQ(Nodes, nodes_with_history + 1);
    board_setup(start);
}

TEST(Search, AllMovesPrunedReturnAlpha) {
    // White is 830 down with no capture and no check: at depth 1 every move
    // is futile against alpha -400 under a null window.
    board_setup("3qk2r/8/8/8/8/8/8/4K1NN w - -");
    int legal = static_cast<int>(legal_moves(MoveStack) - MoveStack);
    FutilityCutoffs = 0;
    EXPECT_EQ(node_search(-400, -399, OnePly, 0), -400);
    EXPECT_EQ(FutilityCutoffs, static_cast<uint32_t>(legal));
    // With an open window the first move is searched, the rest (under the
    // null window that follows it) pruned.
    FutilityCutoffs = 0;
    node_search(-400, Infinity, OnePly, 0);
    EXPECT_EQ(FutilityCutoffs, static_cast<uint32_t>(legal - 1));
}

TEST(Search, MateDistanceAndTableHits) {
    board_setup("6k1/5ppp/8/8/8/8/8/R5K1 w - -");
    // alpha = 10000 - ply: nothing can exceed it, nothing is probed.
    prepare_search(2 * OnePly);
    MoveListEnd[0] = MoveStack;
    Nodes = 0;
    HashHits = 0;
    EXPECT_EQ(search_node(MateScore - 1, MateScore, 2 * OnePly, 1, 1, 10), MateScore - 1);
    EXPECT_EQ(Nodes, 1u);
    EXPECT_EQ(HashHits, 0u);
    // An exact entry answers outside the window too, with a variation only inside it.
    prepare_search(2 * OnePly);
    const MoveWord ra8 = make_move_word(sq("a1"), sq("a8"));
    tt_store(ra8, 123, 4 * OnePly, BoundExact, 0, 1);
    MoveListEnd[0] = MoveStack;
    EXPECT_EQ(search_node(200, 300, 2 * OnePly, 1, 1, 10), 123);
    EXPECT_EQ(PvLength[1], 1);
    EXPECT_EQ(search_node(100, 300, 2 * OnePly, 1, 1, 10), 123);
    EXPECT_EQ(PvLength[1], 2);
    EXPECT_EQ(Pv[1][1].Move, ra8);
    EXPECT_EQ(Pv[1][1].Piece, WRook);
    // A mate lower bound is used whatever its depth; an upper bound is not.
    prepare_search(2 * OnePly);
    tt_store(ra8, MateScore - 3, OnePly, BoundLower, 0, 1);
    EXPECT_EQ(search_node(0, 100, 8 * OnePly, 1, 1, 10), MateScore - 3);
    prepare_search(2 * OnePly);
    tt_store(ra8, -(MateScore - 3), OnePly, BoundUpper, 0, 1);
    EXPECT_EQ(search_node(0, 100, 3 * OnePly, 1, 1, 10), MateScore - 2); // Ra8 mates
    // A null-move fail high is used only where a null move may be tried.
    prepare_search(2 * OnePly);
    tt_store(0, 500, 8 * OnePly, BoundNullFailHigh, 0, 1);
    EXPECT_EQ(search_node(0, 100, 2 * OnePly, 1, 1, 10), 500);
    Nodes = 0;
    search_node(0, 100, 2 * OnePly, 1, 0, 10);
    EXPECT_GT(Nodes, 1u);
}

TEST(Search, CheckWithoutReplyIsMateUnsearched) {
    // Ra8 comes first as the hash move; it leaves no evasion: mate at once,
    // stored as exact, no child searched and no other move tried.
    board_setup("6k1/5ppp/8/8/8/8/8/R5K1 w - -");
    prepare_search(2 * OnePly);
    const MoveWord ra8 = make_move_word(sq("a1"), sq("a8"));
    tt_store(ra8, 0, 1, BoundUpper, 0, 1);
    MoveListEnd[0] = MoveStack;
    SearchStack[1].InCheck = 0;
    Nodes = 0;
    EXPECT_EQ(search_node(-Infinity, Infinity, 2 * OnePly, 1, 1, 10), MateScore - 2);
    EXPECT_EQ(Nodes, 1u);
    EXPECT_EQ(PvLength[1], 2);
    EXPECT_EQ(Pv[1][1].Move, ra8);
    MoveWord move;
    int score, depth, bound, threat;
    ASSERT_EQ(tt_probe(&move, &score, &depth, &bound, &threat), 1);
    EXPECT_EQ(move, ra8);
    EXPECT_EQ(score, MateScore - 1); // node-relative: 9998 + ply 1
    EXPECT_EQ(bound, BoundExact);
}

TEST(Search, NullMoveStaticFormAndSearch) {
    // Near the leaves with more than three pieces: a static score above beta
    // that no capture of the opponent brings down decides without a search.
    board_setup("4k3/8/8/8/8/8/8/QRBNK3 w - -");
    Nodes = 0;
    EXPECT_EQ(node_search(0, 1, OnePly), 1);
    EXPECT_EQ(Nodes, 1u);
    MoveWord move;
    int score, depth, bound, threat;
    ASSERT_EQ(tt_probe(&move, &score, &depth, &bound, &threat), 1);
    EXPECT_EQ(score, 1);
    EXPECT_EQ(depth, OnePly);
    EXPECT_EQ(bound, BoundNullFailHigh);
    // The rook can take the queen: the static test fails and moves are searched.
    board_setup("4k2r/8/8/8/7Q/8/8/1RBNK3 w - -");
    Nodes = 0;
    node_search(1000, 1001, OnePly);
    EXPECT_GT(Nodes, 1u);
    // Deeper, the null move is searched and its fail high stored with bound 0.
    board_setup("4k3/8/8/8/8/8/8/QRBNK3 w - -");
    NullTries = NullCutoffs = 0;
    int r = node_search(0, 1, 4 * OnePly);
    EXPECT_GE(r, 1);
    EXPECT_EQ(NullTries, 1u);
    EXPECT_EQ(NullCutoffs, 1u);
    ASSERT_EQ(tt_probe(&move, &score, &depth, &bound, &threat), 1);
    EXPECT_EQ(score, r);
    EXPECT_EQ(depth, 4 * OnePly);
    EXPECT_EQ(bound, BoundNullFailHigh);
    // Never in check (and no static test there either).
    board_setup("4k3/8/8/8/8/8/8/QRBNK2r w - -");
    NullTries = 0;
    Nodes = 0;
    node_search(0, 1, OnePly);
    EXPECT_EQ(NullTries, 0u);
    EXPECT_GT(Nodes, 1u);
}

TEST(Search, StandPatAtThePlyLimitAndWithoutStackRoom) {
    // A position with captures and checks, so that any search would generate.
    board_setup("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
    prepare_search(4 * OnePly);
    const int stand_pat = evaluate(-Infinity, Infinity);
    for (int ply = 0; ply < MaxPly; ply++)
        MoveListEnd[ply] = MoveStack;
    Nodes = 0;
    EXPECT_EQ(search_node(-Infinity, Infinity, 4 * OnePly, SearchPlyLimit, 1, 10), stand_pat);
    EXPECT_EQ(quiesce(-Infinity, Infinity, 0, SearchPlyLimit), stand_pat);
    EXPECT_EQ(Nodes, 2u);
    EXPECT_EQ(MoveListEnd[SearchPlyLimit], MoveStack); // nothing generated
    // One ply below the limit the node searches, its children standing pat.
    Nodes = 0;
    SearchStack[SearchPlyLimit - 1].InCheck = 0;
    SearchStack[SearchPlyLimit - 2].Extensions = 0;
    search_node(-Infinity, Infinity, 4 * OnePly, SearchPlyLimit - 1, 0, 10);
    EXPECT_GT(Nodes, 1u);
    EXPECT_EQ(verify_position(SideToMove), 1);
    // Without room for two full lists above the parent's list: stand pat.
    prepare_search(4 * OnePly);
    MoveListEnd[0] = MoveStack + MoveStackSize - 2 * MaxMovesPerPosition + 1;
    Nodes = 0;
    EXPECT_EQ(search_node(-Infinity, Infinity, 4 * OnePly, 1, 1, 10), stand_pat);
    MoveListEnd[0] = MoveStack + MoveStackSize - MaxMovesPerPosition + 1;
    EXPECT_EQ(quiesce(-Infinity, Infinity, 0, 1), stand_pat);
    EXPECT_EQ(Nodes, 2u);
    MoveListEnd[0] = MoveStack;
}

TEST(Search, NodeCountsAtFixedDepth) {
    struct Case {
        const char *fen;
        int plies;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 5},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 4},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 6},
        {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ -", 4},
        {"8/8/4k3/8/2p5/8/1P2K3/8 w - -", 8},
    };
    uint32_t saved = HashSize;
    HashSize = 0x10000;
    ASSERT_EQ(alloc_trans_table(), 1);
    uint64_t total = 0;
    for (const Case &c : cases) {
        board_setup(c.fen);
        Nodes = 0;
        MoveWord best = 0;
        int score = root_search(c.plies * OnePly, &best);
        uint32_t nodes = Nodes;
        // Deterministic: the same search from cleared tables counts the same.
        board_setup(c.fen);
        Nodes = 0;
        MoveWord again = 0;
        EXPECT_EQ(root_search(c.plies * OnePly, &again), score);
        EXPECT_EQ(Nodes, nodes) << c.fen;
        EXPECT_EQ(again, best);
        std::printf("[ nodes    ] %-72s depth %d: %10u nodes, score %d\n", c.fen, c.plies, nodes,
                    score);
        total += nodes;
    }
    std::printf("[ nodes    ] signature %llu\n", static_cast<unsigned long long>(total));
    HashSize = saved;
    ASSERT_EQ(alloc_trans_table(), 1);
}
