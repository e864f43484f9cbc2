// Colour symmetry of the evaluation over every position two plies deep from
// a handful of positions: with the board mirrored and the colours, side to
// move, rights, castled marks, en-passant square, root side and style
// exchanged, every stage's white-view score changes sign. The evaluation's own
// asymmetries are the only differences allowed, each listed here:
//   1. a black knight reads the knight table at its own square, unmirrored
//      (b6/g6 and b3/g3 differ), so the piece score moves by the table
//      difference, computed exactly below;
//   2. black's king-side shelter adds its h-file terms after the g7
//      fianchetto halving, white's before the g2 halving;
//   3. black's queen-side shelter needs an enemy queen for its bishop term
//      and charges 4, not 5, for a c-file without pawn and rook;
//   4. the king-safety product and the halvings of the capped and the
//      opposite-bishops scores shift right, rounding toward minus infinity,
//      so their negation can come out one lower.
// Positions where 2 or 3 change a shelter score are checked for the stages
// that do not read the shelter; the bare-king mates (whose tables are not
// mirrored) do not occur in this set.
#include <gtest/gtest.h>

#include <vector>

#include "interface/interface.h"
#include "tests/unit/test_eval_support.h"

namespace {

const char *const Roots[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -",
    "8/5pk1/6p1/1P6/8/5K2/P7/8 w - -",
    "2k5/8/8/1pP5/8/8/6K1/8 w - b6",
    "4k3/8/8/3PP3/8/8/5n2/4K3 b - -",
    "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R2QK2R w KQ -",
    "2r2rk1/pp1bqppp/2n1pn2/3p4/3P4/P1NBPN2/1P3PPP/2RQ1RK1 w - -",
};

// Every position up to depth plies from the current one (by set-up, so the
// game record never grows).
void positions_from(int depth, std::vector<EvalPosition> &out) {
    EvalPosition root = capture_position();
    out.push_back(root);
    if (depth == 0) return;
    MoveListEntry list[MaxMovesPerPosition];
    MoveListEntry *end = king_in_check(SideToMove) ? generate_evasions(list)
                                                   : generate_quiet_moves(generate_captures(list));
    std::vector<EvalPosition> children;
    for (MoveListEntry *e = list; e < end; ++e) {
        do_move(e->Move);
        if (!king_in_check(SideToMove ^ 1)) children.push_back(capture_position());
        undo_move();
    }
    for (const EvalPosition &c : children) {
        restore_position(c);
        positions_from(depth - 1, out);
    }
    restore_position(root);
}

struct Stages {
    int result, material, pawn, extra, positional, piece, safety, halved;
    int shelter_b, shelter_n;
    int shelters[6]; // white king, kingside, queenside; black the same
};

Stages evaluate_stages(int root_side, int style_mask) {
    Stages s;
    s.result = eval_now(root_side, style_mask);
    s.material = Eval.MaterialScore;
    s.pawn = Eval.PawnScore;
    s.extra = Eval.ExtraScore;
    s.positional = Eval.PositionalScore;
    s.piece = Eval.PieceScore;
    s.safety = Eval.KingSafetyScore;
    s.halved = Eval.OppositeBishops || Eval.MaterialScore > Eval.WinCap[White] ||
               Eval.MaterialScore < Eval.WinCap[Black];
    s.shelter_b = Eval.ShelterScore[White];
    s.shelter_n = Eval.ShelterScore[Black];
    int (*const scorers[6])() = {white_king_shelter,      white_kingside_shelter,
                                 white_queenside_shelter, black_king_shelter,
                                 black_kingside_shelter,  black_queenside_shelter};
    for (int i = 0; i < 6; i++)
        s.shelters[i] = scorers[i]();
    return s;
}

// Asymmetry 1: how far the piece score of the flipped position moves from
// the exact negation because black knights read the table unmirrored.
int knight_table_offset(const EvalPosition &p) {
    int offset = 0;
    for (int s = 0; s < 64; s++) {
        if (p.board[s] == BKnight) offset += KnightSquare[s ^ 56] - KnightSquare[s];
        if (p.board[s] == WKnight) offset += KnightSquare[s] - KnightSquare[s ^ 56];
    }
    return offset;
}

// Asymmetries 2 and 3 can only show in these patterns (either colour).
bool shelter_asymmetry_possible(const EvalPosition &p) {
    auto at = [&](int s, int code) { return p.board[s] == code; };
    bool fianchetto = (at(46, WPawn) && at(54, WBishop)) || (at(22, BPawn) && at(14, BBishop));
    bool b_file = (!at(49, WPawn) && at(41, WPawn)) || (!at(9, BPawn) && at(17, BPawn));
    bool c_file = true; // an empty c-file of one side's pawns and rooks
    int wc = 0, bc = 0;
    for (int r = 0; r < 8; r++) {
        int c = p.board[r * 8 + 2];
        wc += c == WPawn || c == WRook;
        bc += c == BPawn || c == BRook;
    }
    c_file = wc == 0 || bc == 0;
    return fianchetto || b_file || c_file;
}

class EvalSymmetry : public testing::Test {
  protected:
    // Small tables, so that clearing them before every evaluation is cheap.
    void SetUp() override {
        saved_pawn_ = PawnHashSize;
        saved_cache_ = ECacheSize;
        PawnHashSize = ECacheSize = 1024;
        alloc_pawn_hash();
        alloc_eval_cache();
    }
    void TearDown() override {
        PawnHashSize = saved_pawn_;
        ECacheSize = saved_cache_;
        alloc_pawn_hash();
        alloc_eval_cache();
    }
    uint32_t saved_pawn_ = 0, saved_cache_ = 0;
};

TEST_F(EvalSymmetry, EveryStageChangesSignUnderColourFlip) {
    std::vector<EvalPosition> positions;
    for (const char *fen : Roots) {
        board_setup(fen);
        positions_from(2, positions);
    }
    ASSERT_GT(positions.size(), 300u);
    for (const EvalPosition &p : positions) {
        for (int style : {0, 1, 2, 3}) {
            int root = p.side, flipped_style = ((style & 1) << 1) | ((style & 2) >> 1);
            restore_position(p);
            Stages a = evaluate_stages(root, style);
            restore_position(flip_position(p));
            Stages b = evaluate_stages(1 - root, flipped_style);
            restore_position(p);
            EXPECT_EQ(b.material, -a.material);
            EXPECT_EQ(b.pawn, -a.pawn);
            EXPECT_EQ(b.extra, -a.extra);
            int offset = knight_table_offset(p);
            EXPECT_EQ(b.piece, -a.piece + offset);
            bool shelters_mirror = true;
            for (int i = 0; i < 3; i++)
                shelters_mirror &=
                    a.shelters[i] == b.shelters[i + 3] && a.shelters[i + 3] == b.shelters[i];
            if (!shelters_mirror) {
                EXPECT_TRUE(shelter_asymmetry_possible(p));
                continue;
            }
            EXPECT_EQ(b.shelter_b, a.shelter_n);
            EXPECT_EQ(b.shelter_n, a.shelter_b);
            EXPECT_EQ(b.positional, -a.positional);
            EXPECT_TRUE(b.safety == -a.safety || b.safety == -a.safety - 1);
            EXPECT_EQ(b.halved, a.halved);
            if (offset == 0 && b.safety == -a.safety && !a.halved) {
                EXPECT_EQ(b.result, a.result);
            }
            if (testing::Test::HasFailure()) {
                ADD_FAILURE() << "first failing position, style " << style;
                return;
            }
        }
    }
}

} // namespace
