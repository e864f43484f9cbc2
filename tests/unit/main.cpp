#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "interface/interface.h"
#include "tests/unit/support.h"

namespace {

// Every test starts from the state of a program just started: a test that
// fails before it restores what it changed does not leave it to the next.
// It works in a scratch directory of its own under the one the run was
// given (TEST_TMPDIR, else /tmp), made empty at its start and removed after
// it passed: ctest runs the tests at once, and many use fixed file names.
class FreshStart : public testing::EmptyTestEventListener {
  public:
    FreshStart() {
        const char *given = getenv("TEST_TMPDIR");
        base_ = given != nullptr && given[0] != '\0' ? given : "/tmp";
        if (base_.back() != '/') base_ += '/';
    }

  private:
    void OnTestStart(const testing::TestInfo &) override {
        dir_ = base_ + "zorbel-" + test_file_name() + "/";
        remove_tree(dir_);
        if (mkdir(dir_.c_str(), 0755) != 0 || chdir(dir_.c_str()) != 0) {
            ADD_FAILURE() << "cannot work in " << dir_;
        }
        setenv("TEST_TMPDIR", dir_.c_str(), 1);
        reset_engine_state();
    }
    void OnTestEnd(const testing::TestInfo &test) override {
        setenv("TEST_TMPDIR", base_.c_str(), 1);
        if (chdir(base_.c_str()) == 0 && test.result()->Passed()) remove_tree(dir_);
    }

    std::string base_, dir_;
};

} // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    test_engine_init();
    testing::UnitTest::GetInstance()->listeners().Append(new FreshStart);
    return RUN_ALL_TESTS();
}
