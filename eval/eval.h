// Evaluation: static score of the position for the side to move, with the
// pawn hash, the evaluation cache, the lazy exits and the playing styles.
//
// Inside the evaluation every score is from white's view (positive favours
// white); only evaluate's result is from the side to move's view. Square
// tables hold white's view, rank 8 first (index = square, 0 = a8), and a
// black piece reads them at Mirror(square) -- except the knight table,
// which a black knight reads at its own square.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------
// One pawn-hash slot, written on every probe miss by the pawn stage:
//   Key             PawnKey of the pawn structure (0 in an empty slot)
//   Score           white-view score of the full pawn evaluation
//   PassedFilesB/N  bit f set when file f holds a passed pawn of that side
//   WeakFilesB/N    bit f set when file f holds a weak pawn of that side
//   OutsidePassers  white's outside passed pawns minus black's
//   CandidateBonus  10 per white candidate passer minus 10 per black one,
//                   saturated to the int8 range
struct PawnHashEntry {
    uint64_t Key;
    int32_t Score;
    uint8_t PassedFilesB;
    uint8_t PassedFilesN;
    uint8_t WeakFilesB;
    uint8_t WeakFilesN;
    int8_t OutsidePassers;
    int8_t CandidateBonus;
};
static_assert(sizeof(PawnHashEntry) == 24, "PawnHashEntry is a 24-byte record");

// One evaluation-cache slot, written by evaluate on every cache miss that
// reaches the full terms:
//   Key    HashGlob of the position
//   Score  side to move's view, side-to-move term included, not yet rounded
struct EvalCacheEntry {
    uint64_t Key;
    int32_t Score;
};
static_assert(sizeof(EvalCacheEntry) == 16, "EvalCacheEntry is a 16-byte record");

// ---------------------------------------------------------------------------
// Settings of the evaluation, written by the settings reader and the
// protocol handlers
// ---------------------------------------------------------------------------
extern uint32_t PawnHashSize; // pawn-hash entries (24 bytes), a power of two >= 1
extern uint32_t ECacheSize;   // evaluation-cache entries (16 bytes), a power of two >= 1
extern int32_t PlayStyle;     // 0 solid, 1 normal, 2 aggressive
constexpr uint32_t PawnHashEntryBytes = 24;
constexpr uint32_t ECacheEntryBytes = 16;

// ---------------------------------------------------------------------------
// Globals of the evaluation
// ---------------------------------------------------------------------------
extern int32_t MaxPosB, MaxPosN; // self-adjusting lazy-exit margins
// Restores both margins to their value for a position just set up.
void reset_lazy_margins();
extern int32_t RootSide;  // side to move at the root of the search
extern int32_t StyleMask; // which king-attack blocks run (bit 0 white king)

extern PawnHashEntry *PawnHashTable;   // PawnHashSize entries, or null
extern EvalCacheEntry *EvalCacheTable; // ECacheSize entries, or null
extern const int32_t *PawnTable;       // PawnSquareMiddle or PawnSquareEnd

// Counters, reset by the root search and printed with its statistics.
extern uint32_t Evaluations;
extern uint32_t LazyEvaluations;
extern uint32_t CachedEvals;
extern uint32_t PawnHashProbes;
extern uint32_t PawnHashHits;

// The values the stages share during one evaluation, white's view, in one
// record: evaluate resets the scores, caps and flags at its start, each
// stage writes its fields and the later stages read them. They stay
// readable after evaluate returns, which the tests use. Pairs are indexed
// by side like the position's Piezas ([Black], [White]).
//   Pawns            the pawn-hash entry of this evaluation (a copy on a hit)
//   WeakPawns        each side's weak (backward or isolated) pawns
//   PassedPawns      the most advanced pawn of each of a side's passed files
//   Phase            1 opening, 2 middle game, 3 endgame
//   NonPawn          each side's non-pawn material in whole pawns, max 32
//   MaterialScore    material difference with the imbalance term
//   WinCap           cannot-win bounds, [White] 32767 and [Black] -32767,
//                    0 when the endgame rules find that side cannot win
//   OppositeBishops  bishops of opposite colours: the score is halved
//   ExtraScore       development, opposition and pawn-race terms
//   PawnScore        pawn structure with the passed-pawn terms
//   PositionalScore  king terms, cheap piece terms and ExtraScore
//   KingDangerFlags  StyleMask AND the danger bits (bit 0 the white king)
//   ShelterScore     each king's shelter after halving, larger is worse
//   PieceScore       full piece terms and mobility (cache miss only)
//   KingSafetyScore  king-safety product (cache miss only)
//   AttackPoints     [White] white's points against the black king, and
//                    [Black] black's against the white king
struct EvalInfo {
    PawnHashEntry Pawns;
    uint64_t WeakPawns[2], PassedPawns[2];
    int32_t Phase;
    int32_t NonPawn[2];
    int32_t MaterialScore;
    int32_t WinCap[2];
    int32_t OppositeBishops;
    int32_t ExtraScore, PawnScore, PositionalScore;
    int32_t KingDangerFlags;
    int32_t ShelterScore[2];
    int32_t PieceScore, KingSafetyScore;
    int32_t AttackPoints[2];
};
extern EvalInfo Eval;

// ---------------------------------------------------------------------------
// Weight tables
// ---------------------------------------------------------------------------
extern const int32_t PawnSquareMiddle[64], PawnSquareEnd[64];
extern const int32_t PawnStormQueenside[64], PawnStormKingside[64];
extern const int32_t IsolatedByFile[8];
extern const int32_t IsolatedCount[9];
extern const int32_t WeakOnOpenFileRoot[9], WeakOnOpenFileOther[9];
extern const int32_t PassedFree[8], PassedBlocked[8], PassedSound[8];
extern const int32_t KingNearPassed[8];
extern const int32_t PassedScale[33];
extern const int32_t OutsidePassedValue[33];
extern const int32_t PasserKingFiles[8];
// Pawn-hash index salts: [0] middle game, [1] endgame, [2] queen-side storm,
// [3] king-side storm.
extern const uint32_t TableSalt[4];

extern const int32_t KingSquareMiddle[64], KingSquareEnd[64];
extern const int32_t CastleBonus[3];
extern const int32_t EndgameWeight[33], MiddlegameWeight[33];
extern const int32_t ShelterPenalty[28], ShelterScale[28];
extern const int32_t AttackScale[37];

extern const int32_t KnightSquare[64], BishopSquare[64], RookSquare[64], QueenSquare[64];
extern const int8_t OutpostValue[64];
extern const int32_t BishopPairValue[17];
extern const int32_t BishopMobility[14];
extern const int32_t BadBishop[9];
extern const int32_t KnightTropism[8], FileTropism[8], RookTropism[8], QueenTropism[8];
extern const int32_t SeventhRankValue[7];

extern const int32_t BareKingEdge[64], KbnCorner[64];

// ---------------------------------------------------------------------------
// Tables in memory: sizes come from the settings PawnHashSize / ECacheSize
// ---------------------------------------------------------------------------
// Allocated at start-up and when book administration ends, released by
// quit and when it begins, zeroed by clear_search_tables.
// Allocate the table anew (all entries empty); 0 when memory is short. A
// table already allocated is released first.
int alloc_pawn_hash();
int alloc_eval_cache();
// Release the table (a table not allocated is left alone).
void free_pawn_hash();
void free_eval_cache();
// Zero every entry of the table when it is allocated.
void clear_pawn_hash();
void clear_eval_cache();
// Pawn-hash slot of the current PawnKey under a table's salt.
uint32_t pawn_hash_index(uint32_t salt);

// ---------------------------------------------------------------------------
// The evaluation
// ---------------------------------------------------------------------------
// Static score of the current position for the side to move, in the window
// (alpha, beta) of the caller. A pawn table must have been chosen.
int evaluate(int alpha, int beta);
// Chooses PawnTable for the current material; 1 when the choice changed.
int select_pawn_table();
// StyleMask for the current PlayStyle with root_side to move at the root:
// solid weighs attacks on the root side's own king, aggressive on both.
int style_mask_for(int root_side);
// The choices of a program just started, for the position on the board:
// white at the root, no king-attack blocks, the pawn table of the material.
void reset_eval_choices();

// Stages, called by evaluate in its order (also callable from tests once
// the values they read are set).
void eval_material();
// 1 when a bare-king ending answers at once with *score (side to move's view).
int eval_phase_stage(int *score);
void eval_pawn_stage();
// One side's full pawn-structure score (positive good for it), for checks.
int pawn_side_score(int side);
void eval_king_stage();
void eval_cheap_pieces();
void eval_endgame_caps();     // phase 3: wrong bishops
void eval_candidates();       // phase 3: candidate passed pawns
int eval_king_attacks(int s); // returns s lowered/raised by the attack blocks
void eval_full_pieces();      // sets Eval.PieceScore and AttackPoints
void eval_king_safety();      // sets Eval.KingSafetyScore

// Shelter scorers: a small non-negative score, larger = worse cover.
int white_king_shelter();
int white_kingside_shelter();
int white_queenside_shelter();
int black_king_shelter();
int black_kingside_shelter();
int black_queenside_shelter();
// Castled state from the castled marks: 0 none, 1 short, 2 long (short wins
// when both marks are set).
int castled_state(int side);

// Piece helpers.
int knight_trapped_white(int square);
int knight_trapped_black(int square);

// Special endgames and development.
int eval_development();
int eval_mate_vs_bare_king();
int eval_kbn_vs_k();
int white_wrong_bishop_draw();
int black_wrong_bishop_draw();
