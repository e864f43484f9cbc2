/*
 * Exercises the platform layer: the random generator, the tick counters across a sleep, and the
 * file calls with a fault hook installed. The hook writes its arguments into one global record and
 * returns the answer stored there beforehand, so a file call can be made to fail, be skipped or go
 * on without a real disk error. A test therefore fills the record, installs the hook, makes the
 * call and removes the hook before it reads the file back.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/platform.h"
#include "tests/unit/support.h"

// Callers scale random15 by 32767: the whole range must be reachable and
// nothing outside it; a seed repeats its sequence.
TEST(Platform, Random15RangeAndRepeatability) {
    seed_random15(12345);
    // Each extreme starts at the opposite end, so the checks after the loop pass only if 0 and
    // Random15Max were really drawn.
    int lo = Random15Max, hi = 0;
    int first[8];
    for (int i = 0; i < 200000; i++) {
        int v = random15();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, Random15Max);
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
        if (i < 8) first[i] = v;
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, Random15Max);
    seed_random15(12345);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(random15(), first[i]);
}

TEST(Platform, ClockAdvancesAcrossSleep) {
    int32_t before = tick_count_cs();
    uint32_t ms = tick_count_ms();
    sleep_ms(30);
    // The unsigned difference stays right even if the counter wraps during the sleep. The bounds
    // of 25 ms and 2 cs for a 30 ms sleep leave room for coarse clock steps.
    EXPECT_GE(tick_count_ms() - ms, 25u);
    EXPECT_GE(tick_count_cs() - before, 2);
}

namespace {

// What the fault hook of the tests below was told last, and what it makes
// the call do.
struct HookLog {
    int call, fd;
    uint64_t offset, length;
    int asked;
};
HookLog Told;
int tell_and_answer(int call, int fd, uint64_t offset, uint64_t length) {
    Told.call = call;
    Told.fd = fd;
    Told.offset = offset;
    Told.length = length;
    return Told.asked;
}

} // namespace

// Every call that changes a file or a directory asks the fault hook first,
// naming itself (and for a write where and how much): failed, it returns
// -1 with EIO and changes nothing; a skipped sync reports success.
TEST(Platform, FileCallsAskTheFaultHook) {
    const std::string dir = testing::TempDir(), path = dir + "fault_hook",
                      other = dir + "fault_hook_other";
    // A file left by an earlier run would make the file_exists check in the loop fail.
    std::remove(other.c_str());
    int fd = file_create_truncate(path.c_str());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(file_write_at(fd, "abcdef", 6, 0), 0);
    struct Case {
        const char *what;
        int call;
        // True when the hook should be told the open descriptor; the calls that go by path must
        // report -1.
        bool on_fd;
        // What the hook should be told: the write of 3 bytes at 2 gives 2 and 3, an append gives
        // offset 0, and a truncation gives its new size as the offset.
        uint64_t offset, length;
        std::function<int()> run;
    };
    char pattern[256];
    const Case cases[] = {
        {"create", FileCreateCall, false, 0, 0,
         [&] { return file_create_truncate(other.c_str()); }},
        {"create unique", FileCreateCall, false, 0, 0,
         [&] {
             snprintf(pattern, sizeof pattern, "%sfault_XXXXXX", dir.c_str());
             return file_create_unique(pattern);
         }},
        {"create unnamed", FileCreateCall, false, 0, 0,
         [&] { return file_create_unnamed(dir.c_str(), "fault_unnamed"); }},
        {"write", FileWriteCall, true, 2, 3, [&] { return file_write_at(fd, "XYZ", 3, 2); }},
        {"append", FileAppendCall, true, 0, 2, [&] { return file_append(fd, "gh", 2); }},
        {"truncate", FileTruncateCall, true, 1, 0, [&] { return file_truncate(fd, 1); }},
        {"sync", FileSyncCall, true, 0, 0, [&] { return file_sync(fd); }},
        {"directory sync", FileSyncDirectoryCall, false, 0, 0,
         [&] { return file_sync_directory(path.c_str()); }},
        {"rename", FileRenameCall, false, 0, 0,
         [&] { return file_rename(path.c_str(), other.c_str()); }},
        {"rename to a new name", FileRenameCall, false, 0, 0,
         [&] { return file_rename_new(path.c_str(), other.c_str()); }},
        {"remove", FileRemoveCall, false, 0, 0, [&] { return file_remove(path.c_str()); }},
    };
    for (const Case &c : cases) {
        Told = {0, 0, 0, 0, FileCallFails};
        FileFaultHook = tell_and_answer;
        errno = 0;
        const int result = c.run();
        // Copied at once, because later library calls may overwrite errno.
        const int error = errno;
        FileFaultHook = nullptr;
        EXPECT_EQ(result, -1) << c.what;
        EXPECT_EQ(error, EIO) << c.what;
        EXPECT_EQ(Told.call, c.call) << c.what;
        EXPECT_EQ(Told.fd, c.on_fd ? fd : -1) << c.what;
        EXPECT_EQ(Told.offset, c.offset) << c.what;
        EXPECT_EQ(Told.length, c.length) << c.what;
        // The file must be intact after each failure, which also lets the next case start from the
        // same six bytes.
        EXPECT_EQ(file_text(path), "abcdef") << c.what;
        EXPECT_EQ(file_exists(other.c_str()), 0) << c.what;
    }
    Told.asked = FileCallSkipped;
    FileFaultHook = tell_and_answer;
    EXPECT_EQ(file_sync(fd), 0);
    EXPECT_EQ(file_sync_directory(path.c_str()), 0);
    Told.asked = FileCallGoesOn;
    // Three bytes at offset 2 replace "cde" in "abcdef", which gives "abXYZf".
    EXPECT_EQ(file_write_at(fd, "XYZ", 3, 2), 0);
    FileFaultHook = nullptr;
    EXPECT_EQ(file_text(path), "abXYZf");
    file_close(fd);
    std::remove(path.c_str());
}
