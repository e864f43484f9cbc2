// Search: its inputs, setting a position up, root search, alpha-beta,
// quiescence, move ordering, transposition table, time control, the input
// poll, MultiPV and the tablebase glue.
#pragma once

#include <cstdint>

#include "board/board.h"

// ---------------------------------------------------------------------------
// Inputs of the search: settings and protocol modes, written by the settings
// reader and the protocol handlers, read by the root search, the time
// control and the poll (root_common.cpp).
// ---------------------------------------------------------------------------
extern int32_t UciMode;        // the UCI protocol is spoken
extern int32_t PostThinking;   // thinking lines shown
extern int32_t AnalyzeMode;    // analyze mode running
extern int32_t time_left;      // engine's clock, centiseconds, 0 no clock
extern int32_t ResignMargin;   // centipawns
extern int32_t BookRandom;     // pick book moves at random by weight
extern int32_t BookWidth;      // book moves considered (255 all)
extern int32_t DisplayMargin;  // 1/64 ply: depth from which thinking lines are shown
extern int32_t CoordMode;      // moves shown in coordinates instead of the short form
extern int32_t MaxSearchDepth; // 1/64 ply
// Transposition entries (16 bytes), a power of two >= 2 (tt.cpp).
extern uint32_t HashSize;
constexpr uint32_t TransEntryBytes = 16;

// ---------------------------------------------------------------------------
// Setting a position up (setup.cpp)
// ---------------------------------------------------------------------------
// Derives every other field from Board, SideToMove, CastleFlags and
// EnPassantSquare (derive_position), restarts Ply and the game record and
// restores the evaluation's lazy margins; clear also empties the search
// tables and reloads the book budget.
void setup_position(int clear);
// Sets the position up from the four position fields of a FEN or EPD line,
// as setup_position(0) does, and, with a record, reads the bm, pv, ce and
// acd operations behind them. Returns 1, or 0 with the position and the
// record untouched when the line holds no acceptable position.
int parse_fen_epd(const char *text, EpdRecord *record);

// ---------------------------------------------------------------------------
// Shared search state
// ---------------------------------------------------------------------------
// Stop states of SearchAbort. A search stops by the flag checked on the way
// back up; the caller reads why. A value tells the main loop what to do
// next, and two pairs of causes share one because the loop does the same
// for both: on 2 it plays no move (input interrupted the search, or the
// game is over), on 3 it drops the search's move (a thinking search
// resigns; a ponder search interrupted by input has its predicted move
// taken back). The readers in the interface compare values, so
// SearchInterrupted also stands for a finished game, and SearchResigned,
// read after a thinking search, for a ponder search's interruption.
enum SearchStopState : int32_t {
    SearchRunning = 0,
    SearchStopped = 1,           // "stop", the clock or a limit ended it
    SearchInterrupted = 2,       // input interrupted a thinking search
    SearchGameOver = 2,          // the game-end check found the game finished
    SearchResigned = 3,          // the root search gives up the game
    SearchPonderInterrupted = 3, // input interrupted a ponder search
};
extern int32_t SearchAbort;     // a SearchStopState
extern uint64_t Nodes;          // node counter, 64-bit: long analyses pass 2^32
extern int32_t SearchStartTime; // centiseconds

// Scores: mate delivered n plies from the root is MateScore - n.
constexpr int MateScore = 10000;
constexpr int Infinity = 32767;
// Depth unit: 1/64 ply.
constexpr int OnePly = 64;

// ---------------------------------------------------------------------------
// The node search's per-ply state (alphabeta.cpp, ordering.cpp)
// ---------------------------------------------------------------------------
// The stages of a ply's move picker, in the order a node passes through
// them: the hash move, then in check the two evasion stages, else the
// captures, the killers and the quiet moves. search_node chooses the first
// one (the hash move when the table gave one).
enum PickerStage : int8_t {
    StageHashMove,         // the table's move, tried first
    StageGenerateEvasions, // in check: every evasion, valued by static exchange
    StageEvasions,         // best exchange value first
    StageGenerateCaptures, // captures and promotions
    StageGoodCaptures,     // victim minus attacker 0 or more, best first
    StageExchanges,        // the rest by exchange value, above ExchangeThreshold
    StageKiller1,          // the first killer move, when still playable
    StageKiller2,          // the second
    StageGenerateQuiet,    // the quiet moves, sorted with the losing captures
    StageQuiet,            // best history value first, losing captures last
};

// SearchPly Tried bits: what the picker already handed out at a ply.
constexpr uint8_t TriedHashMove = 1, TriedKiller1 = 2, TriedKiller2 = 4;

// The node search's state of one ply, SearchStack[ply]: what the node at
// that ply works with and what it hands to its child and takes from its
// parent.
//   ReadyEvasions end of the evasions the parent generated to count the
//                 replies to its check, lying at the start of this ply's
//                 list, or nullptr: set by the parent's check extension,
//                 cleared by the parent once the child is searched
//   HashMove      the table's move for the node, 0 none (search_node; the
//                 picker reads it)
//   QuietSkip     the moves the quiet stage passes over (the hash move and
//                 killers handed out, NotTried for the others), set by the
//                 picker as that stage begins
//   InCheck       the side to move here is in check: set by the parent for
//                 each move it searches (0 for its null move), by the root
//                 search for ply 1 and from the root list's flag for ply 0
//   Extensions    why the move being searched from here was extended
//                 (ExtendCheck ...; 0 for the null move): written by the node,
//                 read by the nodes up to three plies below; the root search
//                 writes ply 0
//   Stage         the picker's PickerStage
//   Tried         the Tried bits of the picker
struct SearchPly {
    MoveListEntry *ReadyEvasions;
    MoveWord HashMove;
    MoveWord QuietSkip[3];
    uint8_t InCheck;
    uint8_t Extensions;
    PickerStage Stage;
    uint8_t Tried;
};
static_assert(sizeof(SearchPly) == 32, "SearchPly is a 32-byte record");
// SearchStack[0 .. MaxPly - 1]; the two entries before ply 0 stay zero, so
// that a node at ply 1 may read the entries of plies -1 and -2 as "no
// extension".
constexpr int SearchStackGuard = 2;
extern SearchPly SearchStackBase[SearchStackGuard + MaxPly];
inline constexpr SearchPly *SearchStack = SearchStackBase + SearchStackGuard;

// ---------------------------------------------------------------------------
// Move ordering and static exchange (ordering.cpp)
// ---------------------------------------------------------------------------
// History, the quiet-move ordering counters, is declared in board/board.h.

// Next move of the ply's list, or nullptr; the caller removes the entry
// (last entry copied over it, MoveListEnd[ply] lowered) after using it.
MoveListEntry *next_move(int ply);
// Starts the evasion stage of the ply on the evasions just generated from
// its list start up to end, as next_move itself does after generating them.
void take_evasions(int ply, MoveListEntry *end);
// Material balance for the side to move of the best exchange on the move's
// target square that starts with the move.
int static_exchange(MoveWord move);
// 1 when the killer {move, piece} can still be played here (pseudo-legally).
int move_still_valid(MoveWord move, int piece);
// 1 when the move is one of those the mask says were handed out already.
int already_tried(MoveWord move, int mask, MoveWord hash_move, MoveWord killer1, MoveWord killer2);
// Credits a quiet move of side at depth (1/64 ply) in History, saturating.
void history_credit(MoveWord move, int side, int depth);

// ---------------------------------------------------------------------------
// Transposition table, repetition, table clearing (tt.cpp)
// ---------------------------------------------------------------------------
// One 16-byte entry, four words. Written by tt_store (and the root search's
// variation store), read by tt_probe and the ponder look-up.
//   KeyLow    low 32 bits of HashGlob; KeyLow == KeyHigh == 0 is empty
//   KeyHigh   high 32 bits of HashGlob
//   MoveScore bits 0-23 the move (0 none), 24-31 bits 0-7 of the biased score
//   Info      bits 0-8 bits 8-16 of the biased score, 9-10 bound, 11-26
//             depth (1/64 ply), 27 threat mark, 28 old mark, 29-31 zero
// Biased score: (score + 65536) mod 131072.
struct TransEntry {
    uint32_t KeyLow;
    uint32_t KeyHigh;
    uint32_t MoveScore;
    uint32_t Info;
};
static_assert(sizeof(TransEntry) == 16, "TransEntry is a 16-byte record");

// Bound codes.
constexpr int BoundNullFailHigh = 0, BoundUpper = 1, BoundLower = 2, BoundExact = 3;
// Info bits.
constexpr uint32_t TransThreatMark = 1u << 27;
constexpr uint32_t TransOldMark = 1u << 28;
// Field layout of the words.
constexpr int TransScoreBias = 65536;
constexpr uint32_t TransBiasedScoreMask = 0x1ffff;
constexpr uint32_t TransMoveMask = 0xffffff;
constexpr int TransBoundShift = 9, TransDepthShift = 11;
constexpr uint32_t TransDepthMask = 0xffff;

// The table: TransTableEntries entries (a power of two, at least 2), the
// bucket k being entries 2k and 2k + 1. nullptr while not allocated.
extern TransEntry *TransTable;
extern uint32_t TransTableEntries;
// Index of slot 0 of the bucket of key (the low 32 bits choose it).
inline uint32_t tt_bucket_index(uint64_t key) {
    return static_cast<uint32_t>(key) & ((TransTableEntries - 1) ^ 1u);
}
// Starts loading the bucket of key into the cache, so that the probe of a
// node just entered finds it there.
inline void tt_prefetch(uint64_t key) {
    if (TransTable != nullptr) __builtin_prefetch(&TransTable[tt_bucket_index(key)]);
}
extern uint32_t HashHits;    // probes that found their key
extern uint32_t HashTouched; // old entries a probe hit or a store overwrote

// (Re)allocates the table with HashSize entries (rounded down to a power of
// two, at least 2), all empty and old. 0 when the memory cannot be had.
int alloc_trans_table();
// Releases the table; it is then absent.
void free_trans_table();
// Stores a result for the current position (mate scores made node-relative).
void tt_store(MoveWord move, int score, int depth, int bound, int threat, int ply);
// As tt_store but the score is kept as given (the root's variation store).
void tt_store_unadjusted(MoveWord move, int score, int depth, int bound, int threat);
// Whether the entry holds exactly this 64-bit key.
inline int tt_same_key(const TransEntry *e, uint64_t key) {
    return e->KeyLow == static_cast<uint32_t>(key) &&
           e->KeyHigh == static_cast<uint32_t>(key >> 32);
}
// Reads a matching entry into the outputs; 0 when its move does not fit the
// position (a key collision).
inline int tt_read_entry(TransEntry *e, MoveWord *move, int *score, int *depth, int *bound,
                         int *threat) {
    MoveWord m = e->MoveScore & TransMoveMask;
    if (m != 0 && move_is_invalid(m)) {
        *move = 0;
        return 0;
    }
    HashHits++;
    uint32_t biased = (e->MoveScore >> 24) | ((e->Info & 0x1ff) << 8);
    *move = m;
    *score = static_cast<int>(biased) - TransScoreBias;
    *depth = static_cast<int>((e->Info >> TransDepthShift) & TransDepthMask);
    *bound = static_cast<int>((e->Info >> TransBoundShift) & 3);
    *threat = (e->Info & TransThreatMark) ? 1 : 0;
    if (e->Info & TransOldMark) {
        HashTouched++;
        e->Info &= ~TransOldMark;
    }
    return 1;
}
// 1 on a hit with all outputs set (score unbiased, not mate-adjusted); 0 on
// a miss with *move = 0. Inline: the node search asks at every node, and
// the outputs then stay in registers.
inline int tt_probe(MoveWord *move, int *score, int *depth, int *bound, int *threat) {
    *move = 0;
    if (TransTable == nullptr) return 0;
    uint64_t key = HashGlob;
    TransEntry *slot0 = &TransTable[tt_bucket_index(key)];
    if (tt_same_key(slot0, key)) return tt_read_entry(slot0, move, score, depth, bound, threat);
    if (tt_same_key(slot0 + 1, key))
        return tt_read_entry(slot0 + 1, move, score, depth, bound, threat);
    return 0;
}
// Sets the old mark of every entry (search start).
void tt_mark_old();
// Empties every entry and marks it old (key 0, move and score 0).
void tt_empty();
// The share of the table the running search touched, in permill (0..1000).
int tt_hashfull();
// 1 when the current position occurred before since the last irreversible
// move: once (first_is_enough 1) or twice (0).
int is_repetition(int first_is_enough);

// Modes of clear_search_tables.
constexpr int ClearEmptyAndMarkOld = 0; // TT emptied and marked old, pawn hash,
                                        // eval cache, History and Killers zeroed
constexpr int ClearZero = 1;            // History, pawn hash, TT, eval cache zeroed
void clear_search_tables(int mode = ClearEmptyAndMarkOld);

// ---------------------------------------------------------------------------
// Alpha-beta and quiescence (alphabeta.cpp, quiesce.cpp)
// ---------------------------------------------------------------------------
// A principal-variation move and the piece that stood on its from-square.
struct PvEntry {
    MoveWord Move;
    int32_t Piece;
};
// Two killer moves of a ply, each with the piece on its from-square when it
// was stored (written by search_node at a cut-off, zeroed by
// clear_search_tables(ClearEmptyAndMarkOld)).
struct KillerPair {
    MoveWord Move1;
    int32_t Piece1;
    MoveWord Move2;
    int32_t Piece2;
};

// SearchPly Extensions bits: why the move searched at a ply was extended.
constexpr int ExtendCheck = 1, ExtendRecapture = 4, ExtendSeventh = 8, ExtendThreat = 16,
              ExtendShelterCapture = 32;

// Both searches stand pat with the static evaluation from this ply on, so
// that the per-ply arrays (and the child's ply + 1) always stay in bounds.
constexpr int SearchPlyLimit = MaxPly - 2;

extern PvEntry Pv[MaxPly + 1][MaxPly + 1];
extern int32_t PvLength[MaxPly + 1];
extern KillerPair Killers[MaxPly];
extern const int32_t SingleReplyTable[6];

// Counters, reset by the root search.
extern uint32_t NullTries, NullCutoffs, FutilityCutoffs, BetaCutoffs, FirstMoveCutoffs;
extern uint32_t CheckExtensions, ThreatExtensions, PawnPushExtensions, EgtbHits;
extern uint32_t QuiescentNodes;

// Interior node below the root; depth >= 1 (1/64 ply).
int search_node(int alpha, int beta, int depth, int ply, int null_ok, int ext_mask);
// Captures-and-promotions search at the leaves.
int quiesce(int alpha, int beta, int depth, int ply);

// ===========================================================================
// Thinking: root search, MultiPV root search, time control, input poll,
// pondering and the tablebase glue (search/root.cpp, multipv.cpp,
// timecontrol.cpp, poll.cpp, egtb.cpp). Kept as one block apart from the
// node search's declarations above.
// ===========================================================================

// Budget of a search without a time limit (the largest signed 32-bit value).
constexpr uint32_t NoTimeLimit = 0x7fffffff;

// Root search state read by the node search, the poll and the reports.
extern int32_t IterationDepth; // running iteration's depth, 1/64 ply
extern int32_t IterationPly;   // the same in plies; full check extensions up to it
extern int32_t RootAlpha, RootBeta;
extern MoveListEntry *RootCursor; // root entry being searched
extern int32_t EasyMove;          // stop at a third of the budget
extern int32_t RootUnstable;      // bit 0 best move changed / re-search, bit 1 fail low
extern int32_t TimeExtensions;    // budget extensions made in this search

// Time control and input poll.
extern uint32_t AllocatedTime;   // budget of the running search, centiseconds
extern int32_t FixedBudget;      // the budget is the time to search: never extended
extern int32_t CONTROL_IN;       // nodes between polls (20000 at start)
extern uint64_t NextPoll;        // node count of the next poll
extern uint64_t LastNpsReport;   // nodes at the last UCI "info nps" line
extern int32_t Pondering;        // the running search is a ponder search
extern int32_t PonderHit;        // the predicted move (or "ponderhit") arrived
extern MoveWord PonderMove;      // predicted opponent move; 0 outside the ponder step
extern int32_t PonderMovePiece;  // piece code on its from-square
extern int32_t InputInterrupted; // the last search was interrupted by input

// Thinks on the current position over the root list built by
// check_game_end; budget in centiseconds (NoTimeLimit for none); bookflag
// may be null. Results: *best, *bookflag (BookChoiceMark for a book move
// picked among several, for the game record; else left alone), SearchAbort,
// Pv[0], PlyHistory.
void search_root(MoveWord *best, int ponder, uint32_t budget, int *bookflag);
// The UCI root search that keeps and reports `lines` best moves.
void search_root_multipv(MoveWord *best, int ponder, uint32_t budget, int lines);
// 1 when the move stands in the root list (MoveStack .. MoveListEnd[0]).
int root_list_has_move(MoveWord move);

// Budget of one move in centiseconds; also sets CONTROL_IN and logs it.
uint32_t allocate_time(int moves_per_control, int plies_played, int clock, int increment);
// The input and clock poll run by search_node when Nodes > NextPoll; it may
// set SearchAbort, after which the node returns 0.
void poll_input(int ply);
// Set by the interface: serves the input lines waiting while the search
// runs; 1 when the poll must return at once, without its clock steps. Null
// (tools, benchmarks): no input is read.
extern int (*PollInputHook)();

// Tablebases.
constexpr int EgtbPathSize = 256;
extern char EgtbPath[EgtbPathSize]; // directory list, "," or ";" separated
extern int64_t EgtbCacheSize;       // cache size in bytes (EGTB_CSIZE << 20)
extern uint8_t *EgtbCache;          // the kit's block cache, none before the first resize
extern int32_t EgtbMaxPieces;       // men (kings included) of the largest table found, 0..5
extern uint32_t EgtbProbes;
// Re-reads EGTB_PATH, (re)initialises the tablebase kit and its cache.
int egtb_init();
// Resizes the cache buffer to `bytes` and hands it to the kit; a failed
// resize keeps the old buffer. Returns 1 on success.
int egtb_resize_cache(int64_t bytes);
// Score of the current position from the tables, or -1 for no answer.
int egtb_probe(int ply);

// Shared by the thinking files (root searches, poll, time control).
constexpr int MaxRootDepth = SearchPlyLimit * OnePly; // deepest iteration the per-ply tables allow
extern int32_t RootPly;                               // Ply at the root of the running search
extern uint32_t IidSearches;                          // reported, never incremented
extern uint64_t IterationNodes[MaxPly + 1];           // node totals per finished depth (plies)
// Centiseconds since the search began.
int32_t elapsed_cs();
// Nodes per second, 0 before the first centisecond.
uint64_t nodes_per_second(uint64_t nodes, int64_t centiseconds);
// The poll's clock steps; 1 when the search must stop (SearchAbort set).
int check_clock();
// Engine score of a tablebase kit value at distance ply from the root.
int egtb_score(int value, int ply);
// Steps shared by search_root and search_root_multipv (root_common.cpp).
void root_sort(MoveListEntry *first, MoveListEntry *end);
void root_history_bonus(MoveWord move);
void begin_root_search();
MoveWord pick_book_move(int multipv);
void prepare_search_tables(int ponder, uint32_t budget);
void order_root_moves();
void set_easy_move(int ponder);
int root_tablebase_expectation();
int make_root_move(MoveWord move, int *child_depth, int *mask);
void print_current_move(int number);
int retry_without_tablebases(int *expectation);
void print_uci_score(int score);
void print_pv_move(const PvEntry &entry, void (*out)(const char *, ...));
void print_root_variation(int from);
void log_search_statistics(int cursor_index);
void kibitz_search_summary();
