// POSIX implementation of the OS layer.
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Size of a huge page of the hash tables.
constexpr uint64_t HugePageBytes = uint64_t{2} << 20;

static uint32_t RandomState = 1;

FileFaultRoutine FileFaultHook = nullptr;

// What the fault hook has a call do, errno set for a failure; with no hook
// set (always, outside the crash tests), the call goes on.
static inline int fault_for(int call, int fd, uint64_t offset, uint64_t length) {
    if (FileFaultHook == nullptr) [[likely]]
        return FileCallGoesOn;
    const int action = FileFaultHook(call, fd, offset, length);
    if (action == FileCallFails) errno = EIO;
    return action;
}

// Milliseconds of the monotonic clock since the first call, so that the
// 32-bit stamps start small whatever the machine's uptime.
static uint64_t monotonic_ms() {
    static const uint64_t Start = [] {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<uint64_t>(ts.tv_sec) * 1000u +
               static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    }();
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u -
           Start;
}

uint32_t tick_count_ms() {
    return static_cast<uint32_t>(monotonic_ms());
}

// Centisecond stamps count from the first call too: differences stay exact
// for 248 days of running, not only until the uptime passes a mask.
int32_t tick_count_cs() {
    return static_cast<int32_t>(monotonic_ms() / 10);
}

void sleep_ms(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

int stdin_has_input() {
    pollfd pfd{0, POLLIN, 0};
    int r = poll(&pfd, 1, 0);
    if (r <= 0) return 0;
    return (pfd.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) ? 1 : 0;
}

int read_stdin(char *buf, int max) {
    for (;;) {
        ssize_t n = read(0, buf, static_cast<size_t>(max));
        if (n >= 0) return static_cast<int>(n);
        if (errno != EINTR) return -1;
    }
}

void *alloc_table_memory_unzeroed(uint64_t bytes) {
    if (bytes < HugePageBytes) return malloc(bytes);
    uint64_t rounded = (bytes + HugePageBytes - 1) & ~(HugePageBytes - 1);
    void *memory = aligned_alloc(HugePageBytes, rounded);
    if (memory == nullptr) return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    return memory;
}

void *alloc_table_memory(uint64_t bytes) {
    void *memory = alloc_table_memory_unzeroed(bytes);
    return memory == nullptr ? nullptr : memset(memory, 0, bytes);
}

void release_free_memory() {
    malloc_trim(0);
}

// The linear congruential generator of the classic C runtimes: the same
// 15-bit range its callers were tuned for.
void seed_random15(uint32_t seed) {
    RandomState = seed;
}

// The wall clock's nanoseconds change between any two starts; the process
// id and the monotonic clock separate starts within one clock tick. The
// mix (splitmix64's finaliser) spreads every input bit over the seed, so
// the first number drawn after it is as random as any later one.
uint32_t process_random_seed() {
    timespec wall, mono;
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    uint64_t x =
        static_cast<uint64_t>(wall.tv_sec) * 1000000000u + static_cast<uint64_t>(wall.tv_nsec);
    x ^= static_cast<uint64_t>(getpid()) << 40;
    x ^= static_cast<uint64_t>(mono.tv_nsec) << 20 ^ static_cast<uint64_t>(mono.tv_sec);
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return static_cast<uint32_t>(x ^ (x >> 32));
}

int random15() {
    RandomState = RandomState * 214013u + 2531011u;
    return static_cast<int>((RandomState >> 16) & 0x7fff);
}

int file_open_rw(const char *path) {
    int fd;
    do
        fd = open(path, O_RDWR | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int file_open_read(const char *path) {
    int fd;
    do
        fd = open(path, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int file_write_denied(int error) {
    return error == EACCES || error == EROFS || error == EPERM;
}

int file_create_unique(char *pattern) {
    if (fault_for(FileCreateCall, -1, 0, 0) != FileCallGoesOn) return -1;
    int fd = mkostemp(pattern, O_CLOEXEC);
    // mkostemp makes the file private; what it becomes (a book) is an
    // ordinary file of the user's, with the permissions the umask gives.
    if (fd >= 0) {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    return fd;
}

int file_create_truncate(const char *path) {
    if (fault_for(FileCreateCall, -1, 0, 0) != FileCallGoesOn) return -1;
    int fd;
    do
        fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int file_create_unnamed(const char *directory, const char *name) {
    if (fault_for(FileCreateCall, -1, 0, 0) != FileCallGoesOn) return -1;
    int fd;
    do
        fd = open(directory, O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    std::string path = std::string(directory) + "/" + name;
    do
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) unlink(path.c_str());
    return fd;
}

int64_t file_read_at(int fd, void *buf, size_t len, uint64_t offset) {
    size_t done = 0;
    while (done < len) {
        ssize_t n = pread(fd, static_cast<char *>(buf) + done, len - done,
                          static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

// Writes all of buf at offset, or at the end of an O_APPEND file for an
// offset of AppendAtEnd; a short write goes on where it stopped.
constexpr uint64_t AppendAtEnd = ~0ull;
static int write_all(int fd, const void *buf, size_t len, uint64_t offset) {
    size_t done = 0;
    while (done < len) {
        const char *from = static_cast<const char *>(buf) + done;
        ssize_t n = offset == AppendAtEnd
                        ? write(fd, from, len - done)
                        : pwrite(fd, from, len - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

int file_write_at(int fd, const void *buf, size_t len, uint64_t offset) {
    if (fault_for(FileWriteCall, fd, offset, len) != FileCallGoesOn) return -1;
    return write_all(fd, buf, len, offset);
}

int file_append(int fd, const void *buf, size_t len) {
    if (fault_for(FileAppendCall, fd, 0, len) != FileCallGoesOn) return -1;
    return write_all(fd, buf, len, AppendAtEnd);
}

int64_t file_size(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

int file_truncate(int fd, uint64_t len) {
    if (fault_for(FileTruncateCall, fd, len, 0) != FileCallGoesOn) return -1;
    int r;
    do
        r = ftruncate(fd, static_cast<off_t>(len));
    while (r != 0 && errno == EINTR);
    return r;
}

int file_sync(int fd) {
    if (int action = fault_for(FileSyncCall, fd, 0, 0); action != FileCallGoesOn)
        return action == FileCallSkipped ? 0 : -1;
    int r;
    do
        r = fdatasync(fd);
    while (r != 0 && errno == EINTR);
    return r;
}

int file_sync_directory(const char *path) {
    if (int action = fault_for(FileSyncDirectoryCall, -1, 0, 0); action != FileCallGoesOn)
        return action == FileCallSkipped ? 0 : -1;
    std::string dir(path);
    size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".")
          : slash == 0               ? std::string("/")
                                     : dir.substr(0, slash);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int r;
    do
        r = fsync(fd);
    while (r != 0 && errno == EINTR);
    int saved = errno;
    close(fd);
    errno = saved;
    return r;
}

int file_close(int fd) {
    return close(fd);
}

// Open-file-description locks: unlike flock, a failed conversion from
// shared to exclusive keeps the shared lock, so a reader that cannot have
// the book alone still holds its place.
int file_lock(int fd, int kind) {
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = kind == FileLockExclusive ? F_WRLCK : kind == FileLockShared ? F_RDLCK : F_UNLCK;
    fl.l_whence = SEEK_SET;
    int r;
    do
        r = fcntl(fd, F_OFD_SETLK, &fl);
    while (r != 0 && errno == EINTR);
    if (r != 0 && errno == EACCES) errno = EAGAIN;
    return r;
}

int file_exists(const char *path) {
    struct stat st;
    if (stat(path, &st) == 0) return 1;
    return errno == ENOENT ? 0 : -1;
}

int file_rename_new(const char *from, const char *to) {
    if (fault_for(FileRenameCall, -1, 0, 0) != FileCallGoesOn) return -1;
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // File systems without the no-replace flag: a hard link fails on an
    // existing name just as well.
    if (link(from, to) != 0) return -1;
    unlink(from);
    return 0;
}

int file_rename(const char *from, const char *to) {
    if (fault_for(FileRenameCall, -1, 0, 0) != FileCallGoesOn) return -1;
    return rename(from, to);
}

int file_remove(const char *path) {
    if (fault_for(FileRemoveCall, -1, 0, 0) != FileCallGoesOn) return -1;
    if (unlink(path) == 0 || errno == ENOENT) return 0;
    return -1;
}

// The look before the open keeps devices from being opened at all; the
// look at what was opened is the one that counts, as the name may have
// changed hands in between. The open itself does not block: a FIFO opened
// without O_NONBLOCK waits for a writer that may never come.
FILE *file_open_input(const char *path) {
    struct stat st;
    if (stat(path, &st) != 0) return nullptr;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return nullptr;
    }
    int fd;
    do
        fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    const int looked = fstat(fd, &st);
    if (looked != 0 || !S_ISREG(st.st_mode)) {
        const int saved = looked != 0 ? errno : EINVAL;
        close(fd);
        errno = saved;
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE *file = fdopen(fd, "r");
    if (file == nullptr) {
        const int saved = errno;
        close(fd);
        errno = saved;
    }
    return file;
}

FILE *file_open_input_told(const char *path) {
    FILE *file = file_open_input(path);
    if (file == nullptr && errno == EINVAL) {
        print_and_log("Error: %s is not a regular file\n", path);
        errno = EINVAL;
    }
    return file;
}
