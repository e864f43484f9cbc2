// The stand-in tablebase kit: it remembers the directory list and the cache
// it is given and registers no tables, so every probe finds none.
#include "platform/egtb_kit.h"

#include <cstdio>

// Room for the directory list, terminator included.
constexpr int DirectoryListSize = 256;

static char Directories[DirectoryListSize];
static uint8_t *CacheBuffer = nullptr;
static int64_t CacheBytes = 0;

static int standin_init(const char *directories);
static void standin_set_cache(uint8_t *buffer, int64_t bytes);
static int standin_find_table(const int counts[10]);
static EgtbIndexFunction standin_table_record(int table, int side);
static int standin_probe(int table, int side, int64_t index);

static const EgtbKitBackend StandIn = {standin_init, standin_set_cache, standin_find_table,
                                       standin_table_record, standin_probe};
static const EgtbKitBackend *Backend = &StandIn;

// No table files are read: nothing is registered.
static int standin_init(const char *) {
    return 0;
}

static void standin_set_cache(uint8_t *buffer, int64_t bytes) {
    CacheBuffer = buffer;
    CacheBytes = bytes;
}

static int standin_find_table(const int *) {
    return 0;
}
static EgtbIndexFunction standin_table_record(int, int) {
    return nullptr;
}
static int standin_probe(int, int, int64_t) {
    return EgtbUnknown;
}

// Keeps a bounded copy of the list, then lets the backend register tables.
int egtb_kit_init(const char *directories) {
    snprintf(Directories, sizeof Directories, "%s", directories ? directories : "");
    int men = Backend->Init(Directories);
    if (men < 0) men = 0;
    return men > EgtbKitMaxMen ? EgtbKitMaxMen : men;
}

void egtb_kit_set_cache(uint8_t *buffer, int64_t bytes) {
    Backend->SetCache(buffer, bytes);
}

int egtb_kit_find_table(const int counts[10]) {
    return Backend->FindTable(counts);
}

EgtbIndexFunction egtb_kit_table_record(int table, int side) {
    return Backend->TableRecord(table, side);
}

int egtb_kit_probe(int table, int side, int64_t index) {
    return Backend->Probe(table, side, index);
}

const EgtbKitBackend *egtb_kit_use_backend(const EgtbKitBackend *backend) {
    const EgtbKitBackend *old = Backend;
    Backend = backend ? backend : &StandIn;
    return old;
}

const char *egtb_kit_directories() {
    return Directories;
}
