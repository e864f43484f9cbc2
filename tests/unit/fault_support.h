// Fault injection for the crash tests of the book, through the platform's
// hook in its file calls (FileFaultHook). A change of a book is run once
// with its file calls traced, then again for every call k: in a child that
// ends at call k, before the call changes anything, as a killed process or
// a power cut would end it there; or here, with call k failing. Nothing of
// it depends on the clock or on how busy the machine is, and no sync
// reaches the disk: a killed process loses nothing by it, and a power cut
// is simulated from the account of what was synced.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The file calls of a traced run in order (FileWriteCall, ...): call k of
// a run is calls[k - 1].
struct CallTrace {
    std::vector<int> calls;
    int result; // what the work returned
};

// Runs work here with its file calls recorded.
CallTrace trace_file_calls(const std::function<int()> &work);
// How many calls before call k removed a file. A book's commit is done
// when its journal is removed, so for a run whose only removals are those
// this counts the commits that a crash at call k leaves behind it.
int removals_before(const CallTrace &trace, int k);

// What a crash keeps of the writes since their file was last synced.
constexpr int CrashKeepsWrites = 0;    // the process dies; the system keeps them all
constexpr int CrashLosesUnsynced = 1;  // a power cut loses them all
constexpr int CrashKeepsLastWrite = 2; // a power cut keeps only the last one of each file
// The crash models, named for the messages of a test.
struct CrashModel {
    int crash;
    const char *name;
};
extern const CrashModel CrashModels[3];

// Exit status of a child ended at its call k.
constexpr int CrashedStatus = 99;
// Runs work in a child ended at its call k (from 1) as crash says, its
// standard output thrown away; the child's exit status: CrashedStatus, or
// what work returned (0 to 98) when it ended before call k.
int run_crashed_at(const std::function<int()> &work, int k, int crash);

// While it lives, syncs report success without syncing: the tests that
// crash a change many times would otherwise wait on the disk thousands of
// times, for nothing they check. These helpers nest: each puts back what
// was in place before it.
struct SyncsSkipped {
    SyncsSkipped();
    ~SyncsSkipped();
};

// While it lives, syncs are skipped and call k from its start fails with
// EIO; with every, each call after it fails too (a disk that has gone).
struct FailingCall {
    FailingCall(int k, bool every);
    ~FailingCall();
};

// While it lives, the test's scratch directory (TempDir) is one of its own
// in memory, where the system has a memory file system, removed at its
// end: on a disk, creating and cutting files waits for the file system's
// own journal, which a busy disk holds up for seconds at a time.
struct MemoryScratch {
    MemoryScratch();
    ~MemoryScratch();
    std::string dir; // empty when the scratch directory stays where it was
    std::string saved_dir;
    bool had_saved = false;
};

// Runs work with its standard output going to a file in the scratch
// directory (gtest's capture would make one on the disk, whatever the
// scratch directory); what work returned, its output in *out.
int with_output_kept(const std::function<int()> &work, std::string *out);

// The bytes of the files of the book at base; journal is empty when there
// is none.
struct BookFiles {
    std::vector<uint8_t> index, data, journal;
};
BookFiles book_files(const std::string &base);
// Puts them back as the book at base (no journal when journal is empty).
void put_book_files(const std::string &base, const BookFiles &files);
