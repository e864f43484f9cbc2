// Transposition table, repetition test and the clearing of the search tables.
#include <cstdlib>
#include <cstring>

#include "eval/eval.h"
#include "platform/platform.h"
#include "search/search.h"

// Mate scores are made node-relative above this on store; the reader in
// search_node undoes it above MateReadThreshold (the two thresholds
// differ; the search's node counts depend on both).
constexpr int MateStoreThreshold = 9000;
constexpr uint32_t MinTableEntries = 2; // one bucket

uint32_t HashSize = 0x80000;
TransEntry *TransTable = nullptr;
uint32_t TransTableEntries = 0;
uint32_t HashHits = 0;
uint32_t HashTouched = 0;

// Set when tt_empty has run and nothing was stored since: every entry is then
// empty and old, save that a probe of key 0 may have read (and so cleared the
// old mark of) an empty entry of bucket 0. Emptying or marking old again need
// only redo that bucket.
static int EmptySinceClear = 0;

static TransEntry *bucket_of(uint64_t key);
static void write_entry(TransEntry *e, uint64_t key, MoveWord move, int score, int depth, int bound,
                        int threat);

// Largest power of two not above n, and at least one bucket.
static uint32_t table_entries_for(uint32_t n) {
    if (n < MinTableEntries) return MinTableEntries;
    uint32_t p = 1;
    while (p <= n / 2)
        p <<= 1;
    return p;
}

// (Re)allocates the table from the HashSize setting, every entry empty and old.
int alloc_trans_table() {
    free_trans_table();
    uint32_t entries = table_entries_for(HashSize);
    uint64_t bytes = static_cast<uint64_t>(entries) * sizeof(TransEntry);
    // tt_empty writes every entry next: no zeroing pass before it.
    TransTable = static_cast<TransEntry *>(alloc_table_memory_unzeroed(bytes));
    if (TransTable == nullptr) return 0;
    TransTableEntries = entries;
    tt_empty();
    return 1;
}

// Releases the table; stores and probes then do nothing.
void free_trans_table() {
    EmptySinceClear = 0;
    std::free(TransTable);
    TransTable = nullptr;
    TransTableEntries = 0;
}

// Slot 0 of the bucket of key; slot 1 follows it.
static TransEntry *bucket_of(uint64_t key) {
    return &TransTable[tt_bucket_index(key)];
}

// Fills an entry with a result, its old mark clear.
static void write_entry(TransEntry *e, uint64_t key, MoveWord move, int score, int depth, int bound,
                        int threat) {
    uint32_t biased = static_cast<uint32_t>(score + TransScoreBias) & TransBiasedScoreMask;
    e->KeyLow = static_cast<uint32_t>(key);
    e->KeyHigh = static_cast<uint32_t>(key >> 32);
    e->MoveScore = (move & TransMoveMask) | ((biased & 0xff) << 24);
    e->Info = (biased >> 8) | (static_cast<uint32_t>(bound & 3) << TransBoundShift) |
              ((static_cast<uint32_t>(depth) & TransDepthMask) << TransDepthShift) |
              (threat ? TransThreatMark : 0);
}

// Stores a result for the current position; mate scores are kept relative
// to the node so that they read right at another distance from the root.
void tt_store(MoveWord move, int score, int depth, int bound, int threat, int ply) {
    if (score > MateStoreThreshold)
        score += ply;
    else if (score < -MateStoreThreshold)
        score -= ply;
    tt_store_unadjusted(move, score, depth, bound, threat);
}

// The slot choice of tt_store without the mate adjustment.
void tt_store_unadjusted(MoveWord move, int score, int depth, int bound, int threat) {
    if (TransTable == nullptr) return;
    EmptySinceClear = 0;
    uint64_t key = HashGlob;
    TransEntry *slot0 = bucket_of(key);
    TransEntry *slot1 = slot0 + 1;
    TransEntry *target;
    // 1. Same position in slot 0: replace it, keeping its move when none is given.
    if (tt_same_key(slot0, key)) {
        if (move == 0) move = slot0->MoveScore & TransMoveMask;
        target = slot0;
    } else if ((slot0->Info & TransOldMark) ||
               depth >= static_cast<int>((slot0->Info >> TransDepthShift) & TransDepthMask)) {
        // 2. Slot 0 is old or not deeper: push it down into slot 1.
        if (move == 0 && tt_same_key(slot1, key)) move = slot1->MoveScore & TransMoveMask;
        *slot1 = *slot0;
        target = slot0;
    } else {
        // 3. Slot 0 keeps its deeper current result.
        target = slot1;
    }
    if (target->Info & TransOldMark) HashTouched++;
    write_entry(target, key, move, score, depth, bound, threat);
}

// The entries a sweep to empty or old must visit: bucket 0 alone while
// EmptySinceClear holds.
static uint32_t entries_to_sweep() {
    return EmptySinceClear && TransTableEntries > MinTableEntries ? MinTableEntries
                                                                  : TransTableEntries;
}

// Marks every entry as written before the current search.
void tt_mark_old() {
    uint32_t n = entries_to_sweep();
    for (uint32_t i = 0; i < n; i++)
        TransTable[i].Info |= TransOldMark;
}

// Empties every entry, leaving only its old mark.
void tt_empty() {
    uint32_t n = entries_to_sweep();
    for (uint32_t i = 0; i < n; i++)
        TransTable[i] = TransEntry{0, 0, 0, TransOldMark};
    EmptySinceClear = TransTableEntries != 0;
}

// Permill of the table the running search has read or written.
int tt_hashfull() {
    if (TransTableEntries == 0) return 0;
    uint64_t permill = static_cast<uint64_t>(HashTouched) * 1000 / TransTableEntries;
    return permill > 1000 ? 1000 : static_cast<int>(permill);
}

// Whether the current position stood earlier (with the same side to move)
// since the last pawn move or capture: once, or twice when first_is_enough is 0.
int is_repetition(int first_is_enough) {
    int seen = 0;
    int base = PlyHistory[Ply].FiftyBase;
    for (int i = Ply - 2; i >= base && i >= 0; i -= 2) {
        if (PlyHistory[i].Key != HashGlob) continue;
        if (first_is_enough || ++seen == 2) return 1;
    }
    return 0;
}

// Empties the search tables in one of the two clearing modes.
void clear_search_tables(int mode) {
    if (mode == ClearZero) {
        std::memset(History, 0, sizeof(History));
        clear_pawn_hash();
        EmptySinceClear = 0;
        if (TransTable != nullptr)
            std::memset(TransTable, 0, static_cast<size_t>(TransTableEntries) * sizeof(TransEntry));
        clear_eval_cache();
        return;
    }
    tt_empty();
    clear_pawn_hash();
    clear_eval_cache();
    std::memset(History, 0, sizeof(History));
    std::memset(Killers, 0, sizeof(Killers));
}
