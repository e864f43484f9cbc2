// Book importers: PGN collections, one game per line, .fbk move trees,
// beowulf text books and EPD analysis records, each added to the open book
// key by key. Every reader plays its moves on the global position and keys
// the position after each move; the whole import is one change of the book,
// committed at its end, so a failure or a kill part way leaves the book of
// the last commit.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "platform/platform.h"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------
// A line holds at most MaxLineLength characters (carriage returns are not
// stored); a longer one ends the reading with a message.
constexpr int LineBufferSize = 4096;
constexpr int MaxLineLength = LineBufferSize - 1;
// What reading a line gave.
constexpr int LineRead = 1, LineEnd = 0, LineTooLong = -1;

// Records or games between two progress lines.
constexpr int ProgressEvery = 100;
// Results as the PGN reader reports them.
constexpr int ResultDraw = 0, ResultWhiteWins = 1, ResultBlackWins = 2;
// Annotations of a move text that ends in "!" or "?".
constexpr int AnnotationNone = 0, AnnotationGood = 1, AnnotationBad = 2;
// The annotation of each .fbk code: 3 has no meaning of its own.
constexpr int FbkAnnotations[4] = {AnnotationNone, AnnotationGood, AnnotationBad, AnnotationBad};
// Bits of the first byte of a .fbk record.
constexpr uint8_t FbkContinuesLine = 0x40, FbkEndsLine = 0x80;
// Room for the open lines of a .fbk tree at first; it doubles when a tree
// opens more.
constexpr int32_t FbkFirstLines = 64;
// Longest move text and count text of a beowulf word.
constexpr size_t MaxBeowulfText = 19;

// Field ranges: input beyond them is held at the bound.
constexpr long CounterMaximum = 65535;
constexpr int32_t ScoreLimit = 32767;
constexpr int32_t DepthMaximum = 255;

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------
// The records list a tree depth-first: each move either continues the
// current line or starts a new one at the current position, and a move
// that ends a line takes back every move of it. The lengths of the open
// lines are kept on a stack, Lines[0 .. Open - 1], which grows by doubling:
// a file may open lines without ever ending them, so their number is
// bounded by nothing but the file's length. The moves of a line deeper than
// the game record are not played; they are counted in Unplayed, always the
// deepest moves of the path, so that taking a line back stays exact.
struct FbkReading {
    int32_t *Lines;
    int32_t Open;
    int32_t Room;
    int32_t Unplayed;
    int Errors;
};

// What the reader's callback of a PGN import works with: the book the moves
// go to, and the failure that stopped the import (empty while none did).
struct PgnImport {
    DbHandle *Book;
    char Failure[256];
};

// ---------------------------------------------------------------------------
// Helpers (table of contents)
// ---------------------------------------------------------------------------
static int read_import_line(FILE *file, char *line);
static int open_for_import(DbHandle *dbh, FILE *file);
static int give_up(DbHandle *dbh, FILE *file, const char *reason);
static int read_failure(DbHandle *dbh, FILE *file, const char *name);
static int finish_import(DbHandle *dbh, FILE *file);
static int store_move(DbHandle *dbh, const BookRecord *record, RecordCallback callback);
static BookRecord flags_record(int annotation);
static int annotation_of(char *word, size_t *length);
static int import_position_callback(void *context, int result, int annotation);
static int import_game_line(DbHandle *dbh, const char *line, int *errors);
static int fbk_extend_path(FbkReading *fbk, uint8_t b0);
static void fbk_end_line(FbkReading *fbk);
static int fbk_read_record(DbHandle *dbh, FbkReading *fbk, uint8_t b0, uint8_t b1);
static uint16_t read_count(const char *text);
static int import_beowulf_moves(DbHandle *dbh, char *line);
static int import_analysis(DbHandle *dbh, const EpdRecord *epd);
static int is_blank_line(const char *line);
static void note_refused_position(const char *line, int *refused);

// ---------------------------------------------------------------------------
// Lines, starting and ending
// ---------------------------------------------------------------------------
// Reads the next line into line (LineBufferSize bytes), dropping carriage
// returns wherever they stand: LineRead, LineEnd at the end of the file (or
// a read error), or LineTooLong with the message printed and the rest of
// the line read away. Characters are taken straight from the stream's
// buffer: the stream is read by this thread alone.
static int read_import_line(FILE *file, char *line) {
    char *p = line;
    char *const full = line + MaxLineLength;
    int c = getc_unlocked(file);
    if (c == EOF) return LineEnd;
    for (; c != EOF && c != '\n'; c = getc_unlocked(file)) {
        if (c == '\r') continue;
        if (p == full) {
            while (c != EOF && c != '\n')
                c = getc_unlocked(file);
            line[0] = 0;
            print_and_log("Error!!! (Line exceeds maximum legnth)\n");
            return LineTooLong;
        }
        *p++ = static_cast<char>(c);
    }
    *p = 0;
    return LineRead;
}

// Whether the open book may be changed: 0, or -1 with the message (and the
// file closed).
static int open_for_import(DbHandle *dbh, FILE *file) {
    ProgressLineOpen = 0;
    if (book_check_writable(dbh) == 0) return 0;
    print_and_log("Error: %s\n", BookStatusText);
    std::fclose(file);
    return -1;
}

// Stops an import: everything it changed is undone.
static int give_up(DbHandle *dbh, FILE *file, const char *reason) {
    char why[sizeof PgnImport::Failure];
    std::snprintf(why, sizeof why, "%s", reason);
    book_rollback(dbh);
    if (file != nullptr) std::fclose(file);
    print_and_log("%sError: %s. The book is as it was before the import.\n",
                  ProgressLineOpen ? "\n" : "", why);
    return ImportStopped;
}

// A file that fails while it is read stops the import: the records before
// the failure would pass for the whole file.
static int read_failure(DbHandle *dbh, FILE *file, const char *name) {
    char why[sizeof PgnImport::Failure];
    std::snprintf(why, sizeof why, "cannot read %s: %s", name, std::strerror(errno));
    return give_up(dbh, file, why);
}

// Closes the file and commits the import.
static int finish_import(DbHandle *dbh, FILE *file) {
    std::fclose(file);
    if (book_commit(dbh) != 0) return give_up(dbh, nullptr, BookStatusText);
    return ImportDone;
}

// ---------------------------------------------------------------------------
// Moves and records
// ---------------------------------------------------------------------------
// Stores record under the key of the move just made, folded into a stored
// record by callback. 0, or -1 (BookStatus).
static int store_move(DbHandle *dbh, const BookRecord *record, RecordCallback callback) {
    BookKey key = book_move_key();
    return btree_add_or_merge(dbh, &key, record, BookRecordSize, callback) < 0 ? -1 : 0;
}

// A record of nothing but flags: the annotation and who made the move.
static BookRecord flags_record(int annotation) {
    BookRecord record;
    std::memset(&record, 0, sizeof record);
    record.flags = static_cast<uint8_t>(annotation | (SideToMove << BookWhiteToMoveShift));
    return record;
}

// Takes a trailing "!" or "?" off a word; its annotation.
static int annotation_of(char *word, size_t *length) {
    if (*length == 0) return AnnotationNone;
    const char last = word[*length - 1];
    if (last != '!' && last != '?') return AnnotationNone;
    word[--*length] = 0;
    return last == '?' ? AnnotationBad : AnnotationGood;
}

// ---------------------------------------------------------------------------
// PGN collections
// ---------------------------------------------------------------------------
// The reader's callback: the move just made is merged into the book of the
// PgnImport in context with the game's result and the move's annotation;
// after a failure nothing more is stored.
static int import_position_callback(void *context, int result, int annotation) {
    PgnImport *import = static_cast<PgnImport *>(context);
    if (import->Failure[0] != 0) return 0;
    BookRecord record = flags_record(annotation);
    record.white_wins = result == ResultWhiteWins;
    record.black_wins = result == ResultBlackWins;
    record.draws = result == ResultDraw;
    if (store_move(import->Book, &record, merge_book_records) != 0)
        std::snprintf(import->Failure, sizeof import->Failure, "%s", BookStatusText);
    return 0;
}

int import_pgn_games(DbHandle *dbh, const char *name, int ply_limit) {
    // 1. The file and the book.
    FILE *pgn = open_book_input(name, "Error opening file\n");
    if (pgn == nullptr) return ImportStopped;
    if (open_for_import(dbh, pgn) != 0) return ImportStopped;
    maxply = ply_limit;
    // 2. The games, until the file ends, cannot be read or a record cannot
    // be stored.
    PgnImport import;
    import.Book = dbh;
    import.Failure[0] = 0;
    int games = 0, errors = 0;
    while (!std::feof(pgn) && !std::ferror(pgn) && import.Failure[0] == 0) {
        games++;
        errors += pgn_read_game(pgn, import_position_callback, &import);
        if (games % ProgressEvery == 0) show_progress("GAME", games);
    }
    if (import.Failure[0] != 0) return give_up(dbh, pgn, import.Failure);
    if (std::ferror(pgn)) return read_failure(dbh, pgn, name);
    // 3. The commit and the report.
    if (finish_import(dbh, pgn) != ImportDone) return ImportStopped;
    print_and_log("\nDone.\n");
    warn_faults("PGN File", errors);
    return ImportDone;
}

// ---------------------------------------------------------------------------
// One game per line
// ---------------------------------------------------------------------------
// Plays and stores every move of one line from the position set up; words
// that are no move are logged and counted and the next word is read in the
// same position. A game that outgrows the game record stops there, counted
// as one error. 0, or -1 when a record could not be stored.
static int import_game_line(DbHandle *dbh, const char *line, int *errors) {
    char words[LineBufferSize];
    std::snprintf(words, sizeof words, "%s", line);
    for (char *word = std::strtok(words, " "); word != nullptr; word = std::strtok(nullptr, " ")) {
        size_t length = std::strlen(word);
        const int annotation = annotation_of(word, &length);
        if (word[0] >= '0' && word[0] <= '9') {
            if (char *dot = std::strchr(word, '.')) word = dot + 1;
        }
        if (word[0] == 0) continue;
        if (Ply >= MaxGamePly) {
            report_fault("Game too long: the game record holds %d plies; '%s' at line %s not "
                         "played\n",
                         MaxGamePly, word, line);
            ++*errors;
            return 0;
        }
        // The parser edits its text: the log quotes the word as it was.
        char text[LineBufferSize];
        std::snprintf(text, sizeof text, "%s", word);
        MoveWord move = 0;
        if (!parse_move_text(text, &move)) {
            report_fault("Error parsing move: '%s' at line %s\n", word, line);
            ++*errors;
            continue;
        }
        do_move(move);
        BookRecord record = flags_record(annotation);
        if (store_move(dbh, &record, merge_book_records) != 0) return -1;
    }
    return 0;
}

int import_one_line_games(DbHandle *dbh, const char *name) {
    FILE *file = open_book_input(name, "Error opening file\n");
    if (file == nullptr) return ImportStopped;
    if (open_for_import(dbh, file) != 0) return ImportStopped;
    static char line[LineBufferSize];
    int errors = 0;
    while (read_import_line(file, line) == LineRead) {
        write_start_position();
        derive_position();
        reset_lazy_margins();
        if (import_game_line(dbh, line, &errors) != 0) return give_up(dbh, file, BookStatusText);
    }
    if (std::ferror(file)) return read_failure(dbh, file, name);
    warn_faults("File", errors);
    return finish_import(dbh, file);
}

// ---------------------------------------------------------------------------
// .fbk move trees
// ---------------------------------------------------------------------------
// Notes one more move on the path: a move that continues a line lengthens
// the top line, any other starts a line. A move that continues a line while
// none is open starts one too, or it would never be taken back. 0, or -1 on
// memory.
static int fbk_extend_path(FbkReading *fbk, uint8_t b0) {
    if ((b0 & FbkContinuesLine) && fbk->Open > 0) {
        fbk->Lines[fbk->Open - 1]++;
        return 0;
    }
    if (fbk->Open == fbk->Room) {
        const int32_t room = fbk->Room > 0 ? 2 * fbk->Room : FbkFirstLines;
        void *lines = std::realloc(fbk->Lines, static_cast<size_t>(room) * sizeof(int32_t));
        if (lines == nullptr) return -1;
        fbk->Lines = static_cast<int32_t *>(lines);
        fbk->Room = room;
    }
    fbk->Lines[fbk->Open++] = 1;
    return 0;
}

// Ends the top line: its moves are taken back, the unplayed ones first.
static void fbk_end_line(FbkReading *fbk) {
    if (fbk->Open == 0) return;
    const int32_t length = fbk->Lines[--fbk->Open];
    const int32_t unplayed = length < fbk->Unplayed ? length : fbk->Unplayed;
    fbk->Unplayed -= unplayed;
    for (int32_t i = unplayed; i < length; i++)
        undo_move();
}

// Reads one record (b0, b1): 0, ImportIllegalMove for a move that is not
// legal here, or -1 when a record could not be stored or memory ran out.
static int fbk_read_record(DbHandle *dbh, FbkReading *fbk, uint8_t b0, uint8_t b1) {
    char text[8];
    std::snprintf(text, sizeof text, "%c%c%c%c", 'a' + (b0 & 7), '1' + ((b0 >> 3) & 7),
                  'a' + (b1 & 7), '1' + ((b1 >> 3) & 7));
    if (fbk_extend_path(fbk, b0) != 0) {
        book_set_status(BookFailed, "out of memory");
        return -1;
    }
    if (fbk->Unplayed > 0 || Ply >= MaxGamePly) {
        if (fbk->Unplayed == 0) {
            report_fault("Line too long: the game record holds %d plies; '%s' not played\n",
                         MaxGamePly, text);
            fbk->Errors++;
        }
        fbk->Unplayed++;
    } else {
        char move_text[8];
        std::memcpy(move_text, text, sizeof text);
        MoveWord move = 0;
        if (!parse_move_text(move_text, &move)) {
            print_and_log("Error reading move: %s\n", text);
            return ImportIllegalMove;
        }
        do_move(move);
        BookRecord record = flags_record(FbkAnnotations[b1 >> 6]);
        if (store_move(dbh, &record, merge_book_records) != 0) return -1;
    }
    if (b0 & FbkEndsLine) fbk_end_line(fbk);
    return 0;
}

int import_fbk_tree(DbHandle *dbh, const char *name) {
    // 1. The file, the book and the start position.
    FILE *file = open_book_input(name, "Non existent .fbk file\n");
    if (file == nullptr) return ImportStopped;
    if (open_for_import(dbh, file) != 0) return ImportStopped;
    write_start_position();
    derive_position();
    reset_lazy_margins();
    FbkReading fbk{nullptr, 0, 0, 0, 0};
    // 2. Two bytes a record.
    uint8_t bytes[2];
    size_t got;
    int result = 0;
    while (result == 0 && (got = std::fread(bytes, 1, 2, file)) == 2)
        result = fbk_read_record(dbh, &fbk, bytes[0], bytes[1]);
    std::free(fbk.Lines);
    if (result < 0) return give_up(dbh, file, BookStatusText);
    // 3. A move that is no move ends the program: what came before it is
    // kept, and the position stays for the caller to show.
    if (result == ImportIllegalMove) {
        finish_import(dbh, file);
        return ImportIllegalMove;
    }
    if (std::ferror(file)) return read_failure(dbh, file, name);
    if (got == 1)
        print_and_log("WARNING! The file ends in half a record: its last byte was not read\n");
    warn_faults("File", fbk.Errors);
    write_start_position();
    derive_position();
    reset_lazy_margins();
    return finish_import(dbh, file);
}

// ---------------------------------------------------------------------------
// beowulf text books
// ---------------------------------------------------------------------------
// A count as the runtime's integer conversion reads it, held to a counter's
// range.
static uint16_t read_count(const char *text) {
    long value = std::strtol(text, nullptr, 10);
    if (value < 0) return 0;
    return static_cast<uint16_t>(value > CounterMaximum ? CounterMaximum : value);
}

// The words of a moves line, "move{count}", each in the position set up:
// the count becomes the wins of the side that made the move, and the record
// replaces a stored one whole. Words that are no move are skipped. Texts
// longer than a move or a count can be are cut. 0, or -1 when a record
// could not be stored.
static int import_beowulf_moves(DbHandle *dbh, char *line) {
    for (char *word = std::strtok(line, " "); word != nullptr; word = std::strtok(nullptr, " ")) {
        char move_text[MaxBeowulfText + 1], count_text[MaxBeowulfText + 1];
        const char *brace = std::strchr(word, '{');
        const size_t move_length = brace ? static_cast<size_t>(brace - word) : std::strlen(word);
        std::snprintf(move_text, sizeof move_text, "%.*s",
                      static_cast<int>(move_length < MaxBeowulfText ? move_length : MaxBeowulfText),
                      word);
        count_text[0] = 0;
        if (brace != nullptr) {
            const size_t count_length = std::strcspn(brace + 1, "}");
            std::snprintf(
                count_text, sizeof count_text, "%.*s",
                static_cast<int>(count_length < MaxBeowulfText ? count_length : MaxBeowulfText),
                brace + 1);
        }
        MoveWord move = 0;
        if (!parse_move_text(move_text, &move)) continue;
        do_move(move);
        BookRecord record = flags_record(BookWinsOnly);
        if (SideToMove == Black)
            record.white_wins = read_count(count_text);
        else
            record.black_wins = read_count(count_text);
        const int stored = store_move(dbh, &record, replace_book_record);
        undo_move();
        if (stored != 0) return -1;
    }
    return 0;
}

// Lines of nothing but blanks separate records; they are no position.
static int is_blank_line(const char *line) {
    return line[std::strspn(line, " \t")] == 0;
}

// A line that should hold a position but that the position reader refuses
// is skipped, logged and counted.
static void note_refused_position(const char *line, int *refused) {
    report_fault("Error parsing position: '%s'\n", line);
    ++*refused;
}

int import_beowulf_book(DbHandle *dbh, const char *name) {
    char missing[MaxLineLength];
    std::snprintf(missing, sizeof missing, "Error opening file '%s'\n", name);
    FILE *file = open_book_input(name, missing);
    if (file == nullptr) return ImportStopped;
    if (open_for_import(dbh, file) != 0) return ImportStopped;
    static char line[LineBufferSize];
    int records = 0, refused = 0;
    int status = read_import_line(file, line);
    while (status == LineRead) {
        // 1. A position; a line that is none is skipped, and the next line
        // is read as a position, so that a pair out of step finds its feet.
        if (is_blank_line(line)) {
            status = read_import_line(file, line);
            continue;
        }
        if (!read_fen_epd(line, nullptr)) {
            note_refused_position(line, &refused);
            status = read_import_line(file, line);
            continue;
        }
        reset_lazy_margins();
        // 2. Its moves; a moves line too long to read skips the pair.
        status = read_import_line(file, line);
        if (status == LineEnd) break;
        if (status == LineRead) {
            if (import_beowulf_moves(dbh, line) != 0) return give_up(dbh, file, BookStatusText);
            records++;
            if (records % ProgressEvery == 0) show_progress("EPD record", records);
        }
        status = read_import_line(file, line);
    }
    if (std::ferror(file)) return read_failure(dbh, file, name);
    show_progress("EPD record", records);
    if (finish_import(dbh, file) != ImportDone) return ImportStopped;
    print_and_log("\nDone.\n");
    warn_faults("File", refused);
    return ImportDone;
}

// ---------------------------------------------------------------------------
// EPD analysis
// ---------------------------------------------------------------------------
// Stores the analysis of a record under the first move of its pv: ce and
// acd held to their fields' ranges. 0, or -1 when it could not be stored.
static int import_analysis(DbHandle *dbh, const EpdRecord *epd) {
    do_move(epd->Pv->Move);
    BookRecord record = flags_record(AnnotationNone);
    const int32_t ce = epd->Ce;
    record.ce = static_cast<int16_t>(ce > ScoreLimit    ? ScoreLimit
                                     : ce < -ScoreLimit ? -ScoreLimit
                                                        : ce);
    record.acd = static_cast<uint8_t>(epd->Acd > DepthMaximum ? DepthMaximum
                                      : epd->Acd < 0          ? 0
                                                              : epd->Acd);
    const int stored = store_move(dbh, &record, merge_book_records);
    undo_move();
    return stored;
}

int import_cap_epd(DbHandle *dbh, const char *name) {
    FILE *file = open_book_input(name, "Error opening file\n");
    if (file == nullptr) return ImportStopped;
    if (open_for_import(dbh, file) != 0) return ImportStopped;
    static char line[LineBufferSize];
    // One record for the whole file: a line without acd or ce keeps the
    // values of the last line that had them, 0 before the first.
    EpdRecord epd{0, 0, nullptr, nullptr};
    int records = 0, refused = 0;
    while (read_import_line(file, line) == LineRead) {
        if (is_blank_line(line)) continue;
        if (!read_fen_epd(line, &epd)) {
            note_refused_position(line, &refused);
            continue;
        }
        reset_lazy_margins();
        const int stored = epd.Pv != nullptr ? import_analysis(dbh, &epd) : 0;
        free_move_nodes(epd.Bm);
        free_move_nodes(epd.Pv);
        epd.Bm = epd.Pv = nullptr;
        if (stored != 0) return give_up(dbh, file, BookStatusText);
        records++;
        if (records % ProgressEvery == 0) show_progress("EPD record", records);
    }
    if (std::ferror(file)) return read_failure(dbh, file, name);
    show_progress("EPD record", records);
    if (finish_import(dbh, file) != ImportDone) return ImportStopped;
    print_and_log("\nDone.\n");
    warn_faults("File", refused);
    return ImportDone;
}
