// Zorbel's thin layer over the operating system: clock, sleep, a
// non-blocking look at standard input, the 15-bit pseudo-random generator
// the engine's callers scale by 32767, and the file calls the opening book
// needs to stay whole across crashes (positioned I/O, sync, truncation,
// advisory locks), and the output routines every layer prints through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Milliseconds from a monotonic clock; only differences are meaningful.
uint32_t tick_count_ms();

// The same clock in centiseconds, the engine's unit of time.
int32_t tick_count_cs();

// Sleep for the given number of milliseconds.
void sleep_ms(int ms);

// Nonzero when standard input has something waiting (for a pipe, a file or
// a terminal alike); end of input also counts as waiting so that a reader
// sees it at once. Never blocks and never changes the descriptor's mode.
int stdin_has_input();

// Reads up to max bytes from standard input without stdio buffering.
// Returns the number read, 0 at end of input, -1 on an error.
int read_stdin(char *buf, int max);

// Gives memory that the program has freed back to the system, so that a
// phase that freed much does not add to the peak of the next.
void release_free_memory();

// Zeroed memory for a hash table of bytes, released with free. A table of
// at least one huge page starts on a huge-page boundary and is offered to
// the kernel as huge pages: its probes go to random entries, and with small
// pages nearly every one would also miss the TLB.
void *alloc_table_memory(uint64_t bytes);
// The same memory without the zeroing, for a table its owner fills at once.
void *alloc_table_memory_unzeroed(uint64_t bytes);

// Seeds the generator; every call of random15 after it is deterministic.
void seed_random15(uint32_t seed);

// A seed for the generator that differs between processes started a moment
// apart: the clocks' finest units mixed with the process id.
uint32_t process_random_seed();

// The next pseudo-random value in 0..32767.
int random15();

// Largest value random15 returns.
constexpr int Random15Max = 32767;

// ---------------------------------------------------------------------------
// Files. Descriptors are plain ints; every call that fails returns -1 and
// leaves the reason in errno.
// ---------------------------------------------------------------------------

// Advisory lock kinds of file_lock.
constexpr int FileUnlocked = 0;
constexpr int FileLockShared = 1;
constexpr int FileLockExclusive = 2;

// Opens an existing file for reading and writing; never creates one.
int file_open_rw(const char *path);

// Opens an existing file for reading only.
int file_open_read(const char *path);

// 1 when errno, as a failed read-write open left it, says that the file
// exists but may not be written (permissions, a read-only file system, an
// immutable file), so that it may still be opened for reading.
int file_write_denied(int error);

// Creates a file of a unique name from pattern, whose last six characters
// must be "XXXXXX" and are replaced in place; opened for reading and writing.
int file_create_unique(char *pattern);

// Opens path for writing, created when absent and emptied when present.
int file_create_truncate(const char *path);

// Creates a file without a name in directory, for reading and writing: it
// goes when it is closed, or when the process dies. Where the file system
// cannot do that, the file is created as directory/name (never over an
// existing name or through a link) and its name removed at once.
int file_create_unnamed(const char *directory, const char *name);

// Reads up to len bytes at offset, going on after short reads; returns the
// number read (less than len only at the end of the file).
int64_t file_read_at(int fd, void *buf, size_t len, uint64_t offset);

// Writes all len bytes at offset; 0 on success.
int file_write_at(int fd, const void *buf, size_t len, uint64_t offset);

// Appends all len bytes to a file opened for appending, in one write where
// the system allows it, so that two processes appending at the same moment
// do not mix their bytes; 0 on success.
int file_append(int fd, const void *buf, size_t len);

// Size of the open file in bytes.
int64_t file_size(int fd);

// Cuts the file to len bytes (or extends it with zeros).
int file_truncate(int fd, uint64_t len);

// Waits until the file's data and size are on stable storage.
int file_sync(int fd);

// Makes the entries of the directory that holds path (created, renamed and
// removed names) durable.
int file_sync_directory(const char *path);

int file_close(int fd);

// Takes, converts or drops an advisory lock on the whole file without
// waiting. Locks belong to the open descriptor, so two opens in one process
// exclude each other as two processes do; a conversion that fails keeps the
// lock held before. -1 with errno EAGAIN when another holder is in the way.
int file_lock(int fd, int kind);

// 1 when path names an existing file, 0 when it does not, -1 when that
// cannot be told (errno says why).
int file_exists(const char *path);

// Renames from to to, failing with errno EEXIST when to exists.
int file_rename_new(const char *from, const char *to);

// Renames from to to, replacing to when it exists.
int file_rename(const char *from, const char *to);

// Removes a file; removing a name that does not exist counts as success.
int file_remove(const char *path);

// ---------------------------------------------------------------------------
// Fault injection, the seam of the book's crash tests. While FileFaultHook
// is set, every call above that changes a file or a directory (creates,
// writes, appends, truncations, syncs, renames, removals) asks it first,
// naming the call, the descriptor (-1 for a call on a name) and, for a
// write, where and how much it writes (for a truncation, the new length).
// The hook lets the call go on, makes it fail with errno EIO before it
// changes anything or, for a sync, has it report success without syncing
// (a test that keeps its own account of what is on stable storage); it may
// also end the process there, as a crash would. Unset, a call pays one
// test of the pointer.
// ---------------------------------------------------------------------------

// The calls, as the hook is told them.
constexpr int FileCreateCall = 1;
constexpr int FileWriteCall = 2;
constexpr int FileAppendCall = 3;
constexpr int FileTruncateCall = 4;
constexpr int FileSyncCall = 5;
constexpr int FileSyncDirectoryCall = 6;
constexpr int FileRenameCall = 7;
constexpr int FileRemoveCall = 8;

// What the hook has the call do.
constexpr int FileCallGoesOn = 0;
constexpr int FileCallFails = 1;
constexpr int FileCallSkipped = 2;

using FileFaultRoutine = int (*)(int call, int fd, uint64_t offset, uint64_t length);
extern FileFaultRoutine FileFaultHook; // none outside the crash tests

// ---------------------------------------------------------------------------
// Output (output.cpp). Text is formatted once and the same bytes go to the
// screen and the log.
// ---------------------------------------------------------------------------
using OutputRoutine = void (*)(const char *format, ...);

extern FILE *LogFile;   // "zorbel.log", or none (opened by the settings reader)
extern int32_t IcsMode; // say's text is also kibitzed (set by the "ics" command)

// The output's mode of a program just started: no kibitzing.
void reset_output_mode();

// printf-style output to the screen and, when open, the log.
void print_and_log(const char *format, ...) __attribute__((format(printf, 1, 2)));
// As print_and_log, and in ICS mode also feeds the kibitz line.
void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
// printf-style output to the log only.
void log_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------------------------
// Input files
// ---------------------------------------------------------------------------

// Opens path for reading when it names a regular file (or a link to one).
// Anything else, a FIFO, a device, a directory or a socket, is refused at
// once, without waiting for a writer or opening a device: none, with errno
// EINVAL. Any other failure leaves the open's errno.
FILE *file_open_input(const char *path);
// file_open_input, with a refusal told: "Error: PATH is not a regular
// file" (errno EINVAL). Any other failure is the caller's to tell.
FILE *file_open_input_told(const char *path);
