/*
 * Gives a book's contents and a list of expected entries the same text form, so that a test
 * compares two strings. line_key plays moves on the engine's global board and takes the key after
 * the last one; describe_book looks its records up by those keys, while describe_entries needs no
 * board. run_importer swaps the global log and standard output around one importer call. line_key
 * and random_games both leave the start position on the board, so a position the caller had set up
 * is gone afterwards.
 */
#include "tests/unit/import_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "board/board.h"
#include "interface/interface.h"
#include "tests/unit/support.h"

KeyBytes line_key(const char *fen, const char *moves) {
    if (fen != nullptr) {
        EXPECT_TRUE(parse_fen_epd(fen, nullptr)) << fen;
    } else {
        write_start_position();
        setup_position(0);
    }
    BookKey key{};
    // strtok writes into the text it splits, so it gets a copy and not the caller's literal.
    std::string words = moves;
    for (char *word = strtok(words.data(), " "); word != nullptr; word = strtok(nullptr, " ")) {
        MoveWord move = 0;
        char text[64];
        snprintf(text, sizeof text, "%s", word);
        EXPECT_TRUE(parse_move_text(text, &move)) << word << " in " << moves;
        do_move(move);
        // Overwritten after each move, so only the last one counts; with no words in moves the
        // zero-initialised key is used.
        key = book_move_key();
    }
    write_start_position();
    setup_position(1);
    return key_bytes(key);
}

static std::string record_text(const BookRecord &r) {
    char text[96];
    snprintf(text, sizeof text, "%u %u %u ce %d acd %u flags %02x", r.white_wins, r.black_wins,
             r.draws, r.ce, r.acd, r.flags);
    return text;
}

static std::string entry_name(const NamedEntry &e) {
    return e.fen != nullptr ? std::string(e.fen) + " | " + e.moves : e.moves;
}

std::string describe_book(const BookModel &model, const std::vector<NamedEntry> &named) {
    std::map<KeyBytes, std::string> names;
    // When two named entries reach the same key, the later name replaces the earlier one.
    for (const NamedEntry &e : named)
        names[line_key(e.fen, e.moves)] = entry_name(e);
    // A multiset sorts the lines and keeps equal ones: two unknown keys with the same record still
    // show as two lines.
    std::multiset<std::string> lines;
    for (const auto &entry : model) {
        auto name = names.find(entry.first);
        lines.insert((name != names.end() ? name->second : std::string("unknown key")) + ": " +
                     record_text(entry.second) + "\n");
    }
    std::string text;
    for (const std::string &line : lines)
        text += line;
    return text;
}

std::string describe_entries(const std::vector<NamedEntry> &named) {
    std::multiset<std::string> lines;
    for (const NamedEntry &e : named)
        lines.insert(entry_name(e) + ": " + record_text(e.record) + "\n");
    std::string text;
    for (const std::string &line : lines)
        text += line;
    return text;
}

BookModel checked_contents(DbHandle *dbh) {
    BookModel model;
    EXPECT_TRUE(read_whole_tree(dbh, &model)) << BookStatusText;
    EXPECT_EQ(check_tree(dbh, model), "");
    return model;
}

BookModel reopened(const std::string &base) {
    DbHandle *dbh = book_open(base.c_str(), 64, BookLockShared);
    EXPECT_NE(dbh, nullptr) << BookStatusText;
    if (dbh == nullptr) return BookModel();
    BookModel model = checked_contents(dbh);
    book_close(dbh);
    return model;
}

ImportOutput run_importer(Importer importer, DbHandle *dbh, const std::string &path) {
    ImportOutput out;
    FILE *saved = LogFile;
    LogFile = tmpfile();
    testing::internal::CaptureStdout();
    out.result = importer(dbh, path.c_str());
    out.screen = testing::internal::GetCapturedStdout();
    // Read before fclose, as a tmpfile is deleted when it is closed.
    out.log = read_back(LogFile);
    fclose(LogFile);
    LogFile = saved;
    return out;
}

void write_text(const std::string &path, const std::string &text) {
    write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string random_games(int games, int plies, unsigned seed, bool one_per_line) {
    static const char *const Results[3] = {"1-0", "0-1", "1/2-1/2"};
    // The readers take English piece letters, whatever the screen shows.
    const char *const letters = PieceLetters;
    PieceLetters = LanguageTable[EnglishLanguage].Letters;
    std::mt19937 rng(seed);
    std::string text;
    for (int g = 0; g < games; g++) {
        write_start_position();
        setup_position(0);
        std::string moves;
        for (int ply = 0; ply < plies; ply++) {
            check_game_end(0);
            const long count = MoveListEnd[0] - MoveStack;
            if (count == 0) break;
            // The standard fixes the numbers mt19937 draws from a seed; a plain remainder keeps
            // the choice free of the distribution classes, whose results differ between libraries.
            const MoveWord move = MoveStack[rng() % count].Move;
            char san[SanBufferSize];
            if (format_san_move(move, san) != 0) break;
            // Only White's moves are numbered: ply 0 gives "1. ", ply 2 gives "2. ".
            if (ply % 2 == 0 && !one_per_line) moves += std::to_string(ply / 2 + 1) + ". ";
            moves += std::string(san) + " ";
            do_move(move);
        }
        if (one_per_line) {
            text += moves + "\n";
        } else {
            // Taken from the game's number and not from its play: games 0, 1 and 2 get the three
            // results, game 3 starts again at 1-0.
            const char *result = Results[g % 3];
            text += std::string("[Result \"") + result + "\"]\n\n" + moves + result + "\n\n";
        }
    }
    PieceLetters = letters;
    write_start_position();
    setup_position(1);
    return text;
}
