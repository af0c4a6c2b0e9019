// Patefield's tables (stats/tables/patefield.h) several at a time, the tables
// of a run side by side in the lanes of vectors: the same tables, bit for bit,
// as patefield() draws one after another from the same uniforms (the unit tests
// hold them to it), in about half the time (bench/README.md); and the uniforms
// they take, as hyperuniforms() gives them, faster.
//
// Why: a table's draws form one chain (each cell's parameters wait for the
// cell before), and each draw is itself a chain (the probability at the
// mode, about fifteen divisions, an exponential and a root deep, then the
// walk, ending on a branch that cannot be predicted), so one table at a
// time leaves most of the processor idle. The tables of a run need nothing
// from one another, so the same cell of kPateLanes tables is drawn at
// once: every lane makes the operations hyperdraw() makes for its table,
// in the same order and the same IEEE 754 double arithmetic, so each lane's
// value is the one hyperdraw() gives. Where hyperdraw() branches the lanes
// take both ways and keep each lane's own; the rare ways (a deviance far
// from its mean, an exponent out of range, the walk's fresh probabilities
// every kHyperAnchor rounds) are taken lane by lane by the scalar code
// itself. The walk goes on until the last lane's value is found, so a
// round costs the four lanes what it costs one, and a vector walks about
// twice the rounds of the average lane (1.5 times, with the tables of a
// cell taken in the order of their uniforms, below).
//
// Built twice, for the baseline instruction set and for AVX2 (the same
// operations on wider registers), the AVX2 build taken where the processor
// has it. The baseline build is kept as a rendering of the same code for
// the tests (without AVX2 it is slower than patefield() itself, which the
// Monte Carlo then draws with: patefieldlanesfast()).
#ifndef MCSPECTRA_STATS_TABLES_PATEFIELDLANES_H_
#define MCSPECTRA_STATS_TABLES_PATEFIELDLANES_H_

#include <cstdint>
#include <vector>

// A vector's lanes (four doubles of AVX2), and the most tables a call
// draws: a cell of kPateLanes tables is drawn kPateVector at a time, the
// tables taken in the order of their uniforms for that cell (a walk from
// the mode is the longer the greater its uniform, and a vector walks until
// its longest lane ends: lanes of like uniforms waste fewer rounds).
// Tables of more than kPateManyCells cells are drawn kPateVector a call
// instead (sixteen tables' uniforms and cells would leave the processor's
// cache), and so are tables of more than kPateFewCells cells and fewer than
// kPateSparse mutants a cell, whose walks are too short for the order to
// repay its bookkeeping. (The measurements behind these crossings are in
// bench/README.md.)
constexpr int kPateVector = 4;
constexpr int kPateLanes = 16;
constexpr int64_t kPateManyCells = 1024;
constexpr int64_t kPateFewCells = 32;
constexpr int64_t kPateSparse = 32;

// What patefieldlanes() works in, and what it keeps from one call to the
// next: the probability at the mode of each row's first cell for the
// column totals K seen last (the row's N and n are the same in every table
// of a run, so that probability depends on K alone, which keeps to a
// narrow range: a slot for each K modulo slots, checked against K). Kept
// for each row's N and n, emptied when they change. Tables of many rows
// keep nothing (slots 0): their memory would pass kPateLanesKept.
constexpr int64_t kPateLanesKept = int64_t{4} << 20;  // bytes
struct patefieldlanework {
  int32_t tables = kPateLanes;      // a call draws: kPateLanes or kPateVector
  std::vector<int64_t> colrem;      // tables a column
  int64_t slots = 0;                // a row's, a power of 2 (or 0)
  std::vector<int64_t> rowN, rown;  // what each row's slots are for
  std::vector<int64_t> keys;        // rows - 1 rows of slots, -1 empty
  std::vector<double> probs;
};

// The tables a call draws for tables of rows x cols and total mutants:
// kPateLanes for at most kPateFewCells cells, or at most kPateManyCells
// cells and at least kPateSparse mutants a cell (total -1: whatever the
// total), else kPateVector.
int32_t patefieldlanestables(int32_t rows, int32_t cols, int64_t total = -1);

// w made for tables of rows x cols and total mutants (w->tables
// patefieldlanestables()'s).
void patefieldlanesstart(patefieldlanework* w, int32_t rows, int32_t cols,
                         int64_t total = -1);

// w->tables tables, as that many calls of patefield() with the uniforms u
// + l U (l from 0, U = patefielduniforms(rows, cols)) would draw them, into
// cells + l rows cols. The same totals as patefield() takes; w made by
// patefieldlanesstart() for rows x cols. The AVX2 build where the
// processor has it, else the baseline one.
void patefieldlanes(const int64_t* rowtot, int32_t rows, const int64_t* coltot,
                    int32_t cols, const double* u, patefieldlanework* w,
                    int32_t* cells);

// count uniforms into out, the same as hyperuniforms() gives (and the
// generator left the same), by the generator's closed form where it holds
// (stats/rng/ranlag.h): about twice as fast, without the chain of the
// correction term's double steps. The AVX2 build where the processor has
// it, else the baseline one.
void hyperuniformsclosed(double* out, int64_t count);

// Whether the AVX2 build runs here (so that patefieldlanes() is worth
// calling).
bool patefieldlanesfast();

// Each build by name, for the tests: patefieldlanes(), hyperuniformsclosed(),
// x[l] = hyperdraw(N[l],
// K[l], n[l], u[l]) and p[l] = hyperprob(N[l], K[l], n[l], x[l]) (where X
// takes more than one value) for l below kPateLanes. The AVX2 ones may be
// called only where patefieldlanesavx2usable().
void patefieldlanesplain(const int64_t* rowtot, int32_t rows,
                         const int64_t* coltot, int32_t cols, const double* u,
                         patefieldlanework* w, int32_t* cells);
void patefieldlanesavx2(const int64_t* rowtot, int32_t rows,
                        const int64_t* coltot, int32_t cols, const double* u,
                        patefieldlanework* w, int32_t* cells);
void hyperproblanesplain(const int64_t* N, const int64_t* K, const int64_t* n,
                         const int64_t* x, double* p);
void hyperproblanesavx2(const int64_t* N, const int64_t* K, const int64_t* n,
                        const int64_t* x, double* p);
void hyperdrawlanesplain(const int64_t* N, const int64_t* K, const int64_t* n,
                         const double* u, int64_t* x);
void hyperdrawlanesavx2(const int64_t* N, const int64_t* K, const int64_t* n,
                        const double* u, int64_t* x);
void hyperuniformsplain(double* out, int64_t count);
void hyperuniformsavx2(double* out, int64_t count);
bool patefieldlanesavx2usable();
extern const bool kPatefieldLanesAVX2Built;

#endif  // MCSPECTRA_STATS_TABLES_PATEFIELDLANES_H_
