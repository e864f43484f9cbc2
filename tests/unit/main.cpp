#include <gtest/gtest.h>

#include "interface/interface.h"
#include "tests/unit/support.h"

namespace {

// Every test starts from the state of a program just started: a test that
// fails before it restores what it changed does not leave it to the next.
class ResetBeforeEachTest : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &) override { reset_engine_state(); }
};

} // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    test_engine_init();
    testing::UnitTest::GetInstance()->listeners().Append(new ResetBeforeEachTest);
    return RUN_ALL_TESTS();
}
