// Helpers of the importer tests: entries named by the moves that reach
// them, a book's contents shown as text under those names, and a run of an
// importer with its screen and log output.
#pragma once

#include <string>
#include <vector>

#include "book/book.h"
#include "tests/unit/book_support.h"

// An entry of a book named by its moves: SAN words, blank-separated,
// played from fen (the start position when null); the entry is the key of
// the last one.
struct NamedEntry {
    const char *fen;
    const char *moves;
    BookRecord record;
};

// The key of the last of moves played from fen; the start position is set
// up again afterwards.
KeyBytes line_key(const char *fen, const char *moves);

// The contents of model as sorted lines "moves: white black draws ce acd
// flags", with the keys of named given their names; any other key shows as
// "unknown key".
std::string describe_book(const BookModel &model, const std::vector<NamedEntry> &named);
// The same lines for the named entries themselves.
std::string describe_entries(const std::vector<NamedEntry> &named);

// The checked tree of dbh, or a failure of the calling test.
BookModel checked_contents(DbHandle *dbh);
// The checked tree of the book at base, opened on its own.
BookModel reopened(const std::string &base);

// What an importer printed on the screen, and in the log (LogFile, which
// this opens and closes), while it read path; its result in *result.
struct ImportOutput {
    std::string screen;
    std::string log;
    int result;
};
using Importer = int (*)(DbHandle *dbh, const char *name);
ImportOutput run_importer(Importer importer, DbHandle *dbh, const std::string &path);

// Writes text to path.
void write_text(const std::string &path, const std::string &text);

// Random legal games from the start position, of plies plies at most, drawn
// from seed, in SAN with English letters (as the readers take them): as a
// PGN collection whose results go 1-0, 0-1, 1/2-1/2 in turn, or as one game
// per line. The start position is set up again afterwards.
std::string random_games(int games, int plies, unsigned seed, bool one_per_line);
