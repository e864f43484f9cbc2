// Evaluation: static score of the position for the side to move, with the
// pawn hash, the evaluation cache, the lazy exits and the playing styles.
#pragma once

#include <cstdint>

extern int32_t MaxPosB, MaxPosN; // self-adjusting lazy-exit margins
extern int32_t RootSide;         // side to move at the root of the search
extern int32_t StyleMask;        // which king-attack blocks run

int evaluate(int alpha, int beta);
int select_pawn_table();

// Zero every entry of the pawn hash / the evaluation cache (nothing when the
// table is not allocated); used by clear_search_tables.
void clear_pawn_hash();
void clear_eval_cache();
// The pawn hash (PawnHashSize entries) and the evaluation cache (ECacheSize
// entries): allocated (entries empty) at start-up and when book
// administration ends, freed by quit and when book administration starts.
// alloc returns 0 when the memory is not there.
int alloc_pawn_hash();
void free_pawn_hash();
int alloc_eval_cache();
void free_eval_cache();


// Counters of the evaluation, reset by the root search and reported in its
// statistics.
extern uint32_t Evaluations, LazyEvaluations, CachedEvals;
extern uint32_t PawnHashProbes, PawnHashHits;
