// The hypergeometric distribution, exactly to double precision, and a
// sampler that draws it by inversion from a fixed count of the program's
// uniforms: X is the count of successes in n draws without replacement
// from N items of which K are successes, P(X = x) = C(K, x) C(N - K, n - x)
// / C(N, n), for 0 <= K, n <= N < 2^50.
//
// The probability of one value (hyperprob) is Loader's saddle point form:
// with p = n / N it is b(x; K, p) b(n - x; N - K, p) / b(n; N, p), each b a
// binomial probability written as exp(Stirling remainders - deviances) times
// a square root of a ratio of the counts. The deviance bd0(x, mu) = x ln(x /
// mu) + mu - x is taken by its series when x is near mu, so no large
// logarithms cancel: at the mode every term of the exponent is below a few
// units, and the probability there comes out within about 2e-15 of itself
// (the exponent to a few units of 2^-53 in absolute terms, the root's ratio
// to a few in relative terms). Away from the mode the deviances grow with
// -ln P, and so do their roundings: P comes out within (1 + |ln P|) 3e-15
// of itself (the unit tests hold it to exact fractions and to sums of exact
// ratios). The elementary functions are stats/tables/xmath.h's, so a
// probability has the same bits on every platform.
//
// The sampler (hyperdraw) orders the values from the mode outward, the mode
// first, then round by round the next value above and the next below (a
// side past its end adds nothing), and returns the value where the running
// sum of probabilities first exceeds the uniform: an inversion in that
// order, exact for any order. Neighbours' probabilities follow from the
// mode's by the exact ratios P(x + 1) / P(x) = (K - x)(n - x) / ((x + 1)(N
// - K - n + x + 1)), a round's two taken with one division (each ratio
// then rounded by at most seven units of 2^-53), and every 64 rounds both
// sides take their probabilities afresh from hyperprob, so no probability
// used is off by more than 6e-14 + (1 + |ln P|) 3e-15 of itself (below
// 2e-13 for every P above 1e-18). The running
// sum's own roundings add at most 2^-53 a round. With the uniform's own
// grid of 2^-48 (below), every value's chance of being drawn is within
// that of its probability, plus 2^-47: correct to double precision.
//
// Cost: one hyperprob (about fifteen divisions, one exponential and one
// square root whatever the counts) and a round for each pair of values
// visited before the one drawn, about 0.8 standard deviations of X (sd =
// sqrt(n K (N - K)(N - n) / (N^2 (N - 1)))) on average. A cell of a
// random table has sd below the square root of its expected count, so a
// table of m mutants over many cells costs far less than its m draws by
// shuffling: the cost grows with the square root of the mutants a cell,
// not with the mutants. Only huge cells make the walk long (a cell of 10^6
// expected mutants, sd 500: about 400 rounds). Times measured are in
// bench/README.md.
#ifndef MCSPECTRA_STATS_TABLES_HYPERGEOM_H_
#define MCSPECTRA_STATS_TABLES_HYPERGEOM_H_

#include <cstdint>

// ln(k!) - (k + 1/2) ln k + k - ln(2 pi) / 2 for k >= 1 (0 for k = 0).
double stirlerr(int64_t k);

// stirlerr(k) for k below kStirlerrTable, as stirlerr gives it (above,
// stirlerr takes the series 1/(12k) - 1/(360k^3) + 1/(1260k^5)).
constexpr int64_t kStirlerrTable = 4096;
const double* stirlerrtable();

// 2 pi, as hyperprob has it; every kHyperAnchor rounds hyperdraw's walk
// takes its probabilities afresh.
constexpr double kHyperTwoPi = 0x1.921fb54442d18p+2;
constexpr int64_t kHyperAnchor = 64;

// x ln(x / mu) + mu - x, for x >= 0 and mu > 0.
double bd0(double x, double mu);

// The least and greatest values X can take.
int64_t hyperlow(int64_t N, int64_t K, int64_t n);
int64_t hyperhigh(int64_t N, int64_t K, int64_t n);

// floor((n + 1)(K + 1) / (N + 2)): a most probable value.
int64_t hypermode(int64_t N, int64_t K, int64_t n);

// P(X = x); 0 outside the values X can take.
double hyperprob(int64_t N, int64_t K, int64_t n, int64_t x);

// The value X takes for the uniform u in [0, 1): the inversion above.
int64_t hyperdraw(int64_t N, int64_t K, int64_t n, double u);

// A uniform in [0, 1) on a grid of 2^-48 from two of the generator's
// numbers (amrand_). The generator's lag table holds multiples of 2^-24,
// and its correction term is the same for every seed at a given draw, so a
// single number has only 2^24 equally likely values, and of its bits only
// the first 24 are random: the uniform is (k1 2^24 + k2) 2^-48, with k1 and
// k2 those 24 bits of two numbers in turn.
constexpr int kHyperUniforms = 2;  // generator numbers per uniform
double hyperuniform();

// count such uniforms into out, the same as count calls of hyperuniform(),
// drawn without amrand_'s branches (its two unpredictable wraps a number
// cost more than the rest of the draw).
void hyperuniforms(double* out, int64_t count);

#endif  // MCSPECTRA_STATS_TABLES_HYPERGEOM_H_
