// Shared helpers of the book database tests: scratch book names, keys and
// records made from numbers, an in-memory model of a book, and a walk of
// the whole tree that checks its shape against the model.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "book/book.h"

using KeyBytes = std::array<uint8_t, BookKeySize>;
using BookModel = std::map<KeyBytes, BookRecord>;

// A book base name in the test's scratch directory, with any files of an
// earlier run removed.
std::string scratch_book(const char *name);
// Removes base.ind, base.bin and base.jnl.
void remove_book(const std::string &base);
std::string index_path(const std::string &base);
std::string data_path(const std::string &base);
std::string journal_path(const std::string &base);

// Creates a new empty book at base (its page-size line swallowed) and opens
// it alone with a cache of sets sets; none when that fails.
DbHandle *fresh_book(const std::string &base, int sets);

std::vector<uint8_t> read_file(const std::string &path);
void write_file(const std::string &path, const std::vector<uint8_t> &bytes);

// Keys whose byte order is the order of n: n big-endian in the first eight
// bytes. Scattered keys: a mix of n in all ten bytes.
BookKey ordered_key(uint64_t n);
BookKey scattered_key(uint64_t n);
KeyBytes key_bytes(const BookKey &key);
BookKey key_of(const KeyBytes &bytes);
// A record whose fields all depend on n.
BookRecord record_of(uint64_t n);
bool same_record(const BookRecord &a, const BookRecord &b);
bool same_model(const BookModel &a, const BookModel &b);

// Adds the scattered keys first to first + n - 1, each with the record_of
// its number, to the book and, when given, to model; false, and a failure
// of the calling test, when one cannot be added as a new key.
bool add_keys(DbHandle *dbh, uint64_t first, uint64_t n, BookModel *model = nullptr);

// Writes the model as a sorted file of 22-byte pairs for the bulk load.
void write_pairs(const std::string &path, const BookModel &model);

// Shape of a checked tree.
struct TreeShape {
    int height;
    uint64_t keys;
    uint64_t pages;
};

// Walks the whole tree of dbh through the page cache and checks: keys in
// ascending order across all pages, 92 to 185 keys in every page but the
// root, every leaf at the same depth, no page reached twice, and exactly
// the keys of model, each with model's record. Returns what is wrong, or
// an empty string; shape (when given) receives the tree's shape.
std::string check_tree(DbHandle *dbh, const BookModel &model, TreeShape *shape = nullptr);

// Reads every key and record of the tree (no checks beyond the reads');
// false when a read failed.
bool read_whole_tree(DbHandle *dbh, BookModel *out);
// The keys and records of the book at base, read through a handle of its
// own (shared); a failure is added when it cannot be read.
BookModel book_model(const std::string &base);

// While it lives, this process cannot write the files of the book at base
// (nor any other file of the user's): they are made read-only and, for
// root, whom file modes do not stop, the effective user becomes nobody.
// skip says why writing could not be denied (the test should skip); empty
// when it is denied.
struct WriteDenied {
    explicit WriteDenied(const std::string &base);
    ~WriteDenied();
    std::string base;
    std::string skip;
    bool dropped = false;
};

// Book building. The output of book_build(dbh, pgn, ply_limit,
// win_percent) run in the working directory, its result in *result.
std::string capture_build(DbHandle *dbh, const std::string &pgn, int ply_limit, int win_percent,
                          int *result);
// What a build left in dir: run files ("file*.tmp"), one name a line;
// empty when nothing is left.
std::string build_leftovers(const std::string &dir);
// Runs work in a child process whose files may not grow past limit bytes
// (a write beyond fails with EFBIG rather than ending the process), its
// standard output going to out_path; what it printed, and its wait status
// in *status.
std::string run_with_file_limit(const std::string &out_path, uint64_t limit,
                                const std::function<int()> &work, int *status);
// A fresh directory for a test's working directory, under the scratch
// directory.
std::string scratch_directory(const char *name);
