// Book administration: entering and leaving the mode, and its commands that
// list, probe, edit, delete, clear and count book entries, load another
// book and show the help pages; also the xboard "bk" listing.
#include <cstdlib>
#include <cstring>

#include "book/book.h"
#include "eval/eval.h"
#include "interface/interface.h"
#include "search/search.h"

// The book that "badmin" opens when BOOK_FILE names none.
constexpr const char *DefaultBookName = "libro";
// Bounds of the record fields that "edit" asks for.
constexpr int CounterMaximum = 65535;
constexpr int ScoreMinimum = -32768, ScoreMaximum = 32767;
constexpr int DepthMaximum = 255;

static constexpr const char *HelpPages[3] = {
    "\n\nOkay, time for a bit of bad wording from my side. If you have got here I\nassume you "
    "either are trying to build/edit/view an opening book or you\ntyped a command at random. "
    "Available commands are:\n\n\t- build PGN_file [num1]  [w num2] => Builds a book from the "
    "specified\n\tsource file importing lines with <= num1 moves (err... half moves). If\n\tno "
    "value is given Zorbel will use 25 plys for the default. num2 is a\n\tparameter to cull "
    "some positions (thus resulting in lower book size) if\n\ttheir number of wins doesn't "
    "come over a certain margin: if nwins * 100\n\t/ num2 < nlosses the position will be "
    "discarded.\n\n\t- cap EPD_file => Imports data from the Chess Analysis Project into "
    "Zorbel book. 'pm' will get a bonus for the book move\n\tselection process as a function "
    "of search depth (I have to think of\n\tsomething more clever).\n\n\t- clear => Command to "
    "remove special info from book entries: CAP data\n\tor '?' and '!' annotations ('clear "
    "cap' for the former, 'clear nags'\n\tfor the latter and 'learninfo' to erase the marks "
    "Zorbel adds when it\n\tloses a game).\n\n",
    "\n\t- del move => Removes a move from the book. File size will not shrink\n\thowever so if "
    "you do many delete operations disk space will be wasted\n\tso it's probably better to "
    "rebuild the book at that time\n\n\t- edit move => Lets you insert a move manually or "
    "alter one stored\n\tin the book. You will be prompted for the value of each field, "
    "always\n\treserving the option to leave it as it is by just pressing Enter. When\n\t"
    "queried about the nag status you can either enter '!', '?' or '=' to\n\tassign this move "
    "more/less/equal precedence than the rest. Mmmm, if\n\tyou mark it with '?' it won't get "
    "played, actually.\n\n\n\t- import PGN_file [num1] => Inserts the positions into the "
    "current book\n\tdeleting what it's already there. It is done by doing B-tree inserts,\n\t"
    "so the process is much slower than using 'build'. It is meant as a way\n\tto patch an "
    "existing opening book. The cute thing about it is that you\n\tcan import a PGN file up "
    "to a given maxply, then grab another\n\tcollection of games and import them to a "
    "different maxply...\n\n\t- load book_file => Closes current book and opens the one "
    "specified\n\tby book_file (creates one if it doesn't exist). Any 'dirty' data being\n\t"
    "cached is written back to disk.\n\n",
    "\n\t- probe [move] => If given no argument, this command will print all the\n\tavailable "
    "moves in the opening book from the current position. To see\n\tdetailed information "
    "about a certain move you can type it as an\n\targument.\n\n\t- quit => Closes the "
    "opening book, writing to disk any buffered data\n\tand exits book-admin mode.\n\n\t- "
    "setboard FEN_string => Loads a position given in Forsyth-Edwards\n\tNotation.\n\n\t- "
    "stats => Lists the total number of positions stored in book and\n\tthe ratio of "
    "ocupation in index pages. The higher this number, less\n\twasted space in your HD "
    "(assumming all this isn't a waste in the first,\n\tplace, of course :-O).\n\n\t- tab => "
    "Displays the current board position.\n\n\t- undo => Backs up one half move\n\n"
    "Finally, you can introduce moves both in SAN or coordinate notation to move\naround the "
    "chess forest. Good luck!\n\n",
};

static void first_argument(char *word);
static int legal_move_of(const char *word, MoveWord *move);
static int book_is_open();
static void report_book_error(const char *what, const char *name);
static int book_is_writable();
static void close_book();
static int commit_book();
static void ask_counter(const char *format, uint16_t *field);
static int edit_book_record();

// The first word of the rest of the line; the whole rest is consumed, and
// a missing word never reaches into the next line.
static void first_argument(char *word) {
    char rest[InputBufferSize];
    take_rest_of_line(rest);
    const char *p = rest + strspn(rest, " ");
    size_t length = strcspn(p, " ");
    memcpy(word, p, length);
    word[length] = '\0';
}

// 1 with *move set when word is a legal move of the side to move.
static int legal_move_of(const char *word, MoveWord *move) {
    char text[InputBufferSize];
    snprintf(text, sizeof text, "%s", word);
    return word[0] != '\0' && Ply < MaxGamePly && parse_move_text(text, move);
}

// 1 when a book is open; otherwise says so.
static int book_is_open() {
    if (BookHandle != nullptr) return 1;
    print_and_log("No book is open.\n");
    return 0;
}

// The database error of the last book call, with why, on the error stream.
static void report_book_error(const char *what, const char *name) {
    fprintf(stderr, "%s %s\n%s\n", what, name, BookStatusText);
}

// 1 when the open book may be changed; otherwise the refusal is reported.
static int book_is_writable() {
    if (book_check_writable(BookHandle) == 0) return 1;
    report_book_error("Error writing database", BookHandle->index_name);
    return 0;
}

// Closes the open book; a failed commit is reported.
static void close_book() {
    if (BookHandle == nullptr) return;
    char name[sizeof BookHandle->index_name];
    snprintf(name, sizeof name, "%s", BookHandle->index_name);
    if (book_close(BookHandle) != 0) report_book_error("Error writing database", name);
    BookHandle = nullptr;
}

// Commits what a command changed; 0, or -1 reported.
static int commit_book() {
    if (book_commit(BookHandle) == 0) return 0;
    report_book_error("Error writing database", BookHandle->index_name);
    return -1;
}

int cmd_badmin(int) {
    // 1. The book's name; any book open for play is closed first.
    std::string name = BookFile.empty() ? DefaultBookName : BookFile;
    close_book();
    // 2. A book is made only where none exists; a damaged book or one in
    // use stays as it is, and the mode is not entered.
    BookHandle = book_open(name.c_str(), BookAdminCacheSets, BookLockExclusive);
    if (BookHandle == nullptr) {
        fprintf(stderr, "Error reading database %s\n", name.c_str());
        if (BookStatus != BookMissing) {
            fprintf(stderr, "%s\n", BookStatusText);
            Prompt = "Zorbel> ";
            return 0;
        }
        BookHandle = create_book_database(name.c_str());
        if (BookHandle == nullptr) {
            report_book_error("Error creating database", name.c_str());
            Prompt = "Zorbel> ";
            return 0;
        }
    }
    // 3. The mode's table and prompt; the hash tables make room, and the
    // engine does not move by itself while they are away.
    Prompt = "book-admin> ";
    ActiveCommandTable = &BookAdminCommands;
    free_trans_table();
    free_pawn_hash();
    free_eval_cache();
    ForceMode = 1;
    print_and_log("DB opened correctly\n");
    if (BookHandle->read_only != 0)
        print_and_log("The book is read-only (%s): it can be probed, not changed.\n",
                      strerror(BookHandle->read_only));
    return 1;
}

int book_cmd_quit(int) {
    Prompt = "Zorbel> ";
    ActiveCommandTable = &ConsoleCommands;
    close_book();
    print_and_log("DB closed.\n");
    if (!alloc_trans_table() || !alloc_pawn_hash() || !alloc_eval_cache()) exit(1);
    return 1;
}

int book_cmd_clear(int) {
    char rest[InputBufferSize];
    take_rest_of_line(rest);
    if (!book_is_open() || !book_is_writable()) return 1;
    for (char *word = strtok(rest, " "); word != nullptr; word = strtok(nullptr, " ")) {
        int mark = 0;
        if (strcmp(word, "nags") == 0)
            mark = ClearNags;
        else if (strcmp(word, "cap") == 0)
            mark = ClearAnalysis;
        else if (strcmp(word, "learninfo") == 0)
            mark = ClearLearning;
        if (mark != 0 && clear_book_marks(BookHandle, mark) != 0) {
            report_book_error("Error writing database", BookHandle->index_name);
            book_rollback(BookHandle);
            return 1;
        }
    }
    commit_book();
    return 1;
}

int book_cmd_del(int) {
    char word[InputBufferSize];
    first_argument(word);
    if (!book_is_open()) return 1;
    MoveWord move;
    if (!legal_move_of(word, &move)) {
        print_and_log("This command requires a legal move\n");
        return 1;
    }
    if (!book_is_writable()) return 1;
    do_move(move);
    BookKey key = book_move_key();
    int result = btree_delete(BookHandle, &key);
    undo_move();
    if (result == 0 && commit_book() == 0)
        print_and_log("Ok\n");
    else if (result == -1)
        print_and_log("Move not in book\n");
    else if (result != 0)
        report_book_error("Error writing database", BookHandle->index_name);
    return 1;
}

// Asks for a counter; an empty answer keeps it, a number is held in range.
static void ask_counter(const char *format, uint16_t *field) {
    char answer[InputBufferSize];
    print_and_log(format, *field);
    next_token(answer);
    if (answer[0] == '\0') return;
    int32_t v = parse_int(answer);
    *field = static_cast<uint16_t>(v < 0 ? 0 : (v > CounterMaximum ? CounterMaximum : v));
}

// Asks for every field of the record of the move just made and stores it;
// 1 when it was stored.
static int edit_book_record() {
    // 1. The stored record, or zeros for a new move.
    BookKey key = book_move_key();
    BookRecord r;
    if (book_read_move_record(BookHandle, &r) < 0) {
        report_book_error("Error reading database", BookHandle->index_name);
        return 0;
    }
    // 2. Each field in turn; the answers are words, several may share a line.
    char answer[InputBufferSize];
    ask_counter("white wins (%d) ? ", &r.white_wins);
    ask_counter("black wins (%d) ? ", &r.black_wins);
    ask_counter("draws (%d) ? ", &r.draws);
    print_and_log("ce (%d) ? ", r.ce);
    next_token(answer);
    if (answer[0] != '\0') {
        int32_t v = parse_int(answer);
        r.ce = static_cast<int16_t>(v < ScoreMinimum ? ScoreMinimum
                                                     : (v > ScoreMaximum ? ScoreMaximum : v));
    }
    print_and_log("acd (%d) ? ", r.acd);
    next_token(answer);
    if (answer[0] != '\0') {
        int32_t v = parse_int(answer);
        r.acd = static_cast<uint8_t>(v < 0 ? 0 : (v > DepthMaximum ? DepthMaximum : v));
    }
    // 3. The annotation replaces every other mark; no answer keeps them.
    print_and_log("nag (%s) ? ", NagNames[r.flags & BookNagMask]);
    next_token(answer);
    int side_mark = SideToMove << BookWhiteToMoveShift;
    if (answer[0] == '\0') {
        r.flags = static_cast<uint8_t>(r.flags | side_mark);
    } else {
        int nag = answer[0] == '?' ? BookNagAvoid : (answer[0] == '!' ? BookNagGood : 0);
        r.flags = static_cast<uint8_t>(nag | side_mark);
    }
    // 4. Stored over the old record, or as a new entry.
    if (btree_add_or_merge(BookHandle, &key, &r, BookRecordSize, replace_book_record) < 0 ||
        flush_record_cache(BookHandle) != 0) {
        report_book_error("Error writing database", BookHandle->index_name);
        book_rollback(BookHandle);
        return 0;
    }
    return commit_book() == 0;
}

int book_cmd_edit(int) {
    char word[InputBufferSize];
    first_argument(word);
    if (!book_is_open()) return 1;
    MoveWord move;
    if (!legal_move_of(word, &move)) {
        print_and_log("This command requires a legal move\n");
        return 1;
    }
    if (!book_is_writable()) return 1;
    do_move(move);
    int stored = edit_book_record();
    undo_move();
    if (stored) {
        printf("Ok\n");
        fflush(stdout);
    }
    return 1;
}

int book_cmd_help(int) {
    for (int page = 0; page < 3; page++) {
        print_and_log("%s", HelpPages[page]);
        if (page == 2) break;
        print_and_log("Press <Enter> to continue...");
        fflush(stdout);
        next_token(CommandWord);
        // At the end of input the program ends as "quit" ends it.
        if (input_ended()) return 1;
        discard_pending_input();
    }
    return 1;
}

int book_cmd_load(int) {
    char word[InputBufferSize];
    first_argument(word);
    if (word[0] == '\0') {
        fprintf(stderr, "Error: book file name required\n");
        return 1;
    }
    close_book();
    BookHandle = book_open(word, BookAdminCacheSets, BookLockExclusive);
    if (BookHandle == nullptr) report_book_error("Error reading database", word);
    return 1;
}

int book_cmd_probe(int words) {
    char word[InputBufferSize];
    first_argument(word);
    MoveWord move;
    if (!legal_move_of(word, &move)) return cmd_bk(words);
    if (!book_is_open()) return 1;
    do_move(move);
    book_probe(1);
    undo_move();
    return 1;
}

int book_cmd_stats(int) {
    if (!book_is_open()) return 1;
    if (print_book_stats(BookHandle) != 0)
        report_book_error("Error reading database", BookHandle->index_name);
    return 1;
}

int cmd_bk(int) {
    // 1.-3. The root list cut down to the book moves, on a budget of its own.
    int32_t saved_budget = BookProbesLeft;
    BookProbesLeft = UseBook;
    check_game_end(0);
    MoveListEnd[0] = book_root_moves(MoveListEnd[0], AnalyzeMode);
    // 4. The moves and their shares, heaviest first.
    if (InBook) {
        double total = 0;
        for (const MoveListEntry *e = MoveStack; e < MoveListEnd[0]; e++)
            total += e->Value;
        root_sort(MoveStack, MoveListEnd[0]);
        print_and_log("\t\n");
        for (const MoveListEntry *e = MoveListEnd[0] - 1; e >= MoveStack; e--) {
            print_and_log("\t%6.2f %%  ", e->Value * 100.0 / total);
            if (CoordMode)
                print_move_coord(e->Move);
            else
                print_move_short(e->Move, Board[move_from(e->Move)], print_and_log);
            print_and_log("\n");
        }
    } else {
        print_and_log("\n\tNo book moves available\n");
    }
    print_and_log("\n\n");
    BookProbesLeft = saved_budget;
    return 1;
}
