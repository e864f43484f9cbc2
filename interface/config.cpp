// The settings: their defaults, the reader of config.dat (one key and one
// value word per line), the summary it prints, the book check and the PGN
// file it opens.
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "book/book.h"
#include "interface/interface.h"
#include "search/search.h"

// Longest settings line; one more character ends the reading.
constexpr int MaxConfigLine = 511;
// No hash table is made larger than this many bytes.
constexpr uint64_t MaxTableBytes = uint64_t{1} << 31;
// Size words above this many units are treated as this many (keeps the
// byte arithmetic far from overflow; the byte limit applies anyway).
constexpr int64_t MaxSizeUnits = int64_t{1} << 40;
// Tablebase cache, in megabytes.
constexpr int32_t MinEgtbCacheMb = 1, MaxEgtbCacheMb = 2047;
constexpr const char *ConfigNames[] = {"config.dat", "CONFIG.DAT", "Config.dat"};

int32_t BookLearn = 1;
int32_t MultiPvLines = 1;
FILE *PgnFile = nullptr;

// One key of config.dat and what its value word does.
using SettingHandler = void (*)(const char *value);
struct SettingEntry {
    const char *Key;
    SettingHandler Apply;
};

static void set_hash_size(const char *value);
static void set_pawn_hash_size(const char *value);
static void set_ecache_size(const char *value);
static void set_game_style(const char *value);
static void set_egtb_path(const char *value);
static void set_egtb_cache(const char *value);
static void set_book_file(const char *value);
static void set_resign_margin(const char *value);
static void set_use_book(const char *value);
static void set_book_random(const char *value);
static void set_display_margin(const char *value);
static void set_language(const char *value);
static void set_logging(const char *value);
static void set_coord_mode(const char *value);
static void set_book_width(const char *value);
static void set_book_learn(const char *value);
static void set_batch_file(const char *value);
static void apply_line(char *line);
static void check_book_file();

static constexpr SettingEntry Settings[] = {
    {"HASH_SIZE", set_hash_size},
    {"PAWN_HASH_SIZE", set_pawn_hash_size},
    {"ECACHE_SIZE", set_ecache_size},
    {"GAME_STYLE", set_game_style},
    {"EGTB_PATH", set_egtb_path},
    {"EGTB_CSIZE", set_egtb_cache},
    {"BOOK_FILE", set_book_file},
    {"RESIGN_MARGIN", set_resign_margin},
    {"USE_BOOK", set_use_book},
    {"BOOK_RANDOM", set_book_random},
    {"DISPLAY_MARGIN", set_display_margin},
    {"LANGUAGE", set_language},
    {"LOGGING", set_logging},
    {"COORD_MODE", set_coord_mode},
    {"BOOK_WIDTH", set_book_width},
    {"BOOK_LEARN", set_book_learn},
    {"BATCH_FILE", set_batch_file},
};

// The runtime's integer conversion (leading digits, optional sign, 0 for no
// number), saturated to the int range instead of overflowing.
int32_t parse_int(const char *text) {
    long long n = strtoll(text, nullptr, 10);
    if (n > INT32_MAX) return INT32_MAX;
    if (n < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(n);
}

// Entries of a table from its size word, within the table limits.
uint32_t table_entries(const char *value, uint32_t entry_bytes, uint32_t minimum) {
    // 1. The number and its unit (the word's last character). A negative
    // size asks for the smallest table, as 0 does.
    int64_t n = strtoll(value, nullptr, 10);
    if (n < 0) n = 0;
    if (n > MaxSizeUnits) n = MaxSizeUnits;
    size_t length = strlen(value);
    char unit = length ? value[length - 1] : '\0';
    // 2. Bytes, then whole entries.
    int64_t bytes;
    if (unit == 'K' || unit == 'k')
        bytes = n * 1024;
    else if (unit == 'B' || unit == 'b')
        bytes = n + 1;
    else
        bytes = n * 1048576;
    uint64_t entries = bytes > 0 ? static_cast<uint64_t>(bytes) / entry_bytes : 0;
    // 3. Within the table limits.
    uint64_t maximum = MaxTableBytes / entry_bytes;
    if (entries < minimum) entries = minimum;
    if (entries > maximum) entries = maximum;
    // 4. Down to a power of two.
    return static_cast<uint32_t>(uint64_t{1} << (63 - __builtin_clzll(entries)));
}

// A size key without a value word leaves its table as it is.
static void set_hash_size(const char *value) {
    if (*value) HashSize = table_entries(value, TransEntryBytes, 2);
}

// As HASH_SIZE, for the pawn hash.
static void set_pawn_hash_size(const char *value) {
    if (*value) PawnHashSize = table_entries(value, PawnHashEntryBytes, 1);
}

// As HASH_SIZE, for the evaluation cache.
static void set_ecache_size(const char *value) {
    if (*value) ECacheSize = table_entries(value, ECacheEntryBytes, 1);
}

// solid, normal, aggressive (also spelt agressive); other words change nothing.
static void set_game_style(const char *value) {
    if (!strcmp(value, "solid"))
        PlayStyle = 0;
    else if (!strcmp(value, "normal"))
        PlayStyle = 1;
    else if (!strcmp(value, "agressive") || !strcmp(value, "aggressive"))
        PlayStyle = 2;
}

// The directory list is cut to what EgtbPath holds.
static void set_egtb_path(const char *value) {
    snprintf(EgtbPath, sizeof EgtbPath, "%s", value);
}

// Megabytes, kept within the cache limits.
static void set_egtb_cache(const char *value) {
    int32_t mb = parse_int(value);
    if (mb < MinEgtbCacheMb) mb = MinEgtbCacheMb;
    if (mb > MaxEgtbCacheMb) mb = MaxEgtbCacheMb;
    EgtbCacheSize = int64_t{mb} << 20;
}

// The book's base name.
static void set_book_file(const char *value) {
    BookFile = value;
}

// Centipawns.
static void set_resign_margin(const char *value) {
    ResignMargin = parse_int(value);
}

// Only "no" switches the book off.
static void set_use_book(const char *value) {
    if (!strcmp(value, "no")) UseBook = 0;
}

// Any word but "no" picks book moves at random.
static void set_book_random(const char *value) {
    BookRandom = strcmp(value, "no") != 0;
}

// Plies, kept in 1/64 ply.
static void set_display_margin(const char *value) {
    int32_t plies = parse_int(value);
    if (plies > INT32_MAX / 64) plies = INT32_MAX / 64;
    if (plies < INT32_MIN / 64) plies = INT32_MIN / 64;
    DisplayMargin = plies * 64;
}

// The piece letters of the language named exactly; other names change nothing.
static void set_language(const char *value) {
    for (const LanguageEntry &language : LanguageTable) {
        if (!strcmp(value, language.Name)) {
            PieceLetters = language.Letters;
            return;
        }
    }
}

// Any word but "no" creates the log anew; a second LOGGING line replaces the
// first one's file.
static void set_logging(const char *value) {
    if (!strcmp(value, "no")) return;
    if (LogFile) fclose(LogFile);
    LogFile = fopen("zorbel.log", "w");
}

// Only "yes" shows moves in coordinates.
static void set_coord_mode(const char *value) {
    if (!strcmp(value, "yes")) CoordMode = 1;
}

// Book moves considered; 0 means all of them.
static void set_book_width(const char *value) {
    BookWidth = parse_int(value);
    if (BookWidth == 0) BookWidth = 255;
}

// Only "no" switches learning off.
static void set_book_learn(const char *value) {
    if (!strcmp(value, "no")) BookLearn = 0;
}

// The last BATCH_FILE line names the batch file. One that is no regular
// file is refused: a FIFO would hang the start-up.
static void set_batch_file(const char *value) {
    if (BatchFile) fclose(BatchFile);
    BatchFile = file_open_input_told(value);
}

// Every setting at its default.
void set_default_settings() {
    HashSize = 0x80000;
    PawnHashSize = 0x20000;
    ECacheSize = 0x8000;
    PlayStyle = 0;
    EgtbPath[0] = '\0';
    EgtbCacheSize = 0x100000;
    BookFile = "libro";
    ResignMargin = -900;
    UseBook = 3;
    BookRandom = 1;
    DisplayMargin = 320;
    CoordMode = 0;
    BookWidth = 255;
    BookLearn = 1;
    set_language("Spanish");
    UciMode = 0;
    CONTROL_IN = 20000;
    MaxSearchDepth = 2240;
    MultiPvLines = 1;
}

// Applies a known key; unknown keys are ignored.
void apply_setting(const char *key, const char *value) {
    for (const SettingEntry &setting : Settings) {
        if (!strcmp(key, setting.Key)) {
            setting.Apply(value);
            return;
        }
    }
}

// Splits a settings line into its key and value word and applies them;
// empty lines and comments ('#' in the first column) are skipped.
static void apply_line(char *line) {
    if (line[0] == '\0' || line[0] == '#') return;
    char *key = line + strspn(line, " \t");
    char *key_end = key + strcspn(key, " \t");
    char *value = key_end + strspn(key_end, " \t");
    value[strcspn(value, " \t")] = '\0';
    *key_end = '\0';
    apply_setting(key, value);
}

// Reads and applies lines of at most MaxConfigLine characters, carriage
// returns dropped; an overlong line ends the reading.
int read_settings_lines(FILE *file) {
    char line[MaxConfigLine + 1];
    for (;;) {
        int length = 0, c;
        while ((c = fgetc(file)) != EOF && c != '\n') {
            if (c == '\r') continue;
            if (length == MaxConfigLine) {
                print_and_log("Error!!! (Line exceeds maximum legnth)\n");
                return 0;
            }
            line[length++] = static_cast<char>(c);
        }
        line[length] = '\0';
        if (c == EOF && length == 0) return 1;
        apply_line(line);
        if (c == EOF) return 1;
    }
}

// Table sizes, tablebase path, resign margin and book use.
void print_settings_summary() {
    print_and_log("HASH_SIZE: %" PRIu32 " entries / %0.2f MB\n", HashSize,
                  static_cast<double>(HashSize / 65536));
    print_and_log("PAWN_HASH_SIZE: %" PRIu32 " entries / %0.2f MB\n", PawnHashSize,
                  static_cast<double>(PawnHashSize / 43690));
    print_and_log("ECACHE_SIZE: %" PRIu32 " entries / %0.2f MB\n", ECacheSize,
                  ECacheSize / 65536.0);
    print_and_log("EGTB_PATH: %s\n", EgtbPath);
    print_and_log("RMARGIN: %d\n", ResignMargin);
    print_and_log("USE_BOOK: %s\n", UseBook ? "yes" : "no");
}

// The book stays off for the run when its index file is not there.
static void check_book_file() {
    std::string index_name = BookFile + ".ind";
    // Only a regular file can be a book: opening a FIFO would wait for good.
    FILE *index = file_open_input(index_name.c_str());
    print_and_log("Trying to open %s... %sound\n", BookFile.c_str(), index ? "F" : "Not f");
    if (index)
        fclose(index);
    else
        BookFile.clear();
}

// The settings at start-up, in their fixed order.
void read_config_file() {
    // 1. Defaults.
    set_default_settings();
    // 2. Banner.
    print_and_log("\n%s v%s\nChess engine for xboard, UCI and the console\n\n", ProgramName,
                  ProgramVersion);
    // 3. The settings file under its three spellings.
    FILE *file = nullptr;
    for (const char *name : ConfigNames) {
        if ((file = file_open_input_told(name))) break;
    }
    if (!file) {
        print_and_log("Couldn't find config.dat file. Using defaults.\n");
        return;
    }
    // 4-5. The lines.
    read_settings_lines(file);
    fclose(file);
    // 6. Summary.
    print_settings_summary();
    // 7. Book check.
    check_book_file();
    // 8-9. Book choice and the PGN file.
    print_and_log("BOOK_RANDOM: %s\n\n", BookRandom ? "yes" : "no");
    print_and_log("\nType \"help\" for a list of available commands.\n");
    PgnFile = fopen("zorbel.pgn", "a");
}
