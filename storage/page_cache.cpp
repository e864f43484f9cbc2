// Pages of the index file and the page cache. The cache has a fixed number
// of sets of four ways; a page at 26 + j * 3343 belongs to set j modulo the
// number of sets. The four way arrays stand in one recency order shared by
// all sets: a hit or a load moves the whole way array to the front, and a
// miss takes the slot of the last one. A dirty page reaches the file only
// through book_write_at, at its eviction or at a commit, so the journal
// holds the committed bytes under it first.
//
// Every page read from the file is checked before the tree sees it, and a
// page that fails is refused with BookDamaged: a damaged file is the user's,
// never the engine's fault. What the engine then holds is asserted in debug
// builds, as far as it is cheap there: every page read or stored keeps the
// bounds of a page, a page written (whose write dwarfs the walk) record
// offsets that are records too, and a page the bulk load builds is sound as
// a whole. Key order and children are not asserted at a store: a tree whose
// pages are each sound may still be damaged across pages (a separator out
// of its child's range, siblings of unlike kind), and the changes the tree
// then makes carry that damage along, to be refused when it is read back.
#include <cstdlib>
#include <cstring>

#include "platform/debug_assert.h"
#include "platform/platform.h"
#include "storage/storage_internal.h"

// Byte offsets inside a page on disk.
constexpr int CountAt = 4;
constexpr int LeafAt = 8;
constexpr int KeysAt = 9;
constexpr int ChildrenAt = KeysAt + BtreePageSize * BookKeySize;
constexpr int OffsetsAt = ChildrenAt + (BtreePageSize + 1) * 4;
static_assert(OffsetsAt + BtreePageSize * 4 == BtreePageBytes, "page layout");
static_assert(BtreePageBytes == 3343, "page size on disk");

static int page_in_bounds(const DbHandle *dbh, const BtreePage *page);
static int entries_in_bounds(const DbHandle *dbh, const BtreePage *page);
static int decode_page(DbHandle *dbh, const uint8_t *bytes, BtreePage *page, uint32_t offset);
static uint32_t set_of(const DbHandle *dbh, uint32_t offset);
static int find_way(const DbHandle *dbh, uint32_t set, uint32_t offset);
static void move_way_to_front(DbHandle *dbh, uint32_t way);
static int evict(DbHandle *dbh, uint32_t set);

int book_page_offset_valid(const DbHandle *dbh, uint32_t offset) {
    return offset >= BookFirstPage && (offset - BookFirstPage) % BtreePageBytes == 0 &&
           offset < dbh->fheader.next_free;
}

int book_record_offset_valid(const DbHandle *dbh, uint32_t offset) {
    return offset >= BookFirstRecord && (offset - BookFirstRecord) % BookRecordSize == 0 &&
           static_cast<uint64_t>(offset) + BookRecordSize <= dbh->data_free;
}

// The bounds of every page the engine holds: a count the page can hold, a
// leaf flag of 0 or 1 and a place that is a page of the file.
static int page_in_bounds(const DbHandle *dbh, const BtreePage *page) {
    return page->count <= static_cast<uint32_t>(BtreePageSize) && page->leaf <= 1 &&
           book_page_offset_valid(dbh, page->offset);
}

// And of its entries: record offsets that are records of the record file.
static int entries_in_bounds(const DbHandle *dbh, const BtreePage *page) {
    for (uint32_t i = 0; i < page->count; i++) {
        if (page->data_sizes[i] != static_cast<uint32_t>(BookRecordSize) ||
            !book_record_offset_valid(dbh, page->data_offsets[i]))
            return 0;
    }
    return 1;
}

int btree_page_sound(const DbHandle *dbh, const BtreePage *page) {
    if (!page_in_bounds(dbh, page) || !entries_in_bounds(dbh, page)) return 0;
    for (uint32_t i = 1; i < page->count; i++) {
        if (std::memcmp(page->keys[i - 1].bytes, page->keys[i].bytes, BookKeySize) >= 0) return 0;
    }
    if (!page->leaf) {
        for (uint32_t i = 0; i <= page->count; i++) {
            if (!book_page_offset_valid(dbh, page->children[i])) return 0;
        }
    }
    return 1;
}

void encode_page(const BtreePage *page, uint8_t *bytes) {
    std::memset(bytes, 0, BtreePageBytes);
    uint32_t count = page->count;
    put_u32(bytes, page->reserved);
    put_u32(bytes + CountAt, count);
    bytes[LeafAt] = page->leaf;
    for (uint32_t i = 0; i < count; i++) {
        std::memcpy(bytes + KeysAt + i * BookKeySize, page->keys[i].bytes, BookKeySize);
        put_u32(bytes + OffsetsAt + i * 4, page->data_offsets[i]);
    }
    if (!page->leaf) {
        for (uint32_t i = 0; i <= count; i++)
            put_u32(bytes + ChildrenAt + i * 4, page->children[i]);
    }
}

// Fills page from its bytes at offset and checks it: a count the page can
// hold, a leaf flag of 0 or 1, keys in ascending order, children that are
// pages of the file, record offsets that are records of the record file.
static int decode_page(DbHandle *dbh, const uint8_t *bytes, BtreePage *page, uint32_t offset) {
    const char *name = dbh->index_name;
    uint32_t count = get_u32(bytes + CountAt);
    uint8_t leaf = bytes[LeafAt];
    if (count > static_cast<uint32_t>(BtreePageSize)) {
        book_set_status(BookDamaged, "%s: page at %u holds %u keys (at most %d)", name, offset,
                        count, BtreePageSize);
        return -1;
    }
    if (leaf > 1) {
        book_set_status(BookDamaged, "%s: page at %u has leaf flag %u", name, offset, leaf);
        return -1;
    }
    page->reserved = get_u32(bytes);
    page->count = count;
    page->leaf = leaf;
    page->offset = offset;
    for (uint32_t i = 0; i < count; i++) {
        std::memcpy(page->keys[i].bytes, bytes + KeysAt + i * BookKeySize, BookKeySize);
        if (i > 0 && std::memcmp(page->keys[i - 1].bytes, page->keys[i].bytes, BookKeySize) >= 0) {
            book_set_status(BookDamaged, "%s: page at %u has its keys out of order at %u", name,
                            offset, i);
            return -1;
        }
        page->data_offsets[i] = get_u32(bytes + OffsetsAt + i * 4);
        page->data_sizes[i] = BookRecordSize;
        if (!book_record_offset_valid(dbh, page->data_offsets[i])) {
            book_set_status(BookDamaged, "%s: page at %u points key %u at %u, no record of %s",
                            name, offset, i, page->data_offsets[i], dbh->data_name);
            return -1;
        }
    }
    if (!leaf) {
        for (uint32_t i = 0; i <= count; i++) {
            page->children[i] = get_u32(bytes + ChildrenAt + i * 4);
            if (!book_page_offset_valid(dbh, page->children[i])) {
                book_set_status(BookDamaged,
                                "%s: page at %u has child %u at %u, no page of the file", name,
                                offset, i, page->children[i]);
                return -1;
            }
        }
    }
    return 0;
}

BtreePage *btree_alloc_page(DbHandle *) {
    return static_cast<BtreePage *>(std::calloc(1, sizeof(BtreePage)));
}

void btree_free_page(BtreePage *page) {
    std::free(page);
}

void btree_copy_page(DbHandle *, BtreePage *dst, const BtreePage *src) {
    uint32_t count = src->count;
    dst->reserved = src->reserved;
    dst->count = count;
    dst->leaf = src->leaf;
    dst->offset = src->offset;
    if (!src->leaf) std::memcpy(dst->children, src->children, (count + 1) * sizeof(uint32_t));
    std::memcpy(dst->keys, src->keys, count * sizeof(BookKey));
    std::memcpy(dst->data_offsets, src->data_offsets, count * sizeof(uint32_t));
    std::memcpy(dst->data_sizes, src->data_sizes, count * sizeof(uint32_t));
}

int create_page_cache(DbHandle *dbh, uint32_t sets) {
    dbh->cache_sets = sets;
    dbh->cache_ways = BookCacheWays;
    dbh->cache_pages =
        static_cast<BtreePage *>(std::calloc(sets * BookCacheWays, sizeof(BtreePage)));
    if (dbh->cache_pages == nullptr) return -1;
    for (int w = 0; w < BookCacheWays; w++) {
        dbh->cache[w] = static_cast<CacheSlot *>(std::calloc(sets, sizeof(CacheSlot)));
        if (dbh->cache[w] == nullptr) return -1;
        for (uint32_t s = 0; s < sets; s++)
            dbh->cache[w][s].page = &dbh->cache_pages[w * sets + s];
    }
    return 0;
}

void page_cache_release(DbHandle *dbh) {
    for (int w = 0; w < BookCacheWays; w++) {
        std::free(dbh->cache[w]);
        dbh->cache[w] = nullptr;
    }
    std::free(dbh->cache_pages);
    dbh->cache_pages = nullptr;
}

void page_cache_forget(DbHandle *dbh) {
    for (uint32_t w = 0; w < dbh->cache_ways; w++) {
        for (uint32_t s = 0; s < dbh->cache_sets; s++) {
            dbh->cache[w][s].page->offset = 0;
            dbh->cache[w][s].dirty = 0;
        }
    }
}

int page_cache_write_dirty(DbHandle *dbh) {
    for (uint32_t w = 0; w < dbh->cache_ways; w++) {
        for (uint32_t s = 0; s < dbh->cache_sets; s++) {
            CacheSlot *slot = &dbh->cache[w][s];
            if (!slot->dirty) continue;
            if (btree_write_page(dbh, slot->page) != 0) return -1;
            slot->dirty = 0;
        }
    }
    return 0;
}

static uint32_t set_of(const DbHandle *dbh, uint32_t offset) {
    return (offset / BtreePageBytes) & (dbh->cache_sets - 1);
}

// The way whose slot of set holds the page at offset, or -1.
static int find_way(const DbHandle *dbh, uint32_t set, uint32_t offset) {
    for (uint32_t w = 0; w < dbh->cache_ways; w++) {
        if (dbh->cache[w][set].page->offset == offset) return static_cast<int>(w);
    }
    return -1;
}

static void move_way_to_front(DbHandle *dbh, uint32_t way) {
    CacheSlot *moved = dbh->cache[way];
    for (uint32_t w = way; w > 0; w--)
        dbh->cache[w] = dbh->cache[w - 1];
    dbh->cache[0] = moved;
}

// Frees the slot of set in the last way array, writing its page when dirty,
// and moves that array to the front; the slot stays in place when the write
// fails.
static int evict(DbHandle *dbh, uint32_t set) {
    uint32_t last = dbh->cache_ways - 1;
    CacheSlot *victim = &dbh->cache[last][set];
    if (victim->dirty) {
        if (btree_write_page(dbh, victim->page) != 0) return -1;
        victim->dirty = 0;
    }
    move_way_to_front(dbh, last);
    return 0;
}

int btree_read_page(DbHandle *dbh, BtreePage *dst, uint32_t offset) {
    if (!book_page_offset_valid(dbh, offset)) {
        book_set_status(BookDamaged, "%s: %u is no page of the file", dbh->index_name, offset);
        return -1;
    }
    uint32_t set = set_of(dbh, offset);
    int way = find_way(dbh, set, offset);
    if (way >= 0) {
        btree_copy_page(dbh, dst, dbh->cache[way][set].page);
        ZORBEL_ASSERT(dst->offset == offset && page_in_bounds(dbh, dst));
        move_way_to_front(dbh, static_cast<uint32_t>(way));
        return 0;
    }
    if (evict(dbh, set) != 0) return -1;
    CacheSlot *slot = &dbh->cache[0][set];
    uint8_t bytes[BtreePageBytes];
    int64_t got = file_read_at(dbh->index_file, bytes, BtreePageBytes, offset);
    if (got != BtreePageBytes) {
        slot->page->offset = 0;
        if (got < 0)
            book_set_io_status("cannot read", dbh->index_name);
        else
            book_set_status(BookDamaged, "%s: page at %u is cut short", dbh->index_name, offset);
        return -1;
    }
    if (decode_page(dbh, bytes, slot->page, offset) != 0) {
        slot->page->offset = 0;
        return -1;
    }
    ZORBEL_ASSERT(page_in_bounds(dbh, slot->page));
    btree_copy_page(dbh, dst, slot->page);
    return 0;
}

int btree_store_page(DbHandle *dbh, BtreePage *page) {
    if (page->offset == 0) {
        if (dbh->fheader.next_free > 0xFFFFFFFFu - BtreePageBytes) {
            book_set_status(BookFailed, "%s: the index file is full (4 GB)", dbh->index_name);
            return -1;
        }
        page->offset = dbh->fheader.next_free;
        dbh->fheader.next_free += BtreePageBytes;
    }
    ZORBEL_ASSERT(page_in_bounds(dbh, page));
    dbh->changed = 1;
    uint32_t set = set_of(dbh, page->offset);
    int way = find_way(dbh, set, page->offset);
    if (way < 0) {
        if (evict(dbh, set) != 0) return -1;
        way = 0;
    }
    CacheSlot *slot = &dbh->cache[way][set];
    btree_copy_page(dbh, slot->page, page);
    slot->dirty = 1;
    return 0;
}

int btree_write_page(DbHandle *dbh, const BtreePage *page) {
    ZORBEL_ASSERT(page_in_bounds(dbh, page) && entries_in_bounds(dbh, page));
    uint8_t bytes[BtreePageBytes];
    encode_page(page, bytes);
    return book_write_at(dbh, BookIndexFile, bytes, BtreePageBytes, page->offset);
}
