#include <gtest/gtest.h>

#include "tests/unit/support.h"

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    test_engine_init();
    return RUN_ALL_TESTS();
}
