// B-tree search, insertion with record merge, and deletion. Operations
// work on pages of their own, copied from and to the page cache; the path
// from the root is kept as (page offset, child index) steps in a fixed
// array. Each operation takes all its memory and checks the room left in
// the files before it changes anything; a failure after that point (a
// damaged page met on the way, a failed write) undoes every change since the
// last commit, so no tree is left half-changed. How a record of a key that
// is there already is folded is the caller's RecordCallback.
#include <cstdlib>
#include <cstring>

#include "platform/debug_assert.h"
#include "storage/storage_internal.h"

// Steps a path holds: a deletion descends to its key and then on to the
// key's predecessor, each descent at most BtreeMaxDepth pages.
constexpr int BtreePathMax = 2 * BtreeMaxDepth;

// One step of the path from the root: an inner page passed on the way
// down and the index of the child taken there.
struct PathStep {
    uint32_t offset;
    uint32_t index;
};

// The working memory of one operation.
struct TreeWork {
    BtreePage *page;   // the current page
    BtreePage *other;  // a sibling, a split's new page or a descent's leaf
    BtreePage *parent; // a parent or a new root
    PathStep path[BtreePathMax];
    int depth; // steps on the path
};

static int search_page(const BtreePage *page, const BookKey *key, uint32_t *index);
static int begin_work(DbHandle *dbh, TreeWork *work, int pages);
static int take_split_pages(DbHandle *dbh, TreeWork *work);
static void end_work(TreeWork *work);
static void push_step(TreeWork *work, uint32_t offset, uint32_t index);
static void pop_step(TreeWork *work, uint32_t *offset, uint32_t *index);
static int descend(DbHandle *dbh, TreeWork *work, const BookKey *key, uint32_t *index);
static int room_for_insert(DbHandle *dbh, int depth);
static int merge_existing(DbHandle *dbh, const BtreePage *page, uint32_t index,
                          const BookRecord *record, RecordCallback callback);
static void insert_entry(BtreePage *page, uint32_t index, const BookKey *key, uint32_t offset,
                         uint32_t size, uint32_t right_child);
static int insert_and_split(DbHandle *dbh, TreeWork *work, uint32_t index, BookKey key,
                            uint32_t data_offset);
static void copy_entry(BtreePage *dst, uint32_t to, const BtreePage *src, uint32_t from);
static void remove_entry(BtreePage *page, uint32_t index);
static int rebalance(DbHandle *dbh, TreeWork *work);

// ---------------------------------------------------------------------------
// Search
// ---------------------------------------------------------------------------

// Binary search of key in page: 1 when found at *index, 0 when absent with
// its insertion index in *index.
static int search_page(const BtreePage *page, const BookKey *key, uint32_t *index) {
    ZORBEL_ASSERT(page->count <= static_cast<uint32_t>(BtreePageSize));
    if (page->count == 0) {
        *index = 0;
        return 0;
    }
    int lo = 0, hi = static_cast<int>(page->count) - 1;
    int probe = static_cast<int>(page->count) / 2;
    while (lo <= hi) {
        int c = std::memcmp(key->bytes, page->keys[probe].bytes, BookKeySize);
        if (c == 0) {
            *index = static_cast<uint32_t>(probe);
            return 1;
        }
        if (c < 0)
            hi = probe - 1;
        else
            lo = probe + 1;
        probe = (lo + hi) / 2;
    }
    *index = static_cast<uint32_t>(lo);
    return 0;
}

int btree_search(DbHandle *dbh, const BookKey *key, BtreePage *page) {
    book_clear_status();
    if (dbh->failed) {
        book_check_writable(dbh);
        return BtreeFailed;
    }
    uint32_t offset = dbh->fheader.root;
    for (int depth = 0; depth < BtreeMaxDepth; depth++) {
        if (btree_read_page(dbh, page, offset) != 0) return BtreeFailed;
        uint32_t index;
        if (search_page(page, key, &index)) return static_cast<int>(index);
        if (page->leaf) return BtreeAbsent;
        offset = page->children[index];
    }
    book_set_status(BookDamaged, "%s: the tree is deeper than %d pages", dbh->index_name,
                    BtreeMaxDepth);
    return BtreeFailed;
}

// ---------------------------------------------------------------------------
// Working memory and the path
// ---------------------------------------------------------------------------

// Takes the pages an operation needs (1 to 3) and an empty path.
static int begin_work(DbHandle *dbh, TreeWork *work, int pages) {
    work->page = btree_alloc_page(dbh);
    work->other = pages > 1 ? btree_alloc_page(dbh) : nullptr;
    work->parent = pages > 2 ? btree_alloc_page(dbh) : nullptr;
    work->depth = 0;
    if (work->page == nullptr || (pages > 1 && work->other == nullptr) ||
        (pages > 2 && work->parent == nullptr)) {
        end_work(work);
        book_set_status(BookFailed, "%s: out of memory", dbh->index_name);
        return -1;
    }
    return 0;
}

// Takes the two further pages that an insertion's splits need.
static int take_split_pages(DbHandle *dbh, TreeWork *work) {
    work->other = btree_alloc_page(dbh);
    work->parent = btree_alloc_page(dbh);
    if (work->other != nullptr && work->parent != nullptr) return 0;
    book_set_status(BookFailed, "%s: out of memory", dbh->index_name);
    return -1;
}

static void end_work(TreeWork *work) {
    btree_free_page(work->page);
    btree_free_page(work->other);
    btree_free_page(work->parent);
}

// Notes an inner page passed and the index taken in it. The descents are
// bounded by BtreeMaxDepth, so the path never overflows.
static void push_step(TreeWork *work, uint32_t offset, uint32_t index) {
    ZORBEL_ASSERT(work->depth < BtreePathMax);
    work->path[work->depth++] = PathStep{offset, index};
}

// Takes the last step off the path: the parent of the current page.
static void pop_step(TreeWork *work, uint32_t *offset, uint32_t *index) {
    ZORBEL_ASSERT(work->depth > 0);
    const PathStep step = work->path[--work->depth];
    *offset = step.offset;
    *index = step.index;
}

// Descends from the root to key, pushing every inner page passed: 1 when
// found in work->page at *index, 0 when absent in the leaf work->page at
// insertion index *index, -1 on failure.
static int descend(DbHandle *dbh, TreeWork *work, const BookKey *key, uint32_t *index) {
    uint32_t offset = dbh->fheader.root;
    for (int depth = 0; depth < BtreeMaxDepth; depth++) {
        if (btree_read_page(dbh, work->page, offset) != 0) return -1;
        if (search_page(work->page, key, index)) return 1;
        if (work->page->leaf) return 0;
        push_step(work, offset, *index);
        offset = work->page->children[*index];
    }
    book_set_status(BookDamaged, "%s: the tree is deeper than %d pages", dbh->index_name,
                    BtreeMaxDepth);
    return -1;
}

// An insertion at a leaf of this depth may split every page up to a new
// root and appends one record: both files must have room for that.
static int room_for_insert(DbHandle *dbh, int depth) {
    uint64_t pages = static_cast<uint64_t>(depth) + 2;
    if (dbh->fheader.next_free + pages * BtreePageBytes > 0xFFFFFFFFull) {
        book_set_status(BookFailed, "%s: the index file is full (4 GB)", dbh->index_name);
        return 0;
    }
    if (static_cast<uint64_t>(dbh->data_free) + BookRecordSize > 0xFFFFFFFFull) {
        book_set_status(BookFailed, "%s: the record file is full (4 GB)", dbh->data_name);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Insertion
// ---------------------------------------------------------------------------

// Lets callback fold record into the stored record of entry index: the
// cached copy when there is one, else a copy read from the file that then
// goes into the cache.
static int merge_existing(DbHandle *dbh, const BtreePage *page, uint32_t index,
                          const BookRecord *record, RecordCallback callback) {
    uint32_t offset = page->data_offsets[index];
    uint8_t key[4];
    record_offset_key(offset, key);
    SkipNode *cached = skiplist_find(&dbh->records, key);
    if (cached != nullptr) {
        callback(record, BookRecordSize, &cached->data, cached->data_length);
        dbh->changed = 1;
        return 0;
    }
    BookRecord stored;
    if (read_stored_record(dbh, offset, &stored) != 0) return -1;
    callback(record, BookRecordSize, &stored, BookRecordSize);
    return btree_cache_record(dbh, offset, &stored, BookRecordSize);
}

// Opens slot index of page for an entry whose right child is right_child.
static void insert_entry(BtreePage *page, uint32_t index, const BookKey *key, uint32_t offset,
                         uint32_t size, uint32_t right_child) {
    uint32_t count = page->count;
    ZORBEL_ASSERT(count <= static_cast<uint32_t>(BtreePageSize) && index <= count);
    ZORBEL_ASSERT(page->leaf ? right_child == 0 : right_child != 0);
    std::memmove(&page->keys[index + 1], &page->keys[index], (count - index) * sizeof(BookKey));
    std::memmove(&page->data_offsets[index + 1], &page->data_offsets[index],
                 (count - index) * sizeof(uint32_t));
    std::memmove(&page->data_sizes[index + 1], &page->data_sizes[index],
                 (count - index) * sizeof(uint32_t));
    std::memmove(&page->children[index + 2], &page->children[index + 1],
                 (count - index) * sizeof(uint32_t));
    page->keys[index] = *key;
    page->data_offsets[index] = offset;
    page->data_sizes[index] = size;
    page->children[index + 1] = right_child;
    page->count = count + 1;
}

// Inserts the entry (key, data_offset) at index of the leaf in work->page
// and splits full pages up the path: a split keeps entries 0..91, moves
// 93..185 to a new page and entry 92 up as the separator.
static int insert_and_split(DbHandle *dbh, TreeWork *work, uint32_t index, BookKey key,
                            uint32_t data_offset) {
    constexpr uint32_t Middle = BtreePageSize / 2;
    BtreePage *page = work->page;
    uint32_t data_size = BookRecordSize, right_child = 0;
    for (;;) {
        insert_entry(page, index, &key, data_offset, data_size, right_child);
        if (page->count <= static_cast<uint32_t>(BtreePageSize)) return btree_store_page(dbh, page);
        // Split: the new page takes the upper entries and children.
        ZORBEL_ASSERT(page->count == static_cast<uint32_t>(BtreePageSize) + 1);
        BtreePage *upper = work->other;
        uint32_t moved = page->count - Middle - 1;
        upper->reserved = 0;
        upper->leaf = page->leaf;
        upper->offset = 0;
        upper->count = moved;
        std::memcpy(upper->keys, &page->keys[Middle + 1], moved * sizeof(BookKey));
        std::memcpy(upper->data_offsets, &page->data_offsets[Middle + 1], moved * sizeof(uint32_t));
        std::memcpy(upper->data_sizes, &page->data_sizes[Middle + 1], moved * sizeof(uint32_t));
        std::memset(upper->children, 0, sizeof upper->children);
        if (!page->leaf)
            std::memcpy(upper->children, &page->children[Middle + 1],
                        (moved + 1) * sizeof(uint32_t));
        key = page->keys[Middle];
        data_offset = page->data_offsets[Middle];
        data_size = page->data_sizes[Middle];
        page->count = Middle;
        std::memset(&page->children[Middle + 1], 0,
                    (BtreePageSize + 1 - Middle) * sizeof(uint32_t));
        BtreePage *parent = work->parent;
        int splits_root = page->offset == dbh->fheader.root;
        if (splits_root) {
            std::memset(parent, 0, sizeof *parent);
            parent->children[0] = page->offset;
            if (btree_store_page(dbh, parent) != 0) return -1;
            dbh->fheader.root = parent->offset;
        }
        if (btree_store_page(dbh, upper) != 0 || btree_store_page(dbh, page) != 0) return -1;
        right_child = upper->offset;
        if (splits_root) {
            btree_copy_page(dbh, page, parent);
            index = 0;
        } else {
            uint32_t parent_offset;
            pop_step(work, &parent_offset, &index);
            if (btree_read_page(dbh, page, parent_offset) != 0) return -1;
        }
    }
}

int btree_add_or_merge(DbHandle *dbh, const BookKey *key, const BookRecord *record, int length,
                       RecordCallback callback) {
    book_clear_status();
    static_cast<void>(length); // every record is BookRecordSize bytes
    if (book_check_writable(dbh) != 0) return -1;
    // 1. Memory for the descent, then the descent; a present key needs no
    // more.
    TreeWork work;
    if (begin_work(dbh, &work, 1) != 0) return -1;
    uint32_t index;
    int found = descend(dbh, &work, key, &index);
    int result = -1;
    if (found == 1) {
        // 2. A present key: its record is merged, the tree does not change.
        result = 0;
        if (callback != nullptr && merge_existing(dbh, work.page, index, record, callback) != 0)
            result = -1;
    } else if (found == 0) {
        // 3. A new key: the pages of the splits, then its record goes to the
        // end of the record file and the entry into the leaf, splitting
        // pages up to the root.
        if (room_for_insert(dbh, work.depth) && take_split_pages(dbh, &work) == 0) {
            uint32_t data_offset = dbh->data_free;
            if (btree_cache_record(dbh, data_offset, record, BookRecordSize) == 0) {
                dbh->data_free += BookRecordSize;
                if (insert_and_split(dbh, &work, index, *key, data_offset) == 0)
                    result = 1;
                else
                    book_abandon_changes(dbh);
            }
        }
    }
    end_work(&work);
    return result;
}

// ---------------------------------------------------------------------------
// Deletion
// ---------------------------------------------------------------------------

// Entry from of src (key, record offset and size) into slot to of dst.
static void copy_entry(BtreePage *dst, uint32_t to, const BtreePage *src, uint32_t from) {
    dst->keys[to] = src->keys[from];
    dst->data_offsets[to] = src->data_offsets[from];
    dst->data_sizes[to] = src->data_sizes[from];
}

// Removes entry index of a leaf.
static void remove_entry(BtreePage *page, uint32_t index) {
    ZORBEL_ASSERT(page->leaf && index < page->count);
    uint32_t after = page->count - index - 1;
    std::memmove(&page->keys[index], &page->keys[index + 1], after * sizeof(BookKey));
    std::memmove(&page->data_offsets[index], &page->data_offsets[index + 1],
                 after * sizeof(uint32_t));
    std::memmove(&page->data_sizes[index], &page->data_sizes[index + 1], after * sizeof(uint32_t));
    page->count--;
}

// Borrows the last entry of left sibling L through the parent P into N at k.
static void borrow_from_left(BtreePage *n, BtreePage *p, BtreePage *l, uint32_t k) {
    ZORBEL_ASSERT(k > 0 && k <= p->count);
    ZORBEL_ASSERT(n->count < static_cast<uint32_t>(BtreeMinFill) &&
                  l->count > static_cast<uint32_t>(BtreeMinFill));
    uint32_t count = n->count;
    std::memmove(&n->keys[1], &n->keys[0], count * sizeof(BookKey));
    std::memmove(&n->data_offsets[1], &n->data_offsets[0], count * sizeof(uint32_t));
    std::memmove(&n->data_sizes[1], &n->data_sizes[0], count * sizeof(uint32_t));
    std::memmove(&n->children[1], &n->children[0], (count + 1) * sizeof(uint32_t));
    n->children[0] = l->children[l->count];
    copy_entry(n, 0, p, k - 1);
    n->count++;
    copy_entry(p, k - 1, l, l->count - 1);
    l->children[l->count] = 0;
    l->count--;
}

// Borrows the first entry of right sibling R through the parent P into N at k.
static void borrow_from_right(BtreePage *n, BtreePage *p, BtreePage *r, uint32_t k) {
    ZORBEL_ASSERT(k < p->count);
    ZORBEL_ASSERT(n->count < static_cast<uint32_t>(BtreeMinFill) &&
                  r->count > static_cast<uint32_t>(BtreeMinFill));
    copy_entry(n, n->count, p, k);
    n->count++;
    n->children[n->count] = r->children[0];
    copy_entry(p, k, r, 0);
    uint32_t count = r->count;
    std::memmove(&r->keys[0], &r->keys[1], (count - 1) * sizeof(BookKey));
    std::memmove(&r->data_offsets[0], &r->data_offsets[1], (count - 1) * sizeof(uint32_t));
    std::memmove(&r->data_sizes[0], &r->data_sizes[1], (count - 1) * sizeof(uint32_t));
    std::memmove(&r->children[0], &r->children[1], count * sizeof(uint32_t));
    r->children[count] = 0;
    r->count--;
}

// Appends separator k of P and every entry of source to target, then drops
// the separator and the source's child slot from P.
static void merge_pages(BtreePage *target, BtreePage *p, const BtreePage *source, uint32_t k) {
    // One page is below the fill and the other cannot lend: together with
    // the separator they fit one page.
    ZORBEL_ASSERT(k < p->count);
    ZORBEL_ASSERT(target->count + 1 + source->count <= static_cast<uint32_t>(BtreePageSize));
    uint32_t t = target->count;
    copy_entry(target, t, p, k);
    for (uint32_t i = 0; i < source->count; i++)
        copy_entry(target, t + 1 + i, source, i);
    if (!target->leaf)
        std::memcpy(&target->children[t + 1], source->children,
                    (source->count + 1) * sizeof(uint32_t));
    target->count = t + 1 + source->count;
    uint32_t after = p->count - k - 1;
    std::memmove(&p->keys[k], &p->keys[k + 1], after * sizeof(BookKey));
    std::memmove(&p->data_offsets[k], &p->data_offsets[k + 1], after * sizeof(uint32_t));
    std::memmove(&p->data_sizes[k], &p->data_sizes[k + 1], after * sizeof(uint32_t));
    std::memmove(&p->children[k + 1], &p->children[k + 2], after * sizeof(uint32_t));
    p->children[p->count] = 0;
    p->count--;
}

// Restores the minimum fill from the current page work->page upwards: a
// sibling lends an entry when it can spare one (the left one first), else
// the right sibling is merged into the page, or the page into its left
// sibling when it is the last child; a root left empty gives way to its
// only child.
static int rebalance(DbHandle *dbh, TreeWork *work) {
    for (;;) {
        BtreePage *n = work->page;
        if (n->offset == dbh->fheader.root) {
            if (n->count == 0 && !n->leaf) {
                dbh->fheader.root = n->children[0];
                dbh->changed = 1;
                return 0;
            }
            return btree_store_page(dbh, n);
        }
        if (n->count >= static_cast<uint32_t>(BtreeMinFill)) return btree_store_page(dbh, n);
        if (work->depth == 0) {
            book_set_status(BookDamaged, "%s: page at %u is no root and has no parent",
                            dbh->index_name, n->offset);
            return -1;
        }
        uint32_t parent_offset = 0, k = 0;
        pop_step(work, &parent_offset, &k);
        BtreePage *p = work->parent, *sibling = work->other;
        if (btree_read_page(dbh, p, parent_offset) != 0) return -1;
        if (p->leaf || p->count == 0 || k > p->count) {
            book_set_status(BookDamaged, "%s: page at %u is no parent of its child",
                            dbh->index_name, parent_offset);
            return -1;
        }
        if (k > 0) {
            if (btree_read_page(dbh, sibling, p->children[k - 1]) != 0) return -1;
            if (sibling->count > static_cast<uint32_t>(BtreeMinFill)) {
                borrow_from_left(n, p, sibling, k);
                return btree_store_page(dbh, n) || btree_store_page(dbh, p) ||
                               btree_store_page(dbh, sibling)
                           ? -1
                           : 0;
            }
        }
        if (k < p->count) {
            if (btree_read_page(dbh, sibling, p->children[k + 1]) != 0) return -1;
            if (sibling->count > static_cast<uint32_t>(BtreeMinFill)) {
                borrow_from_right(n, p, sibling, k);
                return btree_store_page(dbh, n) || btree_store_page(dbh, p) ||
                               btree_store_page(dbh, sibling)
                           ? -1
                           : 0;
            }
        }
        if (k == p->count) {
            // The last child goes into its left sibling, which the test
            // above left in sibling.
            merge_pages(sibling, p, n, k - 1);
            if (btree_store_page(dbh, sibling) != 0) return -1;
        } else {
            merge_pages(n, p, sibling, k);
            if (btree_store_page(dbh, n) != 0) return -1;
        }
        // The parent is the current page now.
        BtreePage *swap = work->page;
        work->page = work->parent;
        work->parent = swap;
    }
}

int btree_delete(DbHandle *dbh, const BookKey *key) {
    book_clear_status();
    if (book_check_writable(dbh) != 0) return -2;
    TreeWork work;
    if (begin_work(dbh, &work, 3) != 0) return -2;
    // 1. Down to the key.
    uint32_t index;
    int found = descend(dbh, &work, key, &index);
    if (found != 1) {
        end_work(&work);
        return found == 0 ? -1 : -2;
    }
    // 2. A key of an inner page is replaced by its predecessor, the last
    // key of the rightmost leaf of its left subtree, which is removed instead.
    if (!work.page->leaf) {
        BtreePage *leaf = work.other;
        push_step(&work, work.page->offset, index);
        uint32_t offset = work.page->children[index];
        int depth = 0;
        for (;;) {
            if (depth++ >= BtreeMaxDepth) {
                book_set_status(BookDamaged, "%s: the tree is deeper than %d pages",
                                dbh->index_name, BtreeMaxDepth);
                end_work(&work);
                return -2;
            }
            if (btree_read_page(dbh, leaf, offset) != 0) {
                end_work(&work);
                return -2;
            }
            if (leaf->leaf) break;
            push_step(&work, leaf->offset, leaf->count);
            offset = leaf->children[leaf->count];
        }
        if (leaf->count == 0) {
            book_set_status(BookDamaged, "%s: page at %u is an empty leaf below the root",
                            dbh->index_name, leaf->offset);
            end_work(&work);
            return -2;
        }
        copy_entry(work.page, index, leaf, leaf->count - 1);
        if (btree_store_page(dbh, work.page) != 0) {
            book_abandon_changes(dbh);
            end_work(&work);
            return -2;
        }
        work.other = work.page;
        work.page = leaf;
        index = leaf->count - 1;
    }
    // 3. Out of the leaf, then 4. the fill restored upwards.
    remove_entry(work.page, index);
    int result = 0;
    if (rebalance(dbh, &work) != 0) {
        book_abandon_changes(dbh);
        result = -2;
    }
    end_work(&work);
    return result;
}
