// The settings reader: table sizes, value words, the line limit and the
// summary lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/board.h"
#include "book/book.h"
#include "interface/interface.h"
#include "search/search.h"
#include "tests/unit/support.h"

namespace {

// Settings are process-wide globals, so the fixture restores the defaults before each test and
// again afterwards; an expectation of a default value rests on that. Within one test nothing is
// reset between reads: a second read_text works on what the first one left, and several tests use
// this to show that a line changed nothing.
class Settings : public testing::Test {
  protected:
    void SetUp() override { set_default_settings(); }
    void TearDown() override {
        set_default_settings();
        close_settings_files();
    }

    // Reads the text as a settings file; returns what it printed.
    static std::string read_text(const std::string &text, int *result = nullptr) {
        // The stream reads straight from the string's own buffer, which therefore has to outlive
        // it. Mode "r" never writes, which makes casting away const acceptable here.
        FILE *file = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
        testing::internal::CaptureStdout();
        int r = read_settings_lines(file);
        std::string out = testing::internal::GetCapturedStdout();
        fclose(file);
        // Callers that check just the settings or the printed text leave result null.
        if (result) *result = r;
        return out;
    }
};

// Value is the size word as it would stand in the file; Entries is the expected count for entries
// of EntryBytes each, with Minimum as the lowest count allowed.
struct SizeCase {
    const char *Value;
    uint32_t EntryBytes, Minimum, Entries;
};

TEST_F(Settings, TableSizesFollowUnitRoundingAndLimits) {
    const SizeCase cases[] = {
        {"32", 16, 2, 2097152},                    // megabytes by default
        {"32M", 16, 2, 2097152},                   // M is megabytes too
        {"100", 16, 2, 4194304},                   // 6553600 rounded down to a power of two
        {"512K", 24, 1, 16384},                    // 21845 rounded down
        {"512k", 24, 1, 16384},                    // lower-case unit
        {"1K", 16, 1, 64},                         // 1024 / 16
        {"15B", 16, 1, 1},                         // (15 + 1) / 16
        {"14b", 16, 1, 1},                         // 15 / 16 is 0, raised to one entry
        {"0", 24, 1, 1},                           // nothing becomes one entry
        {"0", 16, 2, 2},                           // the transposition table keeps a bucket
        {"-5", 16, 2, 2},                          // negative sizes are raised too
        {"abc", 16, 1, 1},                         // no number
        {"99999999999999999999", 16, 2, 1u << 27}, // capped, never wrapped
        {"100000", 24, 1, 1u << 26},               // the byte limit keeps whole entries
    };
    // The two capped cases share a limit of 2^31 bytes: with 16-byte entries that is 2^27 exactly,
    // with 24-byte entries 2^31 / 24 = 89478485, which rounds down to 2^26.
    for (const SizeCase &c : cases)
        EXPECT_EQ(table_entries(c.Value, c.EntryBytes, c.Minimum), c.Entries) << c.Value;
}

TEST_F(Settings, SizeKeysSetTheirTables) {
    read_text("HASH_SIZE 100\nPAWN_HASH_SIZE 512K\nECACHE_SIZE 1K\n");
    EXPECT_EQ(HashSize, 4194304u);
    EXPECT_EQ(PawnHashSize, 16384u);
    EXPECT_EQ(ECacheSize, 64u);
    // A later read changes just the keys it names, and a size in bytes can take the table down to
    // one entry.
    read_text("ECACHE_SIZE 15B\n");
    EXPECT_EQ(ECacheSize, 1u);
}

// Hostile settings files: any size word, however large or negative, with
// or without a unit, gives a table of whole power-of-two entries within the
// byte limit, a negative one the same as 0, and no arithmetic overflow (the
// sanitizer build runs this too).
TEST_F(Settings, SizeKeysAtTheLimitsOfTheNumbers) {
    // Entries points at the live global, so reading through it after each read_text gives the
    // newly set size.
    struct Key {
        const char *Name;
        uint32_t *Entries;
        uint32_t EntryBytes, Minimum;
    };
    const Key keys[] = {{"HASH_SIZE", &HashSize, TransEntryBytes, 2},
                        {"PAWN_HASH_SIZE", &PawnHashSize, PawnHashEntryBytes, 1},
                        {"ECACHE_SIZE", &ECacheSize, ECacheEntryBytes, 1}};
    // The numbers lie at and beyond both ends of the signed 64-bit range, and around powers of two
    // above 32 bits, where a narrowed or multiplied value could wrap to something that looks
    // harmless.
    const char *const numbers[] = {
        "-99999999999999999999",
        "-9223372036854775808",
        "-9223372036854775807",
        "-1099511627777",
        "-4294967296",
        "-1",
        "0",
        "1",
        "4294967296",
        "1099511627777",
        "9223372036854775807",
        "99999999999999999999",
    };
    const char *const units[] = {"", "K", "k", "B", "b", "M"};
    for (const Key &key : keys) {
        for (const char *unit : units) {
            // The size for 0 is the reference for the negative numbers below; it is taken anew for
            // each key and unit.
            read_text(std::string(key.Name) + " 0" + unit + "\n");
            const uint32_t smallest = *key.Entries;
            for (const char *number : numbers) {
                const std::string word = std::string(number) + unit;
                read_text(std::string(key.Name) + " " + word + "\n");
                const uint32_t n = *key.Entries;
                EXPECT_GE(n, key.Minimum) << key.Name << " " << word;
                // This bit test would also accept n = 0, which the minimum check above rules out.
                EXPECT_EQ(n & (n - 1), 0u) << key.Name << " " << word;
                // The product is taken in 64 bits because a 32-bit one could hide an excess: 2^28
                // entries of 16 bytes are 2^32 bytes, which would wrap to 0 and pass.
                EXPECT_LE(uint64_t{n} * key.EntryBytes, uint64_t{1} << 31)
                    << key.Name << " " << word;
                if (number[0] == '-') {
                    EXPECT_EQ(n, smallest) << key.Name << " " << word;
                }
            }
        }
    }
}

TEST_F(Settings, SizeKeyWithoutValueIsIgnored) {
    // A key followed by nothing but blanks counts as having no value, and all three tables keep
    // their default sizes.
    read_text("HASH_SIZE\nPAWN_HASH_SIZE   \nECACHE_SIZE\n");
    EXPECT_EQ(HashSize, 0x80000u);
    EXPECT_EQ(PawnHashSize, 0x20000u);
    EXPECT_EQ(ECacheSize, 0x8000u);
}

TEST_F(Settings, SummaryShowsEntriesAndMegabytes) {
    // The summary reports the table in use and not the size asked for: 100 MB became 4194304
    // entries of 16 bytes, shown as 64.00 MB.
    read_text(
        "HASH_SIZE 100\nPAWN_HASH_SIZE 512K\nECACHE_SIZE 1K\nRESIGN_MARGIN -500\nUSE_BOOK no\n");
    testing::internal::CaptureStdout();
    print_settings_summary();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "HASH_SIZE: 4194304 entries / 64.00 MB\n"
                                                      "PAWN_HASH_SIZE: 16384 entries / 0.00 MB\n"
                                                      "ECACHE_SIZE: 64 entries / 0.00 MB\n"
                                                      "EGTB_PATH: \n"
                                                      "RMARGIN: -500\n"
                                                      "USE_BOOK: no\n");
}

TEST_F(Settings, DefaultSummary) {
    testing::internal::CaptureStdout();
    print_settings_summary();
    // The megabytes follow from the entry sizes: 524288 * 16 bytes is 8 MB, 131072 * 24 is 3 MB
    // and 32768 * 16 is half a megabyte.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "HASH_SIZE: 524288 entries / 8.00 MB\n"
                                                      "PAWN_HASH_SIZE: 131072 entries / 3.00 MB\n"
                                                      "ECACHE_SIZE: 32768 entries / 0.50 MB\n"
                                                      "EGTB_PATH: \n"
                                                      "RMARGIN: -900\n"
                                                      "USE_BOOK: yes\n");
}

TEST_F(Settings, ValueWordsAreExactAndCaseSensitive) {
    read_text("GAME_STYLE aggressive\n");
    EXPECT_EQ(PlayStyle, 2);
    // The capitalised word is not recognised and leaves the style at the 1 that the line before it
    // set.
    read_text("GAME_STYLE normal\nGAME_STYLE Aggressive\n");
    EXPECT_EQ(PlayStyle, 1);
    // The spelling with one g is accepted too; as the style was 1 before this read, the 2 must
    // come from this line.
    read_text("GAME_STYLE agressive\n");
    EXPECT_EQ(PlayStyle, 2);
    // An unknown word such as maybe leaves the setting as it was. A yes for USE_BOOK is stored as
    // 3, while COORD_MODE and BOOK_LEARN use 1 for on.
    read_text("USE_BOOK yes\nBOOK_LEARN maybe\nCOORD_MODE no\n");
    EXPECT_EQ(UseBook, 3);
    EXPECT_EQ(BookLearn, 1);
    EXPECT_EQ(CoordMode, 0);
    read_text("USE_BOOK no\nBOOK_LEARN no\nCOORD_MODE yes\nBOOK_RANDOM no\n");
    EXPECT_EQ(UseBook, 0);
    EXPECT_EQ(BookLearn, 0);
    EXPECT_EQ(CoordMode, 1);
    EXPECT_EQ(BookRandom, 0);
    // Key names are case-sensitive as well, so the hash size stays at its default.
    read_text("hash_size 32\n");
    EXPECT_EQ(HashSize, 0x80000u);
}

TEST_F(Settings, NumbersAndTheirScaling) {
    // Each key has its own scaling: a width of 0 becomes 255, the display margin is multiplied by
    // 64 (4 gives 256), the resign margin is stored as written, and the tablebase cache is given
    // in megabytes.
    read_text("BOOK_WIDTH 0\nDISPLAY_MARGIN 4\nRESIGN_MARGIN -500\nEGTB_CSIZE 4\n");
    EXPECT_EQ(BookWidth, 255);
    EXPECT_EQ(DisplayMargin, 256);
    EXPECT_EQ(ResignMargin, -500);
    EXPECT_EQ(EgtbCacheSize, int64_t{4} << 20);
    // Digits before the first other character count, so 12x is 12. The oversized margin is limited
    // to the largest multiple of 64 in 32 bits, 33554431 * 64 = 2147483584. For the cache just the
    // sign is checked.
    read_text("BOOK_WIDTH 12x\nDISPLAY_MARGIN 99999999999\nEGTB_CSIZE 100000\n");
    EXPECT_EQ(BookWidth, 12);
    EXPECT_EQ(DisplayMargin, (INT32_MAX / 64) * 64);
    EXPECT_GT(EgtbCacheSize, 0);
}

TEST_F(Settings, LanguageSwitchesThePieceLetters) {
    EXPECT_STREQ(PieceLetters, "PCATDR");
    // The letters start out as PCATDR, and the lower-case word does not match, so they stay.
    read_text("LANGUAGE english\n");
    EXPECT_STREQ(PieceLetters, "PCATDR");
    read_text("LANGUAGE English\n");
    EXPECT_STREQ(PieceLetters, "PNBRQK");
    // Without a value the language chosen before is kept.
    read_text("LANGUAGE\n");
    EXPECT_STREQ(PieceLetters, "PNBRQK");
}

TEST_F(Settings, TextValuesAreBounded) {
    std::string long_path(600, 'p');
    // At 410 characters this line is within the line limit, so the cut comes from the size of the
    // path buffer, which keeps one byte for the terminator.
    read_text("EGTB_PATH " + std::string(400, 'p') + "\n");
    EXPECT_EQ(strlen(EgtbPath), size_t(EgtbPathSize - 1));
    read_text("BOOK_FILE " + std::string(300, 'b') + "\n");
    EXPECT_EQ(BookFile, std::string(300, 'b'));
    // Unlike a size key, BOOK_FILE without a value does take effect: it empties the name.
    read_text("BOOK_FILE\n");
    EXPECT_EQ(BookFile, "");
}

TEST_F(Settings, CommentsBlanksAndCarriageReturns) {
    // Leading blanks, words after the value and a carriage return do not disturb a setting, and
    // the last line counts although no newline ends it.
    read_text("# HASH_SIZE 1\n\n   HASH_SIZE   32   trailing words\r\n#ECACHE_SIZE "
              "1K\nPAWN_HASH_SIZE 512K");
    EXPECT_EQ(HashSize, 2097152u);
    EXPECT_EQ(ECacheSize, 0x8000u);
    EXPECT_EQ(PawnHashSize, 16384u);
}

TEST_F(Settings, LaterValueWins) {
    // 1 MB would give 65536 entries of 16 bytes; the expected 131072 is the 2 MB of the second
    // line.
    read_text("HASH_SIZE 1\nHASH_SIZE 2\n");
    EXPECT_EQ(HashSize, 131072u);
}

TEST_F(Settings, OverlongLineEndsTheReading) {
    // Starts at the success value, so the 0 expected below has to come from the reader.
    int result = 1;
    std::string out =
        read_text("HASH_SIZE 1\n" + std::string(600, 'x') + "\nECACHE_SIZE 1K\n", &result);
    EXPECT_EQ(out, "Error!!! (Line exceeds maximum legnth)\n");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(HashSize, 65536u);    // the line before counts
    EXPECT_EQ(ECacheSize, 0x8000u); // the rest is not read
    // 511 characters are still one line.
    std::string longest = "RESIGN_MARGIN -7" + std::string(511 - 16, ' ');
    // The setting itself takes 16 characters and the blanks fill the line up to 511; the newline
    // is not counted.
    out = read_text(longest + "\n", &result);
    EXPECT_EQ(out, "");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ResignMargin, -7);
}

TEST_F(Settings, RepeatedLoggingAndBatchLinesKeepOneFile) {
    // mkdtemp writes the generated name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/zorbel-config-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string batch1 = std::string(dir) + "/one.txt", batch2 = std::string(dir) + "/two.txt";
    // Each file holds its own path as its text, so the first line read from BatchFile tells which
    // of the two is open.
    for (const std::string &name : {batch1, batch2}) {
        FILE *f = fopen(name.c_str(), "w");
        fputs(name.c_str(), f);
        fclose(f);
    }
    read_text("BATCH_FILE " + batch1 + "\nBATCH_FILE " + batch2 + "\n");
    ASSERT_NE(BatchFile, nullptr);
    char line[256] = "";
    ASSERT_NE(fgets(line, sizeof line, BatchFile), nullptr);
    EXPECT_EQ(std::string(line), batch2);
    // A file that cannot be opened leaves BatchFile null; the batch file opened before does not
    // stay in use.
    read_text("BATCH_FILE " + std::string(dir) + "/missing.txt\n");
    EXPECT_EQ(BatchFile, nullptr);
    // The files go first because rmdir removes empty directories only.
    remove(batch1.c_str());
    remove(batch2.c_str());
    rmdir(dir);
}

} // namespace
