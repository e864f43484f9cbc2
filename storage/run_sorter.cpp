// External merge sort of key/record pairs, for the bulk load. A run list
// (a skip list of at most RunListLimit pairs) writes ascending runs of
// 22-byte key/record pairs by replacement selection; the runs are then
// merged four at a time, pass after pass, into one sorted file, equal keys
// folded on the way by the caller's merge and the last pass keeping only
// the records the caller's predicate accepts.
//
// Run files keep their names "file%d.tmp" for the messages, but they are
// made without a name in the working directory: a user's own file of that
// name is never touched, and nothing of a run outlives the sort, even a
// killed one. Where the file system cannot make a file without a name, the
// run file is made under its name, never over an existing one, and the
// name removed at once.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "storage/storage_internal.h"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------
constexpr char RunDirectory[] = ".";
constexpr size_t RunBufferBytes = RunBufferPairs * BookPairSize;

// ---------------------------------------------------------------------------
// Variables
// ---------------------------------------------------------------------------
int32_t RunListLimit = DefaultRunListLimit;

// ---------------------------------------------------------------------------
// Helpers (table of contents)
// ---------------------------------------------------------------------------
static void fail(RunSorter *sorter, const char *what, const char *name);
static void flush_buffer(RunSorter *sorter, RunFile *run);
static void write_pair(RunSorter *sorter, RunFile *run, const uint8_t *key,
                       const BookRecord *record);
static void write_node(RunSorter *sorter, SkipNode *node);
static void write_list(RunSorter *sorter);
static void finish_run(RunSorter *sorter, RunFile *run);
static void release_run_list(RunFile *run);
static int start_reading(RunSorter *sorter, RunFile *run);
static int refill(RunSorter *sorter, RunFile *run);
static RunFile *open_group(RunSorter *sorter, RunFile **input, RunFile *output);
static void merge_group(RunSorter *sorter, RunFile *group, RunFile *output, RecordCallback merge,
                        KeepPredicate keep, int last_pass, uint32_t *rejected);

// ---------------------------------------------------------------------------
// Failures
// ---------------------------------------------------------------------------
// Notes the first failure with the system's reason: what could not be
// done to the run file name, or, without a name, at all.
static void fail(RunSorter *sorter, const char *what, const char *name) {
    if (sorter->failed) return;
    sorter->failed = 1;
    const char *reason = std::strerror(errno != 0 ? errno : EIO);
    if (name == nullptr)
        snprintf(sorter->failure, sizeof sorter->failure, "cannot %s: %s", what, reason);
    else
        snprintf(sorter->failure, sizeof sorter->failure, "cannot %s the run file %s: %s", what,
                 name, reason);
}

// ---------------------------------------------------------------------------
// Run files
// ---------------------------------------------------------------------------
RunFile *open_run_file(RunSorter *sorter, int number) {
    RunFile *run = static_cast<RunFile *>(std::calloc(1, sizeof(RunFile)));
    int n = number != 0 ? number : sorter->run_count;
    sorter->run_count++;
    if (run == nullptr) {
        errno = ENOMEM;
        fail(sorter, "create a run file", nullptr);
        return nullptr;
    }
    snprintf(run->file_name, sizeof run->file_name, "file%d.tmp", n);
    // The open file is all the sort needs: it has no name to outlive it.
    run->fd = file_create_unnamed(RunDirectory, run->file_name);
    if (run->fd < 0) {
        fail(sorter, "create", run->file_name);
        std::free(run);
        return nullptr;
    }
    return run;
}

void close_and_remove_run_file(RunFile *run) {
    if (run == nullptr) return;
    if (run->fd >= 0) file_close(run->fd);
    std::free(run->buffer);
    std::free(run);
}

// Releases a list of runs linked by next.
static void release_run_list(RunFile *run) {
    while (run != nullptr) {
        RunFile *next = run->next;
        close_and_remove_run_file(run);
        run = next;
    }
}

// Writes the pairs gathered in a run's buffer to the end of its file.
static void flush_buffer(RunSorter *sorter, RunFile *run) {
    size_t bytes = static_cast<size_t>(run->cursor - run->buffer);
    if (bytes > 0 && file_write_at(run->fd, run->buffer, bytes, run->size) != 0)
        fail(sorter, "write", run->file_name);
    run->size += bytes;
    run->cursor = run->buffer;
}

// Appends one pair to a run, through a buffer made at its first pair.
static void write_pair(RunSorter *sorter, RunFile *run, const uint8_t *key,
                       const BookRecord *record) {
    if (sorter->failed) return;
    if (run->buffer == nullptr) {
        run->buffer = static_cast<uint8_t *>(std::malloc(RunBufferBytes));
        if (run->buffer == nullptr) {
            errno = ENOMEM;
            fail(sorter, "write", run->file_name);
            return;
        }
        run->cursor = run->buffer;
    }
    std::memcpy(run->cursor, key, BookKeySize);
    book_encode_record(record, run->cursor + BookKeySize);
    run->cursor += BookPairSize;
    if (run->cursor == run->buffer + RunBufferBytes) flush_buffer(sorter, run);
}

// Writes a node to the current run and makes it the last one written.
static void write_node(RunSorter *sorter, SkipNode *node) {
    write_pair(sorter, sorter->current, node->key, &node->data);
    if (sorter->last_written != nullptr) skiplist_free_node(sorter->last_written);
    sorter->last_written = node;
}

// Writes every node of the list, in order, to the current run, releasing
// each.
static void write_list(RunSorter *sorter) {
    if (sorter->last_written != nullptr) skiplist_free_node(sorter->last_written);
    sorter->last_written = nullptr;
    while (SkipNode *node = skiplist_take_first(&sorter->list)) {
        write_pair(sorter, sorter->current, node->key, &node->data);
        skiplist_free_node(node);
    }
}

// Ends the writing of a run: what is buffered goes to the file, and the
// buffer goes until the run is read.
static void finish_run(RunSorter *sorter, RunFile *run) {
    if (run->buffer != nullptr && !sorter->failed) flush_buffer(sorter, run);
    std::free(run->buffer);
    run->buffer = run->cursor = nullptr;
}

// ---------------------------------------------------------------------------
// Run generation
// ---------------------------------------------------------------------------
int sorter_create(RunSorter *sorter) {
    std::memset(sorter, 0, sizeof *sorter);
    sorter->key_size = BookKeySize;
    sorter->data_size = BookRecordSize;
    if (skiplist_create(&sorter->list, BookKeySize) != 0) {
        errno = ENOMEM;
        fail(sorter, "make the run list", nullptr);
        return -1;
    }
    sorter->current = open_run_file(sorter, 0);
    return sorter->current != nullptr ? 0 : -1;
}

int run_generator_add(RunSorter *sorter, const BookKey *key, const BookRecord *record, int length,
                      RecordCallback merge) {
    if (sorter->failed) return -1;
    // 1. Into the list; an equal key folds its record in place.
    if (skiplist_insert(&sorter->list, key->bytes, record, length, merge) != 0) {
        errno = ENOMEM;
        fail(sorter, "add a pair to the run list", nullptr);
        return -1;
    }
    // 2. Room left: nothing to write.
    if (sorter->list.count <= RunListLimit) return 0;
    // 3. The smallest pair leaves the list.
    SkipNode *node = skiplist_take_first(&sorter->list);
    // 4. It continues the current run unless it is the pair just added and
    // not above the last one written.
    const SkipNode *last = sorter->last_written;
    if (std::memcmp(node->key, key->bytes, BookKeySize) != 0 || last == nullptr ||
        std::memcmp(key->bytes, last->key, BookKeySize) > 0) {
        write_node(sorter, node);
        return sorter->failed ? -1 : 0;
    }
    // 5. It starts the next run: the current one gets the rest of the list.
    write_list(sorter);
    finish_run(sorter, sorter->current);
    RunFile *next = open_run_file(sorter, 0);
    if (next == nullptr) {
        skiplist_free_node(node);
        return -1;
    }
    next->next = sorter->current;
    sorter->current = next;
    if (skiplist_insert(&sorter->list, node->key, &node->data, node->data_length, nullptr) != 0) {
        errno = ENOMEM;
        fail(sorter, "add a pair to the run list", nullptr);
    }
    skiplist_free_node(node);
    return sorter->failed ? -1 : 0;
}

// ---------------------------------------------------------------------------
// Merge
// ---------------------------------------------------------------------------
// Makes a written run ready to be read from its start, a buffer empty.
static int start_reading(RunSorter *sorter, RunFile *run) {
    finish_run(sorter, run);
    if (sorter->failed) return -1;
    run->buffer = static_cast<uint8_t *>(std::malloc(RunBufferBytes));
    if (run->buffer == nullptr) {
        errno = ENOMEM;
        fail(sorter, "read", run->file_name);
        return -1;
    }
    run->cursor = run->buffer;
    run->remaining = 0;
    run->position = 0;
    return 0;
}

// Reads the run's next block of pairs; its file is closed once the last
// block is in. The pairs now in the buffer, 0 at the end of the run.
static int refill(RunSorter *sorter, RunFile *run) {
    if (run->fd < 0) return 0;
    uint64_t left = run->size - run->position;
    size_t want = left < RunBufferBytes ? static_cast<size_t>(left) : RunBufferBytes;
    int64_t got = file_read_at(run->fd, run->buffer, want, run->position);
    if (got != static_cast<int64_t>(want)) {
        if (got >= 0) errno = EIO;
        fail(sorter, "read", run->file_name);
        got = 0;
    }
    run->position += static_cast<uint64_t>(got);
    if (run->position == run->size || sorter->failed) {
        file_close(run->fd);
        run->fd = -1;
    }
    run->cursor = run->buffer;
    run->remaining = static_cast<int32_t>(got / BookPairSize);
    return run->remaining;
}

// Takes up to RunsPerMerge runs off the input list into a group linked by
// prev, printing their names after the output's; none on failure.
static RunFile *open_group(RunSorter *sorter, RunFile **input, RunFile *output) {
    printf("\n%10s <- ", output->file_name);
    RunFile *group = nullptr, *tail = nullptr;
    for (int i = 0; i < RunsPerMerge && *input != nullptr; i++) {
        RunFile *run = *input;
        *input = run->next;
        run->next = nullptr;
        run->prev = nullptr;
        if (tail == nullptr)
            group = run;
        else
            tail->prev = run;
        tail = run;
        printf(i == 0 ? " %10s" : " + %10s", run->file_name);
        if (start_reading(sorter, run) != 0) {
            release_run_list(*input);
            *input = nullptr;
            break;
        }
    }
    if (sorter->failed) {
        for (RunFile *run = group; run != nullptr;) {
            RunFile *prev = run->prev;
            close_and_remove_run_file(run);
            run = prev;
        }
        return nullptr;
    }
    return group;
}

// Merges a group into output: the smallest current key is written, an
// equal key of a later run folded into it first; in the last pass only
// what keep accepts is written. Runs leave the group as they run out.
static void merge_group(RunSorter *sorter, RunFile *group, RunFile *output, RecordCallback merge,
                        KeepPredicate keep, int last_pass, uint32_t *rejected) {
    while (!sorter->failed) {
        RunFile *smallest = nullptr;
        RunFile **link = &group;
        while (RunFile *run = *link) {
            if (run->remaining == 0 && refill(sorter, run) == 0) {
                *link = run->prev;
                close_and_remove_run_file(run);
                sorter->run_count--;
                continue;
            }
            link = &run->prev;
            if (smallest == nullptr) {
                smallest = run;
                continue;
            }
            int order = std::memcmp(run->cursor, smallest->cursor, BookKeySize);
            if (order < 0) {
                smallest = run;
            } else if (order == 0) {
                BookRecord folded, stored;
                book_decode_record(run->cursor + BookKeySize, &folded);
                book_decode_record(smallest->cursor + BookKeySize, &stored);
                merge(&folded, BookRecordSize, &stored, BookRecordSize);
                book_encode_record(&stored, smallest->cursor + BookKeySize);
                run->cursor += BookPairSize;
                run->remaining--;
            }
        }
        if (smallest == nullptr) return;
        BookRecord record;
        book_decode_record(smallest->cursor + BookKeySize, &record);
        if (!last_pass || keep(&record))
            write_pair(sorter, output, smallest->cursor, &record);
        else
            ++*rejected;
        smallest->cursor += BookPairSize;
        smallest->remaining--;
    }
    while (group != nullptr) {
        RunFile *prev = group->prev;
        close_and_remove_run_file(group);
        group = prev;
    }
}

int merge_run_files(RunSorter *sorter, RecordCallback merge, KeepPredicate keep) {
    if (sorter->failed) return -1;
    // 1. The last run gets the rest of the list, whose memory goes back to
    // the system before the merge and the load need theirs.
    write_list(sorter);
    release_free_memory();
    printf("Merging temporary files...\n");
    int output_number = sorter->run_count;
    RunFile *input = sorter->current;
    sorter->current = nullptr;
    uint32_t rejected = 0;
    while (!sorter->failed) {
        // 2. A pass; the one that starts with at most four runs is the last.
        const int last_pass = sorter->run_count <= RunsPerMerge;
        if (last_pass) printf("\nlast step...");
        RunFile *outputs = nullptr;
        while (input != nullptr && !sorter->failed) {
            // 3. A group and its output run.
            RunFile *output = open_run_file(sorter, output_number++);
            if (output == nullptr) break;
            output->next = outputs;
            outputs = output;
            RunFile *group = open_group(sorter, &input, output);
            if (group == nullptr) break;
            // 4. The merge.
            merge_group(sorter, group, output, merge, keep, last_pass, &rejected);
            // 5. Done when one run is left.
            finish_run(sorter, output);
            if (sorter->run_count == 1 && !sorter->failed) {
                sorter->current = output;
                release_run_list(input);
                uint64_t sorted = output->size / BookPairSize;
                printf("\n\nMerge process finished. Records sorted: %llu. Rejected: %u\n",
                       static_cast<unsigned long long>(sorted), rejected);
                fflush(stdout);
                return 0;
            }
        }
        if (sorter->failed) {
            release_run_list(outputs);
            break;
        }
        input = outputs;
    }
    release_run_list(input);
    fflush(stdout);
    return -1;
}

void sorter_release(RunSorter *sorter) {
    if (sorter->last_written != nullptr) skiplist_free_node(sorter->last_written);
    sorter->last_written = nullptr;
    release_run_list(sorter->current);
    sorter->current = nullptr;
    if (sorter->list.header != nullptr) skiplist_destroy(&sorter->list);
}
