// Skip list of records by key, in ascending byte order of the keys: the
// record write cache and the external sort's run list. A node's level grows
// by one for each odd number drawn from the engine's 15-bit generator, at
// most one above the highest level in use. The generator is the one the
// book's random choice draws from, seeded once at start-up: reseeding it
// here, at every open, would make that choice repeat.
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "storage/storage.h"

static SkipNode *alloc_node(int level);
static int compare_keys(const uint8_t *a, const uint8_t *b, size_t size);

// Byte order of two keys: below 0, 0 or above 0 as memcmp gives. A book key
// is compared as one big-endian word and a short tail, a record offset as
// one big-endian word, without a library call: the run list of a build and
// the record cache of an import compare keys dozens of times an operation.
static inline int compare_keys(const uint8_t *a, const uint8_t *b, size_t size) {
    if (size == 4) {
        uint32_t x, y;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        if (x == y) return 0;
        return __builtin_bswap32(x) < __builtin_bswap32(y) ? -1 : 1;
    }
    if (size != BookKeySize) return std::memcmp(a, b, size);
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
    return (a[8] << 8 | a[9]) - (b[8] << 8 | b[9]);
}

// A node with room for links 0 to level, in one allocation.
static SkipNode *alloc_node(int level) {
    size_t links = static_cast<size_t>(level + 1) * sizeof(SkipNode *);
    SkipNode *node = static_cast<SkipNode *>(std::malloc(sizeof(SkipNode) + links));
    if (node == nullptr) return nullptr;
    node->level = level;
    node->forward = reinterpret_cast<SkipNode **>(node + 1);
    for (int i = 0; i <= level; i++)
        node->forward[i] = nullptr;
    return node;
}

int skiplist_create(SkipList *list, int key_size) {
    list->max_level = 0;
    list->key_size = key_size;
    list->count = 0;
    list->header = alloc_node(SkipListLevels - 1);
    if (list->header == nullptr) return -1;
    std::memset(list->header->key, 0, sizeof list->header->key);
    return 0;
}

int skiplist_insert(SkipList *list, const uint8_t *key, const BookRecord *record, int length,
                    RecordCallback callback) {
    // 1. The last node below key on every level.
    SkipNode *update[SkipListLevels];
    SkipNode *x = list->header;
    size_t key_size = static_cast<size_t>(list->key_size);
    for (int level = list->max_level; level >= 0; level--) {
        while (x->forward[level] != nullptr &&
               compare_keys(x->forward[level]->key, key, key_size) < 0)
            x = x->forward[level];
        update[level] = x;
    }
    // 2. A key already there: the callback folds the record into it.
    SkipNode *next = x->forward[0];
    if (next != nullptr && compare_keys(next->key, key, key_size) == 0) {
        if (callback != nullptr) callback(record, length, &next->data, next->data_length);
        return 0;
    }
    // 3. A level for the new node.
    int level = 0;
    while (random15() & 1) {
        level++;
        if (level > list->max_level) break;
    }
    if (level >= SkipListLevels) level = 0;
    SkipNode *node = alloc_node(level);
    if (node == nullptr) return -1;
    std::memset(node->key, 0, sizeof node->key);
    std::memcpy(node->key, key, key_size);
    node->data = *record;
    node->data_length = length;
    // 4. Linked behind the remembered nodes, and from the header on a new level.
    int linked = level < list->max_level ? level : list->max_level;
    for (int i = 0; i <= linked; i++) {
        node->forward[i] = update[i]->forward[i];
        update[i]->forward[i] = node;
    }
    if (level > list->max_level) {
        list->header->forward[level] = node;
        list->max_level = level;
    }
    // 5. One more entry.
    list->count++;
    return 0;
}

SkipNode *skiplist_find(const SkipList *list, const uint8_t *key) {
    const SkipNode *x = list->header;
    size_t key_size = static_cast<size_t>(list->key_size);
    for (int level = list->max_level; level >= 0; level--) {
        while (x->forward[level] != nullptr &&
               compare_keys(x->forward[level]->key, key, key_size) < 0)
            x = x->forward[level];
    }
    SkipNode *next = x->forward[0];
    if (next != nullptr && compare_keys(next->key, key, key_size) == 0) return next;
    return nullptr;
}

SkipNode *skiplist_take_first(SkipList *list) {
    SkipNode *first = list->header->forward[0];
    if (first == nullptr) return nullptr;
    // The first node is the header's successor on every level it has.
    for (int level = 0; level <= first->level && level <= list->max_level; level++)
        list->header->forward[level] = first->forward[level];
    while (list->max_level > 0 && list->header->forward[list->max_level] == nullptr)
        list->max_level--;
    list->count--;
    return first;
}

void skiplist_clear(SkipList *list) {
    if (list->header == nullptr) return;
    SkipNode *x = list->header->forward[0];
    while (x != nullptr) {
        SkipNode *next = x->forward[0];
        skiplist_free_node(x);
        x = next;
    }
    for (int i = 0; i < SkipListLevels; i++)
        list->header->forward[i] = nullptr;
    list->max_level = 0;
    list->count = 0;
}

void skiplist_destroy(SkipList *list) {
    skiplist_clear(list);
    std::free(list->header);
    list->header = nullptr;
}

void skiplist_free_node(SkipNode *node) {
    std::free(node);
}
