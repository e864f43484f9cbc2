// Shared set-up of the unit tests, and helpers of files and input that
// tests of every layer use.
#pragma once

#include <cstdio>
#include <string>

// Builds the start-up tables as the program does at start; the engine's
// reset_engine_state then puts back the rest before every test. Called once
// before any test runs.
void test_engine_init();

// The running test's full name as a file name: "Suite.Name", with the
// slashes of parameterised names replaced.
std::string test_file_name();

// Removes dir and everything in it (a failure of the calling test when it
// cannot).
void remove_tree(const std::string &dir);

// The text of the file at path; empty when it cannot be read.
std::string file_text(const std::string &path);
// Everything written to an open file, read back from its start.
std::string read_back(FILE *file);

// Closes the log and the batch file, which a settings file may have opened.
void close_settings_files();

// While it lives, the log goes to a file of its own, or with logging false
// there is none; text() is what was logged so far.
struct LogCapture {
    explicit LogCapture(bool logging = true);
    ~LogCapture();
    std::string text();
    FILE *saved;
    FILE *file;
};

// While it lives, standard input is a pipe the test writes into, and the
// input layer starts from nothing read.
struct PipedInput {
    PipedInput();
    ~PipedInput();
    // Writes bytes into the pipe.
    void send(const std::string &bytes);
    // Closes the pipe: what the input layer reads next is the end of input.
    void end();
    int saved_stdin = -1;
    int writer = -1;
};

// Sets up the position of a FEN line; fails the calling test when the line
// is refused.
void set_fen(const char *fen);
