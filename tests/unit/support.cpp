#include "tests/unit/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "board/board.h"
#include "interface/interface.h"

void test_engine_init() {
    // The search's poll serves the input, as at start-up.
    connect_input_poll();
    init_engine_tables();
}

std::string test_file_name() {
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr) return "none";
    // Parameterised tests have slashes in both parts: "All/Suite" and "Name/0" become
    // "All_Suite.Name_0".
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char &c : name)
        if (c == '/') c = '_';
    return name;
}

// A missing dir is no failure, since rm -f accepts it; callers use this to clear a directory
// before making it.
void remove_tree(const std::string &dir) {
    const std::string command = "rm -rf '" + dir + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << command;
}

std::string file_text(const std::string &path) {
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) return "";
    std::string text = read_back(file);
    fclose(file);
    return text;
}

// Leaves the file at its end, so what is written next is appended and a later call returns it all.
std::string read_back(FILE *file) {
    std::string text;
    fflush(file);
    rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    return text;
}

void close_settings_files() {
    if (LogFile) {
        fclose(LogFile);
        LogFile = nullptr;
    }
    if (BatchFile) {
        fclose(BatchFile);
        BatchFile = nullptr;
    }
}

LogCapture::LogCapture(bool logging) : saved(LogFile), file(logging ? tmpfile() : nullptr) {
    LogFile = file;
}

LogCapture::~LogCapture() {
    LogFile = saved;
    if (file != nullptr) fclose(file);
}

std::string LogCapture::text() {
    return file != nullptr ? read_back(file) : std::string();
}

PipedInput::PipedInput() {
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "cannot make a pipe";
        return;
    }
    saved_stdin = dup(0);
    dup2(fds[0], 0);
    // Descriptor 0 is now the read end, so this second one is not needed.
    close(fds[0]);
    writer = fds[1];
    reset_input();
}

PipedInput::~PipedInput() {
    end();
    if (saved_stdin >= 0) {
        dup2(saved_stdin, 0);
        close(saved_stdin);
    }
    reset_input();
}

void PipedInput::send(const std::string &bytes) {
    EXPECT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

void PipedInput::end() {
    if (writer >= 0) close(writer);
    // Marks the pipe as closed, so the destructor's call of end() does nothing after a test has
    // called it.
    writer = -1;
}

void set_fen(const char *fen) {
    ASSERT_EQ(parse_fen_epd(fen, nullptr), 1) << fen;
}
