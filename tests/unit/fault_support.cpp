#include "tests/unit/fault_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "platform/platform.h"
#include "tests/unit/book_support.h"
#include "tests/unit/support.h"

// Where books in memory go, when the system has it.
constexpr char MemoryDirectory[] = "/dev/shm";

const CrashModel CrashModels[3] = {
    {CrashKeepsWrites, "killed"},
    {CrashLosesUnsynced, "power cut, unsynced writes lost"},
    {CrashKeepsLastWrite, "power cut, only the last unsynced write of each file kept"},
};

namespace {

// A write (or a truncation) not yet synced: where it went and what the
// file held there before, and the file's length before it.
struct Unsynced {
    bool truncation;
    uint64_t offset, length;
    std::vector<uint8_t> old_bytes;
    uint64_t old_size;
};

// The unsynced changes of one file, oldest first, and a descriptor of its
// own that stays open when the book closes or removes the file.
struct FileAccount {
    int fd;
    std::vector<Unsynced> changes;
};

// The state of the hook: calls seen, the call that crashes or fails (0
// for none) and how, the trace being recorded, the power cut's account.
struct Faults {
    int calls = 0;
    int stop_at = 0;
    bool crash = false;
    int crash_model = CrashKeepsWrites;
    bool fail_after = false;
    std::vector<int> *trace = nullptr;
    std::map<std::pair<dev_t, ino_t>, FileAccount> files;
};

Faults State;

FileAccount *account_of(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return nullptr;
    auto [entry, added] = State.files.try_emplace({st.st_dev, st.st_ino});
    if (added) entry->second.fd = dup(fd);
    return &entry->second;
}

std::vector<uint8_t> read_range(int fd, uint64_t offset, uint64_t length) {
    std::vector<uint8_t> bytes(length);
    ssize_t n = pread(fd, bytes.data(), length, static_cast<off_t>(offset));
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
}

uint64_t size_of(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Notes what a write or truncation is about to change.
void note_change(int call, int fd, uint64_t offset, uint64_t length) {
    FileAccount *file = account_of(fd);
    if (file == nullptr) return;
    const uint64_t size = size_of(fd);
    if (call == FileTruncateCall) {
        // offset is the new length: what goes is the tail past it.
        file->changes.push_back(
            {true, offset, size > offset ? size - offset : 0,
             offset < size ? read_range(fd, offset, size - offset) : std::vector<uint8_t>(), size});
        return;
    }
    if (call == FileAppendCall) offset = size;
    file->changes.push_back({false, offset, length, read_range(fd, offset, length), size});
}

// Puts a file back as it was at its last sync, keeping the last unsynced
// write when keep_last says so.
void lose_unsynced(FileAccount *file, bool keep_last) {
    if (file->changes.empty()) return;
    const Unsynced last = file->changes.back();
    const std::vector<uint8_t> kept = read_range(file->fd, last.offset, last.length);
    for (auto change = file->changes.rbegin(); change != file->changes.rend(); ++change) {
        if (!change->old_bytes.empty() &&
            pwrite(file->fd, change->old_bytes.data(), change->old_bytes.size(),
                   static_cast<off_t>(change->offset)) < 0)
            _exit(CrashedStatus + 1);
        if (ftruncate(file->fd, static_cast<off_t>(change->old_size)) != 0)
            _exit(CrashedStatus + 1);
    }
    if (!keep_last) return;
    if (last.truncation ? ftruncate(file->fd, static_cast<off_t>(last.offset)) != 0
                        : !kept.empty() && pwrite(file->fd, kept.data(), kept.size(),
                                                  static_cast<off_t>(last.offset)) < 0)
        _exit(CrashedStatus + 1);
}

[[noreturn]] void crash_here() {
    if (State.crash_model != CrashKeepsWrites)
        for (auto &entry : State.files)
            lose_unsynced(&entry.second, State.crash_model == CrashKeepsLastWrite);
    _exit(CrashedStatus);
}

int fault_hook(int call, int fd, uint64_t offset, uint64_t length) {
    const int k = ++State.calls;
    if (State.trace != nullptr) State.trace->push_back(call);
    if (k == State.stop_at) {
        if (State.crash) crash_here();
        return FileCallFails;
    }
    if (State.fail_after && State.stop_at != 0 && k > State.stop_at) return FileCallFails;
    const bool changes =
        call == FileWriteCall || call == FileAppendCall || call == FileTruncateCall;
    if (changes && State.crash_model != CrashKeepsWrites) note_change(call, fd, offset, length);
    if (call == FileSyncCall && State.crash_model != CrashKeepsWrites)
        if (FileAccount *file = account_of(fd)) file->changes.clear();
    // Directory entries count as synced the moment they change.
    return call == FileSyncCall || call == FileSyncDirectoryCall ? FileCallSkipped : FileCallGoesOn;
}

// Puts the hook in place with a fresh state.
void install_hook(int stop_at, bool crash, bool fail_after) {
    State = Faults();
    State.stop_at = stop_at;
    State.crash = crash;
    State.fail_after = fail_after;
    FileFaultHook = fault_hook;
}

// What was in place before each helper that lives put its own hook
// there, the latest last.
std::vector<std::pair<FileFaultRoutine, Faults>> SavedHooks;

void save_hook() {
    SavedHooks.emplace_back(FileFaultHook, State);
}

void restore_hook() {
    FileFaultHook = SavedHooks.back().first;
    State = SavedHooks.back().second;
    SavedHooks.pop_back();
}

} // namespace

CallTrace trace_file_calls(const std::function<int()> &work) {
    CallTrace trace;
    save_hook();
    install_hook(0, false, false);
    State.trace = &trace.calls;
    trace.result = work();
    restore_hook();
    return trace;
}

int removals_before(const CallTrace &trace, int k) {
    int removals = 0;
    for (int i = 0; i + 1 < k && i < static_cast<int>(trace.calls.size()); i++)
        removals += trace.calls[i] == FileRemoveCall;
    return removals;
}

int run_crashed_at(const std::function<int()> &work, int k, int crash) {
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "cannot fork";
        return -1;
    }
    if (pid == 0) {
        if (freopen("/dev/null", "w", stdout) == nullptr) _exit(CrashedStatus + 2);
        install_hook(k, true, false);
        State.crash_model = crash;
        const int result = work();
        _exit(result < 0 || result >= CrashedStatus ? CrashedStatus - 1 : result);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        ADD_FAILURE() << "the child did not exit, status " << status;
        return -1;
    }
    return WEXITSTATUS(status);
}

SyncsSkipped::SyncsSkipped() {
    save_hook();
    install_hook(0, false, false);
}

SyncsSkipped::~SyncsSkipped() {
    restore_hook();
}

FailingCall::FailingCall(int k, bool every) {
    save_hook();
    install_hook(k, false, every);
}

FailingCall::~FailingCall() {
    restore_hook();
}

BookFiles book_files(const std::string &base) {
    return {read_file(index_path(base)), read_file(data_path(base)), read_file(journal_path(base))};
}

// Writes bytes over the file at path in place, then cuts it to their
// length: a file emptied and written anew would be flushed to the disk on
// its close by some file systems (ext4's auto_da_alloc), and the tests that
// put a book back thousands of times would wait on a busy disk.
static void write_in_place(const std::string &path, const std::vector<uint8_t> &bytes) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
    close(fd);
}

void put_book_files(const std::string &base, const BookFiles &files) {
    write_in_place(index_path(base), files.index);
    write_in_place(data_path(base), files.data);
    if (files.journal.empty())
        std::remove(journal_path(base).c_str());
    else
        write_in_place(journal_path(base), files.journal);
}

MemoryScratch::MemoryScratch() {
    const char *saved = getenv("TEST_TMPDIR");
    had_saved = saved != nullptr;
    if (had_saved) saved_dir = saved;
    struct stat st;
    if (stat(MemoryDirectory, &st) != 0 || !S_ISDIR(st.st_mode)) return;
    dir = std::string(MemoryDirectory) + "/zorbel-" + std::to_string(getpid()) + "-" +
          test_file_name() + "/";
    remove_tree(dir);
    if (mkdir(dir.c_str(), 0700) != 0) {
        ADD_FAILURE() << "cannot make " << dir;
        dir.clear();
        return;
    }
    setenv("TEST_TMPDIR", dir.c_str(), 1);
}

MemoryScratch::~MemoryScratch() {
    if (dir.empty()) return;
    if (had_saved)
        setenv("TEST_TMPDIR", saved_dir.c_str(), 1);
    else
        unsetenv("TEST_TMPDIR");
    remove_tree(dir);
}

int with_output_kept(const std::function<int()> &work, std::string *out) {
    const std::string path = testing::TempDir() + "kept_output";
    fflush(stdout);
    const int saved = dup(1);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (saved < 0 || fd < 0 || dup2(fd, 1) < 0) {
        ADD_FAILURE() << "cannot send the output to " << path;
        return -1;
    }
    const int result = work();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(fd);
    const std::vector<uint8_t> bytes = read_file(path);
    out->assign(bytes.begin(), bytes.end());
    std::remove(path.c_str());
    return result;
}
