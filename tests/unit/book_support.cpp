/*
 * Makes numbered keys, records and scratch books for tests, and compares a book's tree with an
 * in-memory sorted map. Keys and records follow from a number alone, so a test can fill the tree
 * and the map with the same data. The checking walk goes through the tree in key order while one
 * iterator moves through the map beside it, and stops at the first difference, which becomes the
 * returned text. Other helpers read a book without these checks, deny writing to its files, or run
 * work in a child process with a file size limit.
 */
#include "tests/unit/book_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <set>

#include "platform/platform.h"
#include "tests/unit/support.h"

// Each snprintf ends its two digits with a zero byte that the next pair overwrites; the last one
// ends the text, hence the one extra char.
static std::string show_key(const KeyBytes &k) {
    char text[2 * BookKeySize + 1];
    for (int i = 0; i < BookKeySize; i++)
        snprintf(text + 2 * i, 3, "%02x", k[i]);
    return text;
}

std::string index_path(const std::string &base) {
    return base + ".ind";
}
std::string data_path(const std::string &base) {
    return base + ".bin";
}
std::string journal_path(const std::string &base) {
    return base + ".jnl";
}

// The results of std::remove are ignored, so a book that does not exist yet is no error.
void remove_book(const std::string &base) {
    std::remove(index_path(base).c_str());
    std::remove(data_path(base).c_str());
    std::remove(journal_path(base).c_str());
}

std::string scratch_book(const char *name) {
    std::string base = ::testing::TempDir() + name;
    remove_book(base);
    return base;
}

// The new book is closed and opened again, so the handle returned comes from book_open with the
// wanted cache size and an exclusive lock. GoogleTest allows one stdout capture at a time, so
// don't call this while the caller is capturing.
DbHandle *fresh_book(const std::string &base, int sets) {
    remove_book(base);
    testing::internal::CaptureStdout();
    DbHandle *dbh = create_book_database(base.c_str());
    testing::internal::GetCapturedStdout();
    if (dbh == nullptr || book_close(dbh) != 0) return nullptr;
    return book_open(base.c_str(), sets, BookLockExclusive);
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> read_file(const std::string &path) {
    std::vector<uint8_t> bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    return bytes;
}

void write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    // ASSERT macros return from this function only: the test is marked failed, but the caller goes
    // on unless it checks for that.
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) {
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    fclose(f);
}

// Big-endian, so comparing bytes compares numbers: 255 ends its eight bytes in 00 ff and 256 in 01
// 00, which sorts after it. The bytes behind the first eight stay zero.
BookKey ordered_key(uint64_t n) {
    BookKey key;
    std::memset(key.bytes, 0, sizeof key.bytes);
    for (int i = 0; i < 8; i++)
        key.bytes[i] = static_cast<uint8_t>(n >> (56 - 8 * i));
    return key;
}

// Adding a constant, multiplying by an odd one and xor with a right shift can each be undone
// modulo 2^64, so different n always give different first eight bytes and no two keys collide.
BookKey scattered_key(uint64_t n) {
    uint64_t x = n * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    BookKey key;
    for (int i = 0; i < 8; i++)
        key.bytes[i] = static_cast<uint8_t>(x >> (8 * i));
    // The low 16 bits of n, low byte first: n = 258 gives 2 and then 1.
    key.bytes[8] = static_cast<uint8_t>(n);
    key.bytes[9] = static_cast<uint8_t>(n >> 8);
    return key;
}

KeyBytes key_bytes(const BookKey &key) {
    KeyBytes k;
    std::memcpy(k.data(), key.bytes, BookKeySize);
    return k;
}

BookKey key_of(const KeyBytes &bytes) {
    BookKey key;
    std::memcpy(key.bytes, bytes.data(), BookKeySize);
    return key;
}

// Worked example, n = 7: white_wins 50, black_wins 21, draws 0, ce -293, acd 7, flags 131. The
// counts wrap at 16 bits, so black_wins is 65535 for n = 21845 and 2 for n = 21846.
BookRecord record_of(uint64_t n) {
    BookRecord r;
    r.white_wins = static_cast<uint16_t>(n * 7 + 1);
    r.black_wins = static_cast<uint16_t>(n * 3);
    r.draws = static_cast<uint16_t>(n >> 3);
    // The remainder becomes an int before 300 is taken off, as the unsigned subtraction would wrap
    // for remainders below 300. The range is -300 to 300.
    r.ce = static_cast<int16_t>(static_cast<int>(n % 601) - 300);
    r.bm = 0;
    r.acd = static_cast<uint8_t>(n % 40);
    // Bits 0 and 1 of n stay in place and bit 2 moves to bit 7, so n = 4 gives 128.
    r.flags = static_cast<uint8_t>((n & 3) | ((n & 4) << 5));
    r.pad = 0;
    return r;
}

bool same_record(const BookRecord &a, const BookRecord &b) {
    return a.white_wins == b.white_wins && a.black_wins == b.black_wins && a.draws == b.draws &&
           a.ce == b.ce && a.bm == b.bm && a.acd == b.acd && a.flags == b.flags && a.pad == b.pad;
}

bool same_model(const BookModel &a, const BookModel &b) {
    // Equal sizes let the loop test only i against its end; j cannot run past b.
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || !same_record(i->second, j->second)) return false;
    return true;
}

bool add_keys(DbHandle *dbh, uint64_t first, uint64_t n, BookModel *model) {
    for (uint64_t i = first; i < first + n; i++) {
        BookKey key = scattered_key(i);
        BookRecord record = record_of(i);
        // Only a result of 1 passes, so a key that was already in the book counts as a failure
        // too. The model is changed after this check and so never holds a key the tree refused.
        if (btree_add_or_merge(dbh, &key, &record, 12, nullptr) != 1) {
            ADD_FAILURE() << "key " << i << " not added: " << BookStatusText;
            return false;
        }
        if (model != nullptr) (*model)[key_bytes(key)] = record;
    }
    return true;
}

void write_pairs(const std::string &path, const BookModel &model) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::vector<uint8_t> buffer;
    buffer.reserve(1 << 20);
    uint8_t pair[BookPairSize];
    // A map iterates in ascending key order, which is what makes the file sorted without a sort
    // here.
    for (const auto &[key, record] : model) {
        std::memcpy(pair, key.data(), BookKeySize);
        book_encode_record(&record, pair + BookKeySize);
        buffer.insert(buffer.end(), pair, pair + BookPairSize);
        // Tested after a whole pair is appended, so pairs are never split between writes: with
        // 22-byte pairs the first write comes at 47663 pairs, 1048586 bytes.
        if (buffer.size() >= (1 << 20)) {
            ASSERT_EQ(fwrite(buffer.data(), 1, buffer.size(), f), buffer.size());
            buffer.clear();
        }
    }
    if (!buffer.empty()) {
        ASSERT_EQ(fwrite(buffer.data(), 1, buffer.size(), f), buffer.size());
    }
    fclose(f);
}

namespace {

// State of one walk: pages per level, what was seen so far.
struct Walk {
    DbHandle *dbh;
    const BookModel *model;
    // The model entry that the next key in order must match; it moves on only after both key and
    // record agreed.
    BookModel::const_iterator expected;
    // One buffer for each depth; their number is also the depth limit of the walk.
    std::vector<BtreePage *> pages;
    std::set<uint32_t> seen;
    // Depth of the first leaf reached, which all later leaves must share; -1 until then.
    int leaf_depth = -1;
    uint64_t keys = 0;
    // False until the first key was visited; last means nothing before that.
    bool has_last = false;
    KeyBytes last{};
    std::string error;
    // Large books: the record file read once, the write cache looked at
    // first as the readers do.
    std::vector<uint8_t> records;
};

// From this value of data_free on, check_tree loads the whole record file instead of having each
// record read through the handle.
constexpr uint32_t RecordImageFrom = 1u << 20;

static bool read_record(Walk *w, uint32_t offset, BookRecord *record) {
    // An empty image means a small book, whose records are read through the handle.
    if (w->records.empty()) return book_read_record(w->dbh, offset, record) == 0;
    // The cache key is the offset with its low byte first: 0x00010203 becomes 03 02 01 00.
    uint8_t key[4] = {static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8),
                      static_cast<uint8_t>(offset >> 16), static_cast<uint8_t>(offset >> 24)};
    const SkipNode *cached = skiplist_find(&w->dbh->records, key);
    if (cached != nullptr) {
        *record = cached->data;
        return true;
    }
    // Widened to 64 bits so that an offset near 2^32 cannot wrap around and pass the test.
    if (static_cast<uint64_t>(offset) + BookRecordSize > w->records.size()) return false;
    book_decode_record(&w->records[offset], record);
    return true;
}

// Checks one key in in-order position against the order and the model.
static bool visit_key(Walk *w, const BtreePage *page, uint32_t i) {
    KeyBytes k = key_bytes(page->keys[i]);
    // Strictly above, so a key stored twice fails as well. last carries over from page to page,
    // which checks the order across the whole tree.
    if (w->has_last && !(w->last < k)) {
        w->error = "key " + show_key(k) + " not above the one before";
        return false;
    }
    w->last = k;
    w->has_last = true;
    w->keys++;
    // Both sides ascend, so a key missing from the tree shows up at the next one: with 1, 2, 3 in
    // the model and 1, 3 in the tree, visiting 3 finds 2 expected. Keys missing at the very end
    // are left for check_tree to find.
    if (w->expected == w->model->end() || w->expected->first != k) {
        w->error =
            "key " + show_key(k) + " in the tree but " +
            (w->expected == w->model->end() ? std::string("none") : show_key(w->expected->first)) +
            " expected";
        return false;
    }
    BookRecord record;
    if (!read_record(w, page->data_offsets[i], &record)) {
        w->error = std::string("record of ") + show_key(k) + ": " + BookStatusText;
        return false;
    }
    if (!same_record(record, w->expected->second)) {
        w->error = "record of " + show_key(k) + " differs from the model";
        return false;
    }
    ++w->expected;
    return true;
}

static bool walk_page(Walk *w, uint32_t offset, int depth) {
    // Must come before pages is indexed by depth below.
    if (depth >= static_cast<int>(w->pages.size())) {
        w->error = "tree deeper than expected";
        return false;
    }
    // insert reports whether the offset was new, so a page with two parents, or a loop, is caught
    // before it is read again.
    if (!w->seen.insert(offset).second) {
        w->error = "page " + std::to_string(offset) + " reached twice";
        return false;
    }
    BtreePage *page = w->pages[depth];
    if (btree_read_page(w->dbh, page, offset) != 0) {
        w->error = BookStatusText;
        return false;
    }
    bool root = depth == 0;
    if (!root && (page->count < static_cast<uint32_t>(BtreeMinFill) ||
                  page->count > static_cast<uint32_t>(BtreePageSize))) {
        w->error =
            "page " + std::to_string(offset) + " holds " + std::to_string(page->count) + " keys";
        return false;
    }
    if (page->leaf) {
        if (w->leaf_depth < 0) w->leaf_depth = depth;
        if (w->leaf_depth != depth) {
            w->error = "leaves at depths " + std::to_string(w->leaf_depth) + " and " +
                       std::to_string(depth);
            return false;
        }
        for (uint32_t i = 0; i < page->count; i++)
            if (!visit_key(w, page, i)) return false;
        return true;
    }
    // An empty leaf can get past the checks above only as the root, which is how a book without
    // keys passes.
    if (page->count == 0) {
        w->error = "inner page " + std::to_string(offset) + " without keys";
        return false;
    }
    // The page is reused by the levels below: keep what the walk needs.
    BtreePage copy = *page;
    // An inner page has one child more than keys. With two keys the order is child 0, key 0, child
    // 1, key 1, child 2, which visits keys in ascending order.
    for (uint32_t i = 0; i <= copy.count; i++) {
        if (!walk_page(w, copy.children[i], depth + 1)) return false;
        if (i < copy.count && !visit_key(w, &copy, i)) return false;
    }
    return true;
}

} // namespace

std::string check_tree(DbHandle *dbh, const BookModel &model, TreeShape *shape) {
    Walk w;
    w.dbh = dbh;
    w.model = &model;
    w.expected = model.begin();
    if (dbh->data_free >= RecordImageFrom) w.records = read_file(dbh->data_name);
    for (int i = 0; i < BtreeMaxDepth; i++)
        w.pages.push_back(btree_alloc_page(dbh));
    bool ok = walk_page(&w, dbh->fheader.root, 0);
    // Looked at only after a complete walk, so an earlier error text is not overwritten.
    if (ok && w.expected != model.end())
        w.error = "key " + show_key(w.expected->first) + " of the model missing from the tree";
    for (BtreePage *p : w.pages)
        btree_free_page(p);
    // Filled in after a failed walk too, with what was seen until then; height is 0 when no leaf
    // was reached.
    if (shape != nullptr) {
        shape->height = w.leaf_depth + 1;
        shape->keys = w.keys;
        shape->pages = w.seen.size();
    }
    return w.error;
}

static bool read_page_keys(DbHandle *dbh, uint32_t offset, int depth, std::set<uint32_t> *seen,
                           BookModel *out) {
    // The depth limit and the set of seen pages end the recursion even when child offsets form a
    // loop.
    if (depth >= BtreeMaxDepth || !seen->insert(offset).second) return false;
    // Each call has its own page, so the parent's children stay intact while those below are read.
    // A page's keys are taken before its children's, as the map sorts them anyway.
    BtreePage *page = btree_alloc_page(dbh);
    bool ok = btree_read_page(dbh, page, offset) == 0;
    for (uint32_t i = 0; ok && i < page->count; i++) {
        BookRecord record;
        ok = book_read_record(dbh, page->data_offsets[i], &record) == 0;
        if (ok) (*out)[key_bytes(page->keys[i])] = record;
    }
    // ok stops both loops, so a failure still reaches the one place that frees the page.
    for (uint32_t i = 0; ok && !page->leaf && i <= page->count; i++)
        ok = read_page_keys(dbh, page->children[i], depth + 1, seen, out);
    btree_free_page(page);
    return ok;
}

// After a failure, out holds the part read until then.
bool read_whole_tree(DbHandle *dbh, BookModel *out) {
    out->clear();
    std::set<uint32_t> seen;
    return read_page_keys(dbh, dbh->fheader.root, 0, &seen, out);
}

BookModel book_model(const std::string &base) {
    BookModel model;
    DbHandle *dbh = book_open(base.c_str(), 16, BookLockShared);
    if (dbh == nullptr) {
        ADD_FAILURE() << base << ": " << BookStatusText;
        return model;
    }
    if (!read_whole_tree(dbh, &model)) ADD_FAILURE() << base << ": " << BookStatusText;
    book_close(dbh);
    return model;
}

constexpr uid_t NobodyUid = 65534;

WriteDenied::WriteDenied(const std::string &book) : base(book) {
    // Done before the effective user changes, because only a file's owner or root may change its
    // mode.
    for (const std::string &path : {index_path(base), data_path(base)})
        chmod(path.c_str(), 0444);
    if (geteuid() == 0) {
        if (seteuid(NobodyUid) != 0) {
            skip = std::string("cannot become nobody: ") + strerror(errno);
            return;
        }
        dropped = true;
    }
    // Tries the denial out instead of assuming it: opening for writing must fail with EACCES while
    // opening for reading works; otherwise skip gets the reason.
    int rw = open(index_path(base).c_str(), O_RDWR);
    // Kept here because the next open may overwrite errno.
    int rw_errno = errno;
    int ro = open(index_path(base).c_str(), O_RDONLY);
    if (rw >= 0) {
        skip = "a read-only file is still writable here";
        close(rw);
    } else if (ro < 0) {
        skip = std::string("the book cannot be read as nobody: ") + strerror(errno);
    } else if (rw_errno != EACCES) {
        skip = std::string("writing is refused with ") + strerror(rw_errno);
    }
    if (ro >= 0) close(ro);
}

WriteDenied::~WriteDenied() {
    // Becoming root again comes first, since the modes of root's files cannot be changed as
    // nobody. It is possible because seteuid changes only the effective user.
    if (dropped && seteuid(0) != 0) ADD_FAILURE() << "cannot become root again";
    for (const std::string &path : {index_path(base), data_path(base)})
        chmod(path.c_str(), 0644);
}

std::string capture_build(DbHandle *dbh, const std::string &pgn, int ply_limit, int win_percent,
                          int *result) {
    testing::internal::CaptureStdout();
    *result = book_build(dbh, pgn.c_str(), ply_limit, win_percent);
    return testing::internal::GetCapturedStdout();
}

// The names in dir, sorted.
static std::set<std::string> directory_names(const std::string &dir) {
    std::set<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return names;
    while (const dirent *e = readdir(d)) {
        // Copied at once, as the next readdir may overwrite the entry.
        std::string name = e->d_name;
        if (name != "." && name != "..") names.insert(name);
    }
    closedir(d);
    return names;
}

std::string build_leftovers(const std::string &dir) {
    std::string left;
    for (const std::string &name : directory_names(dir)) {
        // The length test asks for at least one character between the two parts: file1.tmp counts,
        // file.tmp does not. It also keeps size() - 4 from wrapping for short names.
        bool run = name.compare(0, 4, "file") == 0 && name.size() > 8 &&
                   name.compare(name.size() - 4, 4, ".tmp") == 0;
        if (run) left += name + "\n";
    }
    return left;
}

std::string run_with_file_limit(const std::string &out_path, uint64_t limit,
                                const std::function<int()> &work, int *status) {
    // Text still buffered at the fork would exist in both processes and could be printed twice.
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (freopen(out_path.c_str(), "w", stdout) == nullptr) _exit(10);
        // The signal's default action would end the child at the limit; when it is ignored, the
        // write fails instead.
        signal(SIGXFSZ, SIG_IGN);
        const struct rlimit rl = {limit, limit};
        // Set in the child alone, so the test process keeps its own limits. The file that takes
        // the child's output falls under the limit too.
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(12);
        const int result = work();
        // _exit does not flush stdio, so the output is flushed by hand. It also skips the exit
        // handlers inherited from the test process. The caller can read only the low 8 bits of
        // result from the status.
        fflush(stdout);
        _exit(result);
    }
    *status = -1;
    waitpid(pid, status, 0);
    // Read after the wait, when the child has written all its output.
    std::string out = file_text(out_path);
    std::remove(out_path.c_str());
    return out;
}

std::string scratch_directory(const char *name) {
    std::string dir = ::testing::TempDir() + name;
    // Clears what an earlier run left, so the test starts in an empty directory.
    remove_tree(dir);
    mkdir(dir.c_str(), 0755);
    return dir;
}
