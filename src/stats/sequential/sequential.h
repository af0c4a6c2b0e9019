// The sequential Monte Carlo decision: draw random tables in batches and
// stop as soon as it is certain, to a stated risk, whether the p value is
// at most alpha or above it (Gandy 2009, JASA 104:1504).
//
// The tables drawn are a stream of Bernoulli(p) trials, p the exact p
// value: a table counts when its statistic reaches the observed one. S_n
// is the count after n tables. The run is checked after each batch, at
// the fixed points n_1 < n_2 < ... (seqnext()), against two boundaries:
// it stops with "p > alpha" when S_n >= U_n, with "p <= alpha" when
// S_n <= L_n, and with no decision at the most tables allowed.
//
// The boundaries. Under p = alpha let f_k(j) be the chance that the run
// has not stopped at the checks up to n_k and that S_{n_k} = j. Between
// checks the count grows by a Binomial(n_k - n_{k-1}, alpha), so
//   g_k(j) = sum_i f_{k-1}(i) b(j - i; n_k - n_{k-1}, alpha),  f_0 = [1 at 0],
// and the boundaries at n_k are the widest that keep the chance of having
// stopped wrongly so far within the spending eps_n = E n / (n + 1000):
//   U_k = min { u : up_{k-1} + sum_{j >= u} g_k(j) <= eps_{n_k} },
//   L_k = max { l : down_{k-1} + sum_{j <= l} g_k(j) <= eps_{n_k} },
// up_k and down_k the chances (under alpha) of having stopped up or down
// by n_k, and f_k is g_k with the stopped counts taken out. So under
// p = alpha the run stops up with chance at most E, and down with chance
// at most E. For any other p the same holds for the wrong side: with one
// uniform stream feeding trials of both p < p', S_n(p) <= S_n(p') at
// every n, so a run of p that stops up stops up for p' no later, and the
// chance of stopping up grows with p (of stopping down falls). For
// p <= alpha the wrong decision (up) thus has chance at most that at
// alpha, at most E; for p > alpha likewise. That holds for any fixed
// check points, so the batches cost nothing in risk.
//
// The binomial of a batch is summed from its mode outward by the ratio of
// neighbouring terms, in double, and its terms below 1e-40 of the mode
// are left out; what is left out of the whole is counted as spent on both
// sides, so the boundaries only err towards caution.
//
// The schedule does not depend on the run's outcome, on the workers or on
// the machine: a run given the same seed stops at the same table. Nor do
// the spending and the boundaries depend on the most tables (but for the
// last batch, cut to end there), so a larger -n makes the same checks as
// a smaller one, and more.
//
// The cost: a check convolves the counts still going on (some 9 standard
// deviations of S_n under alpha) with the batch's terms (some 27 of its
// own): at 10^6 tables and alpha 0.05 about 2000 by 1900 products, at
// 10^8 a hundred times as many, small beside drawing the tables.
#ifndef MCSPECTRA_STATS_SEQUENTIAL_SEQUENTIAL_H_
#define MCSPECTRA_STATS_SEQUENTIAL_SEQUENTIAL_H_

#include <cstdint>
#include <vector>

// The first batches' size: tables are checked every kSeqBatch tables up to
// 10 kSeqBatch, then each batch is about a tenth of the tables drawn (a
// multiple of kSeqBatch), so that a long run is checked about 25 times for
// every factor of ten in its length.
constexpr uint64_t kSeqBatch = 100;

// The default risk, and the spending's constant (eps_n = E n / (n + k)).
constexpr double kSeqRisk = 1e-3;
constexpr double kSeqSpend = 1000;

enum seqdecision : int32_t {
  kSeqGoOn = 0,       // not yet: draw the next batch
  kSeqBelow = 1,      // p <= alpha: the spectra differ
  kSeqAbove = 2,      // p > alpha: they do not
  kSeqUndecided = 3,  // the most tables were drawn without a decision
};

struct seqplan {
  double alpha;    // strictly between 0 and 1
  double risk;     // strictly between 0 and 0.5
  uint64_t most;   // the most tables (at least 1)
  uint64_t batch;  // the first batches' size: kSeqBatch, fewer for tests
};

// The boundaries as they stand, and the chances under alpha that they
// carry from check to check.
struct seqstate {
  seqplan plan;
  uint64_t drawn;  // n at the last check (0 before the first)
  int64_t upper;   // U and L at the last check (L = -1: none yet)
  int64_t lower;
  int64_t base;              // the count of f[0]
  std::vector<double> f;     // f(base + i): not stopped, count base + i
  long double up, down;      // spent above and below
  std::vector<double> term;  // scratch: the batch's binomial
};

// Starts the boundaries of a plan (see seqplan for what it must hold).
void seqstart(seqstate* s, const seqplan* plan);

// The size of the next batch: 0 once the most tables are drawn.
uint64_t seqnext(const seqstate* s);

// The schedule itself: the batch after `drawn` tables, for a first batch
// size `batch` and the most tables `most`.
uint64_t seqbatchafter(uint64_t drawn, uint64_t batch, uint64_t most);

// The boundaries at the next check point (drawn + seqnext()), into
// s->upper and s->lower; s->drawn moves there.
void seqadvance(seqstate* s);

// What the count `count` of tables that reached the observed statistic,
// among the s->drawn drawn, decides at the boundaries of the last check.
seqdecision seqdecide(const seqstate* s, uint64_t count);

// The spending at n tables: E n / (n + kSeqSpend).
double seqspend(double risk, uint64_t n);

// Draws `tables` more tables and sets *count to the count, among all the
// tables drawn so far, of those that reached the observed statistic;
// returns 0, or a failure's code (not 0), which ends the run.
typedef int (*seqdraw)(void* ctx, uint64_t tables, uint64_t* count);

struct seqoutcome {
  seqdecision decision;  // kSeqBelow, kSeqAbove or kSeqUndecided
  uint64_t tables;       // drawn
  uint64_t count;        // of them, those that reached the statistic
};

// The whole run: batch after batch of the schedule, each drawn by draw,
// until the count decides or plan->most tables are drawn (most 0: none,
// undecided). Returns 0 or draw's failure.
int seqrun(const seqplan* plan, seqdraw draw, void* ctx, seqoutcome* out);

#endif  // MCSPECTRA_STATS_SEQUENTIAL_SEQUENTIAL_H_
