// Bulk load: a new tree built bottom-up from a file of key/record pairs in
// ascending key order, in one pass. Each page is written once, after all
// pages below it; the pages are placed anew from the first page of the
// index file and the records from the start of the record file, the i-th
// pair's at 4 + 12 i, so a rebuilt book is as large as a new one. Key
// counts are chosen so that every page but the root holds 92 to 185 keys.
// The load commits the book first and checks its plan, its memory and the
// room in both files before it changes anything; the journal then takes
// the old pages and records that the new ones will overwrite, in one pass
// and one sync, so that a load that fails after that (a short or unsorted
// input, a failed write, a crash) is undone back to that commit, old tree
// included.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/debug_assert.h"
#include "platform/platform.h"
#include "storage/storage_internal.h"

constexpr int MaxHeight = 4;                               // 186^4 - 1 keys, beyond any record file
constexpr uint32_t InnerMinKeys = (BtreePageSize + 1) / 2; // 93
constexpr size_t RecordBufferBytes = 16 * JournalBlock;

// The input, read in blocks of RunBufferPairs pairs, and the key before.
struct PairInput {
    FILE *file;
    uint8_t *buffer;
    uint32_t held;
    uint32_t next;
    uint64_t taken;
    BookKey last;
};

// Records on their way to the record file, written in large blocks.
struct RecordOutput {
    uint8_t *buffer;
    size_t used;
    uint32_t start; // record-file offset of buffer[0]
};

struct BulkLoad {
    DbHandle *dbh;
    PairInput in;
    RecordOutput out;
    BtreePage *pages[MaxHeight + 1]; // one working page per height
};

static uint64_t most_keys(int height);
static uint64_t fewest_keys(int height);
static int choose_keys(uint64_t n, int child_height, int is_root, uint32_t *s, uint64_t *q,
                       uint64_t *r);
static int plan_pages(uint64_t n, int height, int is_root, uint64_t *pages);
static int tree_height(uint64_t n);
static int take_pair(BulkLoad *b, BtreePage *page, uint32_t slot);
static int flush_records(BulkLoad *b);
static uint32_t btree_build_subtree(BulkLoad *b, uint64_t n, int height, int is_root);
static int load_tree(BulkLoad *b, uint64_t n, uint64_t pages);

// M(k) = 186^k - 1, the most keys of a subtree of height k.
static uint64_t most_keys(int height) {
    uint64_t v = 1;
    for (int i = 0; i < height; i++)
        v *= BtreePageSize + 1;
    return v - 1;
}

// m(k) = 93^k - 1, the fewest keys of a subtree of height k below the root.
static uint64_t fewest_keys(int height) {
    uint64_t v = 1;
    for (int i = 0; i < height; i++)
        v *= InnerMinKeys;
    return v - 1;
}

// The key count s of an inner page over n pairs whose children have height
// child_height: the first s from 1 (root) or 93 for which q = (n - s) /
// (s + 1) children's pairs fit, the first r children taking q + 1.
static int choose_keys(uint64_t n, int child_height, int is_root, uint32_t *s, uint64_t *q,
                       uint64_t *r) {
    uint64_t lo = fewest_keys(child_height), hi = most_keys(child_height);
    for (uint32_t keys = is_root ? 1 : InnerMinKeys; keys <= static_cast<uint32_t>(BtreePageSize);
         keys++) {
        if (n < keys) break;
        uint64_t share = (n - keys) / (keys + 1), rest = (n - keys) % (keys + 1);
        if (share >= lo && (share < hi || (share == hi && rest == 0))) {
            *s = keys;
            *q = share;
            *r = rest;
            return 0;
        }
    }
    return -1;
}

// Checks that a subtree of n pairs and this height can be built, and counts
// its pages.
static int plan_pages(uint64_t n, int height, int is_root, uint64_t *pages) {
    if (height == 1) {
        *pages = 1;
        return n <= static_cast<uint64_t>(BtreePageSize) ? 0 : -1;
    }
    uint32_t s;
    uint64_t q, r, below_q = 0, below_q1 = 0;
    if (choose_keys(n, height - 1, is_root, &s, &q, &r) != 0 ||
        plan_pages(q, height - 1, 0, &below_q) != 0 ||
        (r > 0 && plan_pages(q + 1, height - 1, 0, &below_q1) != 0))
        return -1;
    *pages = 1 + r * below_q1 + (s + 1 - r) * below_q;
    return 0;
}

// The least height whose tree holds n keys.
static int tree_height(uint64_t n) {
    int h = 1;
    while (h < MaxHeight && most_keys(h) < n)
        h++;
    return h;
}

// Reads the next pair into slot of page: the key must be above the one
// before; its record goes to the end of the record file.
static int take_pair(BulkLoad *b, BtreePage *page, uint32_t slot) {
    PairInput *in = &b->in;
    DbHandle *dbh = b->dbh;
    if (in->next == in->held) {
        in->held = static_cast<uint32_t>(fread(in->buffer, BookPairSize, RunBufferPairs, in->file));
        in->next = 0;
        if (in->held == 0) {
            book_set_status(BookFailed, "bulk load: the input ends after %llu pairs",
                            static_cast<unsigned long long>(in->taken));
            return -1;
        }
    }
    const uint8_t *pair = in->buffer + static_cast<size_t>(in->next) * BookPairSize;
    in->next++;
    std::memcpy(page->keys[slot].bytes, pair, BookKeySize);
    if (in->taken > 0 && std::memcmp(in->last.bytes, pair, BookKeySize) >= 0) {
        book_set_status(BookFailed, "bulk load: pair %llu is not above the one before",
                        static_cast<unsigned long long>(in->taken));
        return -1;
    }
    std::memcpy(in->last.bytes, pair, BookKeySize);
    in->taken++;
    if (b->out.used + BookRecordSize > RecordBufferBytes && flush_records(b) != 0) return -1;
    std::memcpy(b->out.buffer + b->out.used, pair + BookKeySize, BookRecordSize);
    b->out.used += BookRecordSize;
    page->data_offsets[slot] = dbh->data_free;
    page->data_sizes[slot] = BookRecordSize;
    dbh->data_free += BookRecordSize;
    return 0;
}

static int flush_records(BulkLoad *b) {
    RecordOutput *out = &b->out;
    if (out->used > 0 &&
        book_write_at(b->dbh, BookDataFile, out->buffer, out->used, out->start) != 0)
        return -1;
    out->start += static_cast<uint32_t>(out->used);
    out->used = 0;
    return 0;
}

// Builds the subtree of the next n pairs and stores its pages; the offset
// of its top page, or 0 on failure.
static uint32_t btree_build_subtree(BulkLoad *b, uint64_t n, int height, int is_root) {
    BtreePage *page = b->pages[height];
    std::memset(page, 0, sizeof *page);
    page->leaf = height == 1;
    if (height == 1) {
        // The plan checked every share before the load began.
        ZORBEL_ASSERT(n <= static_cast<uint64_t>(BtreePageSize));
        for (uint32_t i = 0; i < n; i++) {
            if (take_pair(b, page, i) != 0) return 0;
        }
        page->count = static_cast<uint32_t>(n);
    } else {
        uint32_t s;
        uint64_t q, r;
        if (choose_keys(n, height - 1, is_root, &s, &q, &r) != 0) {
            book_set_status(BookFailed, "bulk load: no key count fits %llu pairs",
                            static_cast<unsigned long long>(n));
            return 0;
        }
        for (uint32_t c = 0; c <= s; c++) {
            uint32_t child = btree_build_subtree(b, c < r ? q + 1 : q, height - 1, 0);
            if (child == 0) return 0;
            page->children[c] = child;
            if (c < s && take_pair(b, page, c) != 0) return 0;
        }
        page->count = s;
    }
    if (btree_store_page(b->dbh, page) != 0) return 0;
    // Every pair came above the one before it, and every child is built.
    ZORBEL_ASSERT(btree_page_sound(b->dbh, page));
    return page->offset;
}

// 1. Save the pages and records about to be overwritten. 2. Start both
// files anew. 3. Build the tree, root last. 4. Write the last records.
static int load_tree(BulkLoad *b, uint64_t n, uint64_t pages) {
    DbHandle *dbh = b->dbh;
    if (journal_save(dbh, BookDataFile, BookFirstRecord, n * BookRecordSize) != 0 ||
        journal_save(dbh, BookIndexFile, BookFirstPage, pages * BtreePageBytes) != 0 ||
        journal_sync(dbh) != 0)
        return -1;
    dbh->data_free = BookFirstRecord;
    dbh->fheader.next_free = BookFirstPage;
    dbh->changed = 1;
    b->out.start = BookFirstRecord;
    uint32_t root = btree_build_subtree(b, n, tree_height(n), 1);
    if (root == 0 || flush_records(b) != 0) return -1;
    dbh->fheader.root = root;
    return 0;
}

int btree_bulk_load(DbHandle *dbh, const char *file_name) {
    FILE *file = fopen(file_name, "rb");
    int result = btree_bulk_load_stream(dbh, file, file_name);
    if (file != nullptr) fclose(file);
    return result;
}

int btree_bulk_load_stream(DbHandle *dbh, FILE *file, const char *file_name) {
    book_clear_status();
    // 1. The number of pairs.
    uint64_t n = 0;
    if (file != nullptr && fseeko(file, 0, SEEK_END) == 0) {
        off_t size = ftello(file);
        n = size > 0 ? static_cast<uint64_t>(size) / BookPairSize : 0;
        rewind(file);
    }
    printf("Bulk-loading B-tree from %s...\n", file_name);
    fflush(stdout);
    // 2. Input, memory and the plan, before anything changes.
    BulkLoad b;
    std::memset(&b, 0, sizeof b);
    b.dbh = dbh;
    b.in.file = file;
    b.in.buffer = static_cast<uint8_t *>(std::malloc(RunBufferPairs * BookPairSize));
    b.out.buffer = static_cast<uint8_t *>(std::malloc(RecordBufferBytes));
    int ready = file != nullptr && b.in.buffer != nullptr && b.out.buffer != nullptr;
    for (int h = 1; h <= MaxHeight && ready; h++) {
        b.pages[h] = btree_alloc_page(dbh);
        ready = b.pages[h] != nullptr;
    }
    int result = -1;
    uint64_t pages = 0;
    if (!ready) {
        int reason = errno;
        perror("Error");
        errno = reason;
        book_set_io_status("cannot bulk-load", file_name);
    } else if (plan_pages(n, tree_height(n), 1, &pages) != 0) {
        book_set_status(BookFailed, "%s: %llu pairs do not fit a tree of %d-key pages", file_name,
                        static_cast<unsigned long long>(n), BtreePageSize);
    } else if (BookFirstRecord + n * BookRecordSize > 0xFFFFFFFFull ||
               BookFirstPage + pages * BtreePageBytes > 0xFFFFFFFFull) {
        book_set_status(BookFailed, "%s: %llu pairs do not fit a book of 4 GB files", file_name,
                        static_cast<unsigned long long>(n));
    } else if (book_check_writable(dbh) == 0 && book_commit(dbh) == 0) {
        // 3. The load itself, undone when it fails.
        if (load_tree(&b, n, pages) == 0)
            result = 0;
        else
            book_abandon_changes(dbh);
    }
    for (int h = 1; h <= MaxHeight; h++)
        btree_free_page(b.pages[h]);
    std::free(b.in.buffer);
    std::free(b.out.buffer);
    return result;
}
