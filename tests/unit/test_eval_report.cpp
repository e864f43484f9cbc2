// The evaluation report: known scores of the start position and of a
// bishop-and-knight mate, and the exact text of both report forms.
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "eval/eval.h"
#include "interface/interface.h"
#include "tests/unit/test_board_setup.h"

namespace {

// The report's output for the position of fen.
std::string report_for(const char *fen, int telluser) {
    board_setup(fen);
    testing::internal::CaptureStdout();
    print_evaluation(telluser);
    return testing::internal::GetCapturedStdout();
}

struct ReportCase {
    const char *fen;
    int telluser;
    const char *text;
};

TEST(EvalReport, KnownPositionsPrintExactText) {
    const ReportCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0,
         "\nstm: White\nscore (comp white):   0.03\nscore (comp black):   0.03\n\n"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 1,
         "\ntelluser stm: White;  score (comp white):   0.03;  score (comp black):   0.03\n\n"},
        // Bishop and knight against the bare king in the bishop's corner.
        {"k7/2K5/8/8/8/8/8/5BN1 b - -", 0,
         "\nstm: Black\nscore (comp white):  -9.82\nscore (comp black):  -9.82\n\n"},
    };
    for (const ReportCase &c : cases)
        EXPECT_EQ(report_for(c.fen, c.telluser), c.text) << c.fen;
}

} // namespace
