// Opening input files: only a regular file (or a link to one) is opened;
// a FIFO without a writer, a device and a directory are refused at once.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "tests/unit/book_support.h"

TEST(InputFiles, OnlyRegularFilesOpen) {
    const std::string dir = scratch_directory("input_files");
    const std::string regular = dir + "/games.pgn", fifo = dir + "/fifo";
    write_file(regular, {'1', '.', 'e', '4', '\n'});
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink(regular.c_str(), (dir + "/to_regular").c_str()), 0);
    ASSERT_EQ(symlink(fifo.c_str(), (dir + "/to_fifo").c_str()), 0);
    struct Case {
        std::string path;
        int opens;
        int error;
    };
    const Case cases[] = {
        {regular, 1, 0},
        {dir + "/to_regular", 1, 0},
        {fifo, 0, EINVAL},
        {dir + "/to_fifo", 0, EINVAL},
        {dir, 0, EINVAL},
        {"/dev/null", 0, EINVAL},
        {dir + "/missing", 0, ENOENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        errno = 0;
        FILE *file = file_open_input(c.path.c_str());
        ASSERT_EQ(file != nullptr, c.opens == 1);
        if (file == nullptr) {
            EXPECT_EQ(errno, c.error);
            continue;
        }
        char line[16] = {};
        ASSERT_NE(fgets(line, sizeof line, file), nullptr);
        EXPECT_STREQ(line, "1.e4\n");
        fclose(file);
    }
}
