// Game rules: the root move list, the announced game ends reached by typed
// moves, mating material, and playing game moves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "interface/interface.h"
#include "search/search.h"
#include "tests/unit/support.h"

namespace {

const char *const StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// Types moves as a person does at the console: each is parsed and played
// as a game move. Returns everything printed meanwhile.
std::string type_moves(std::initializer_list<const char *> moves) {
    testing::internal::CaptureStdout();
    for (const char *text : moves) {
        char copy[32];
        std::snprintf(copy, sizeof copy, "%s", text);
        MoveWord m = 0;
        EXPECT_EQ(parse_move_text(copy, &m), 1) << text;
        if (m) play_move(m, 0);
    }
    return testing::internal::GetCapturedStdout();
}

// A fresh game from fen, with the engine free to move.
void new_game(const char *fen) {
    set_fen(fen);
    check_game_end(1);
    ForceMode = 0;
    SearchAbort = 0;
}

std::vector<MoveWord> root_list() {
    std::vector<MoveWord> moves;
    for (const MoveListEntry *e = MoveStack; e < MoveListEnd[0]; e++)
        moves.push_back(e->Move);
    return moves;
}

void expect_game_over() {
    EXPECT_EQ(ForceMode, 1);
    EXPECT_EQ(SearchAbort, 2);
}

void expect_game_on() {
    EXPECT_EQ(ForceMode, 0);
    EXPECT_EQ(SearchAbort, 0);
}

TEST(GameEnd, WhiteMated) {
    new_game(StartFen);
    EXPECT_EQ(type_moves({"f2f3", "e7e5", "g2g4"}), "");
    expect_game_on();
    EXPECT_EQ(type_moves({"d8h4"}), "0-1 { Jaque mate }\n");
    expect_game_over();
    EXPECT_EQ(InCheck[0], 1);
    EXPECT_TRUE(root_list().empty());
}

TEST(GameEnd, BlackMated) {
    new_game(StartFen);
    EXPECT_EQ(type_moves({"e4", "e5", "Bc4", "Nc6", "Qh5", "Nf6"}), "");
    EXPECT_EQ(type_moves({"Qxf7#"}), "1-0 { Jaque mate }\n");
    expect_game_over();
}

TEST(GameEnd, Stalemate) {
    new_game("k7/8/8/1Q6/8/8/8/K7 w - -");
    EXPECT_EQ(type_moves({"Qb6"}), "1/2-1/2 { Ahogado }\n");
    expect_game_over();
    EXPECT_EQ(InCheck[0], 0);
    EXPECT_TRUE(root_list().empty());
}

TEST(GameEnd, ThreefoldRepetition) {
    new_game(StartFen);
    // The start position a second time: no announcement yet.
    EXPECT_EQ(type_moves({"Nf3", "Nf6", "Ng1", "Ng8"}), "");
    expect_game_on();
    EXPECT_EQ(type_moves({"Nf3", "Nf6", "Ng1"}), "");
    EXPECT_EQ(type_moves({"Ng8"}), "1/2-1/2 { Triple repetici\xF3n }\n");
    expect_game_over();
}

TEST(GameEnd, RepetitionNeedsTheSameRights) {
    new_game(StartFen);
    // Knights on f3 and f6 at ply 2 with the king-side rights, at ply 6
    // without them: different positions.
    EXPECT_EQ(type_moves({"Nf3", "Nf6", "Rg1", "Rg8", "Rh1", "Rh8", "Ng1", "Ng8"}), "");
    EXPECT_EQ(type_moves({"Nf3", "Nf6", "Ng1", "Ng8", "Nf3"}), "");
    expect_game_on();
    EXPECT_EQ(type_moves({"Nf6"}), "1/2-1/2 { Triple repetici\xF3n }\n");
}

// Only a dead position is claimed after a capture: where a mate can still
// happen (knight against knight, bishop against knight, two knights, bishops
// of both colours) the game goes on.
TEST(GameEnd, InsufficientMaterialOnlyInADeadPosition) {
    const char *const Claim = "1/2-1/2 { Material insuficiente }\n";
    struct {
        const char *fen, *capture, *printed;
    } cases[] = {
        {"k7/8/8/8/8/8/1r6/KN6 w - -", "Kxb2", Claim},     // knight against king
        {"k7/8/8/8/8/8/1r6/KB6 w - -", "Kxb2", Claim},     // bishop against king
        {"k7/8/8/8/8/8/1r6/K7 w - -", "Kxb2", Claim},      // bare kings
        {"kb6/8/8/8/8/8/1r6/K1B5 w - -", "Kxb2", Claim},   // both bishops on dark squares
        {"k7/8/2b5/8/8/8/1r6/KB1B4 w - -", "Kxb2", Claim}, // three on light squares
        {"8/8/8/2N1k2K/8/5n2/8/6R1 b - -", "Nxg1", ""},    // knight against knight
        {"kn6/8/8/8/8/8/1r6/KB6 w - -", "Kxb2", ""},       // bishop against knight
        {"k7/8/8/8/8/8/1r6/KNN5 w - -", "Kxb2", ""},       // two knights
        {"kb6/8/8/8/8/8/1r6/KB6 w - -", "Kxb2", ""},       // bishops of both colours
        {"k7/8/8/8/8/8/Pr6/K7 w - -", "Kxb2", ""},         // a pawn
    };
    for (const auto &c : cases) {
        new_game(c.fen);
        EXPECT_EQ(type_moves({c.capture}), c.printed) << c.fen;
        EXPECT_EQ(ForceMode, *c.printed ? 1 : 0) << c.fen;
    }
}

TEST(GameEnd, LacksMatingMaterial) {
    struct {
        const char *fen;
        int white, black;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - -", 1, 1},    {"4k3/8/8/8/8/8/8/3NK3 w - -", 1, 1},
        {"4k3/8/8/8/8/8/8/3BK3 w - -", 1, 1},   {"4k3/8/8/8/8/8/8/2NNK3 w - -", 1, 1},
        {"4k3/8/8/8/8/8/8/2BBK3 w - -", 0, 1},  {"4k3/8/8/8/8/8/8/2BNK3 w - -", 0, 1},
        {"4k3/8/8/8/8/8/8/1NNNK3 w - -", 0, 1}, {"4k3/8/8/8/8/8/4P3/4K3 w - -", 0, 1},
        {"4k3/8/8/8/8/8/8/3RK3 w - -", 0, 1},   {"4k3/8/8/8/8/8/8/3QK3 w - -", 0, 1},
        {"2nnk3/8/8/8/8/8/8/4K3 w - -", 1, 1},  {"2bnk3/8/8/8/8/8/8/4K3 w - -", 1, 0},
        {"4k3/4p3/8/8/8/8/8/4K3 w - -", 1, 0},  {"3rk3/8/8/8/8/8/8/4K3 w - -", 1, 0},
    };
    for (const auto &c : cases) {
        set_fen(c.fen);
        EXPECT_EQ(lacks_mating_material(White), c.white) << c.fen;
        EXPECT_EQ(lacks_mating_material(Black), c.black) << c.fen;
    }
}

// Plays the first legal quiet piece move that reaches a position not seen
// in this game and gives no check, so that only the fifty-move rule can
// end the game. Returns its printed output.
std::string play_fresh_quiet_move(std::set<uint64_t> &seen) {
    check_game_end(0);
    const std::vector<MoveWord> moves = root_list();
    for (MoveWord m : moves) {
        const int piece = Board[move_from(m)];
        if (move_is_tactical(m) || piece == WPawn || piece == BPawn) continue;
        do_move(m);
        const uint64_t key = HashGlob;
        const int check = king_in_check(SideToMove);
        undo_move();
        if (check || seen.count(key)) continue;
        seen.insert(key);
        testing::internal::CaptureStdout();
        play_move(m, 0);
        return testing::internal::GetCapturedStdout();
    }
    ADD_FAILURE() << "no fresh quiet move";
    return "";
}

TEST(GameEnd, FiftyMovesFromTheSetUp) {
    new_game("r3k3/8/8/8/8/8/8/4K2R w - -");
    std::set<uint64_t> seen{HashGlob};
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(play_fresh_quiet_move(seen), "") << i;
    expect_game_on();
    EXPECT_EQ(play_fresh_quiet_move(seen), "1/2-1/2 { 50 movimientos }\n");
    EXPECT_EQ(Ply, 101);
    expect_game_over();
}

TEST(GameEnd, FiftyMovesCountFromTheLastCapture) {
    new_game("r3k3/8/8/8/8/8/8/n3K2R w - -");
    EXPECT_EQ(type_moves({"Kd1", "Nb3", "Kc2", "Nc5"}), "");
    // A capture at ply 6 restarts the count.
    EXPECT_EQ(type_moves({"Rh5", "Ra5", "Rxc5"}), "");
    ASSERT_EQ(PlyHistory[Ply].FiftyBase, 6);
    std::set<uint64_t> seen{HashGlob};
    while (Ply < 106)
        ASSERT_EQ(play_fresh_quiet_move(seen), "") << Ply;
    EXPECT_EQ(play_fresh_quiet_move(seen), "1/2-1/2 { 50 movimientos }\n");
    EXPECT_EQ(Ply, 107);
}

TEST(GameEnd, MateOnTheLastAllowedPlyIsMate) {
    // A back-rank mate as the 101st ply without a pawn move or capture:
    // the record is given 100 earlier reversible plies.
    new_game("6k1/5ppp/8/8/8/8/8/R5K1 w - -");
    for (int p = 0; p <= 100; p++) {
        PlyHistory[p].Key = 0;
        PlyHistory[p].FiftyBase = 0;
    }
    Ply = 100;
    EXPECT_EQ(type_moves({"Ra8"}), "1-0 { Jaque mate }\n");
    EXPECT_EQ(Ply, 101);
    expect_game_over();
}

TEST(GameEnd, NoAnnouncementWithoutAnnounce) {
    set_fen("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -");
    ForceMode = 0;
    SearchAbort = 0;
    testing::internal::CaptureStdout();
    check_game_end(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    expect_game_on();
    EXPECT_TRUE(root_list().empty());
    EXPECT_EQ(InCheck[0], 1);
    testing::internal::CaptureStdout();
    check_game_end(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0-1 { Jaque mate }\n");
    expect_game_over();
}

TEST(RootList, HoldsOnlyLegalMoves) {
    struct {
        const char *fen;
        std::vector<const char *> moves; // empty: only the count is checked
        size_t count;
    } cases[] = {
        {StartFen, {}, 20},
        {"4k3/8/8/8/8/8/4r3/4K3 w - -", {"e1e2", "e1d1", "e1f1"}, 3},
        // Double check: only the king moves.
        {"4k3/8/8/8/1b6/8/8/r3K1N1 w - -", {"e1e2", "e1f2"}, 2},
        // A pinned knight has no move.
        {"4k3/8/8/8/8/8/8/r2NK3 w - -", {"e1e2", "e1f2", "e1f1", "e1d2"}, 4},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", {}, 48},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", {}, 14},
    };
    for (const auto &c : cases) {
        set_fen(c.fen);
        InBook = 1;
        check_game_end(0);
        EXPECT_EQ(InBook, 0);
        const std::vector<MoveWord> moves = root_list();
        EXPECT_EQ(moves.size(), c.count) << c.fen;
        for (const char *text : c.moves) {
            char copy[8];
            std::snprintf(copy, sizeof copy, "%s", text);
            MoveWord m = 0;
            ASSERT_EQ(parse_move_text(copy, &m), 1) << text;
            EXPECT_NE(std::find(moves.begin(), moves.end(), m), moves.end())
                << c.fen << " " << text;
        }
        for (MoveWord m : moves) {
            do_move(m);
            EXPECT_EQ(king_in_check(SideToMove ^ 1), 0) << c.fen;
            undo_move();
        }
    }
}

TEST(RootList, LeavesTheGameRecordAsItWas) {
    // Taking a move back and rebuilding the list keeps the taken-back
    // entry, so a replay of the game finds it again.
    new_game(StartFen);
    type_moves({"e4", "e5"});
    undo_move();
    const HistoryEntry entry = PlyHistory[Ply];
    const int32_t next_fifty = PlyHistory[Ply + 1].FiftyBase;
    check_game_end(0);
    EXPECT_EQ(PlyHistory[Ply].Move, entry.Move);
    EXPECT_EQ(PlyHistory[Ply].Key, entry.Key);
    EXPECT_EQ(PlyHistory[Ply].PawnKey, entry.PawnKey);
    EXPECT_EQ(PlyHistory[Ply].Flags, entry.Flags);
    EXPECT_EQ(PlyHistory[Ply].EpSquare, entry.EpSquare);
    EXPECT_EQ(PlyHistory[Ply + 1].FiftyBase, next_fifty);
}

TEST(PlayMove, KeepsTheGameBookkeeping) {
    new_game("4k3/8/8/3p4/4P3/8/8/4K3 w - -");
    MoveWord m = 0;
    char text[] = "exd5";
    ASSERT_EQ(parse_move_text(text, &m), 1);
    EXPECT_EQ(play_move(m, BookChoiceMark), 1);
    EXPECT_EQ(Ply, 1);
    EXPECT_EQ(LastMovePly, 1);
    EXPECT_EQ(PlyHistory[0].Move, m);
    EXPECT_EQ(PlyHistory[0].Flags & BookChoiceMark, BookChoiceMark);
    EXPECT_EQ(GameMaterialDiff, 100);
    EXPECT_EQ(SideToMove, Black);
    EXPECT_EQ(root_list().size(), 5u);
}

// Knight moves out and back: any number of plies without a capture.
const char *const KnightShuffle[4] = {"Nf3", "Nf6", "Ng1", "Ng8"};

// Parses the next knight move of the shuffle; 0 when refused.
int parse_shuffle_move(MoveWord *m) {
    char copy[8];
    std::snprintf(copy, sizeof copy, "%s", KnightShuffle[Ply & 3]);
    return parse_move_text(copy, m);
}

TEST(PlayMove, RefusesMovesBeyondTheGameRecord) {
    new_game(StartFen);
    MoveWord m = 0;
    int played = 0;
    testing::internal::CaptureStdout();
    while (Ply < MaxGamePly && parse_shuffle_move(&m) && play_move(m, 0))
        played++;
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(played, MaxGamePly);
    const uint64_t key = HashGlob;
    char text[] = "e4";
    ASSERT_EQ(parse_move_text(text, &m), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(play_move(m, 0), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Game too long: the game record holds 2048 plies; move not played.\n");
    EXPECT_EQ(Ply, MaxGamePly);
    EXPECT_EQ(HashGlob, key);
    EXPECT_EQ(verify_position(SideToMove), 1);

    // Callers that make parsed moves themselves (a UCI move list) are
    // stopped by the parser while a full search still fits above the game.
    int parsed = 0;
    while (parse_shuffle_move(&m)) {
        do_move(m);
        parsed++;
    }
    EXPECT_GT(parsed, 0);
    EXPECT_LE(Ply + MaxPly + 1, HistorySize);
}

} // namespace
