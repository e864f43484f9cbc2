// The chess side's rules for the keys and records of the book storage: a
// key names a move by the positions before and after it, and the records
// of a move that several games, imports or lessons bring are folded into
// one, or replaced whole by an edit.
#include "book/book.h"

constexpr uint16_t CounterMax = 0xFFFF;

static uint16_t add_saturating(uint16_t a, uint16_t b);

BookKey book_make_key(uint16_t parent_key, uint64_t position_key) {
    BookKey key;
    put_u16(key.bytes, parent_key);
    put_u64(key.bytes + 2, position_key);
    return key;
}

BookKey book_move_key() {
    return book_make_key(static_cast<uint16_t>(PlyHistory[Ply - 1].Key), HashGlob);
}

static uint16_t add_saturating(uint16_t a, uint16_t b) {
    uint32_t sum = static_cast<uint32_t>(a) + b;
    return sum > CounterMax ? CounterMax : static_cast<uint16_t>(sum);
}

void merge_book_records(const BookRecord *new_record, int, BookRecord *stored, int) {
    stored->white_wins = add_saturating(stored->white_wins, new_record->white_wins);
    stored->black_wins = add_saturating(stored->black_wins, new_record->black_wins);
    stored->draws = add_saturating(stored->draws, new_record->draws);
    stored->flags |= new_record->flags;
    if (!(stored->flags & BookAnalysisLocked) && new_record->acd >= stored->acd) {
        stored->acd = new_record->acd;
        stored->ce = new_record->ce;
        stored->bm = new_record->bm;
    }
}

void replace_book_record(const BookRecord *new_record, int, BookRecord *stored, int) {
    *stored = *new_record;
}
