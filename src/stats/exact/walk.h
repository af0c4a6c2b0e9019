// The depth-first walk of the network's last two stages (internal to
// stats/exact*): from the nodes before them, without making nodes for
// them, sum s3 of the last but one by sum s3.
//
// The branches to s3 are listed first; those from nodes whose every
// completion counts are summed at once, and those of which none does are
// not made. Those lighter than eps are left out (their weight kept in
// o->dropped), and each keeps only the counts a of the last row whose
// weight is at least eps: an interval around the likeliest count, the
// wider the heavier the branch, and the intervals are nested. So, in
// order of their intervals, the widest first, the branches that follow a
// count a are the first ones. Then, for each a, the block's tails of its
// count t = n1 - s3 - a are read for those branches, one after another
// from the same count's tails while they are in the cache
// (stats/exact/tailsum.h).
//
// No division is made there. With keys split as q Q + R (0 <= R < q), the
// least block key that reaches a branch's threshold is Q less the row's Q,
// plus 1 when the branch's R exceeds the row's. The last row has few
// distinct R's, and R exceeds the row's exactly when more of them are
// below R than below the row's: so a branch keeps, in one number X, its
// Q (within the range where it decides anything) shifted left and the
// count of the row's R's below its R, and one subtraction and shift give
// the key less 1.
//
// With lim->workers > 1 the groups of sums s3 are shared among worker
// threads (stats/exact/team.h), each with scratch of its own; a group's
// terms are kept and added to the outcome in the order of the groups, so
// that the sums are bit for bit those of one worker.
//
// The walk in phases, each in a file of its own: the plan made once from
// the nodes (stats/exact/walk.cpp, with deepstages, the loop over groups
// of s3), the listing of the branches to one s3 and their sorting by class
// (stats/exact/walkbranches.cpp), and the reading of the block's tails for
// a group's branches (stats/exact/walkbranches.cpp). What the walk leaves
// out: the rounding of its sums in double and in extended precision (the
// settling of its outcome accounts for it), and the nodes before it (the
// pass that made them).
#ifndef MCSPECTRA_STATS_EXACT_WALK_H_
#define MCSPECTRA_STATS_EXACT_WALK_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "stats/exact/exact.h"
#include "stats/exact/keys.h"
#include "stats/exact/network.h"
#include "stats/exact/tailsum.h"
#include "stats/exact/team.h"
#include "stats/exact/work.h"

namespace exactimpl {

// The walk of the last two stages from the nodes sorted before them,
// adding to o. Sorts the nodes in place. A_LATE when the deadline passed,
// A_FULL when the walk would not fit in memory, else A_DONE.
attemptstatus deepstages(const work& w, std::vector<node>& sorted, ext eps,
                         outcome* o, double deadline, const exactlimits* lim);

// A stage's factors f[s (r + 1) + a] = P(a | s), with for each s the
// count of the largest factor and the factors' sums below and above each
// a, summed from the ends so that small ones keep their digits.
struct factorsums {
  int32_t r = 0;
  const ext* f = nullptr;
  std::vector<double> fd;  // f rounded, for the searches
  std::vector<int32_t> mode;
  std::vector<ext> below, above;

  factorsums() = default;
  factorsums(const ext* f_, int32_t r_, int32_t n1);

  // The counts a in [amin, amax] whose factor given s is at least thr (as
  // doubles), [*lo, *hi]: an interval around the largest, as the factors
  // are unimodal (log-concave) in a, and the narrower the higher thr is;
  // empty (lo > hi) when none is. Returns the weight of the others.
  ext heavy(int32_t s, int32_t amin, int32_t amax, double thr, int32_t* lo,
            int32_t* hi) const;
};

// A way through the network's last but one stage to a sum s3, waiting
// for the last row: its weight, and the threshold left for the last row
// and the block (tc, and with rounded keys tn, less the key so far) as
// the walk reads it (see above).
struct branch {
  double p;
  int64_t Xc, Xn;
  int32_t c;  // its class: which of the last row's counts it follows
};

// The interval of counts of the last row for a threshold 2^k, and the
// weight outside it.
struct band {
  int32_t lo, hi;
  double out;
};

// The branches of one s3 of a group of consecutive counts s3, read
// together: the pairs (s3, a) of a group that need the block's count t =
// n1 - s3 - a are read one after another, so that its tails, when they are
// too many for the cache nearest the processor, come from memory once for
// the group, not once for each s3. For each s3 the branches' weights and
// X's for tc (and tn), in the order of their classes, and follow[a]: how
// many of the first ones follow count a; lower and upper, what the reading
// of the tails adds for them.
struct walkslot {
  int32_t s3, bmin, bmax;
  std::vector<double> bp;
  std::vector<int64_t> xc, xn;
  std::vector<size_t> follow;
  ext lower, upper;
};

// Sums of up to kRun terms in double, then added in extended precision.
constexpr size_t kRun = 256;
// Branches read a tile at a time (16 bytes each, or 32 with rounded keys).
constexpr size_t kTile = 16384;

// The bits of a double.
inline uint64_t bitsof(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}
// The power of two at or below x > 0 (a normal double).
inline int32_t powerbelow(double x) {
  return static_cast<int32_t>((bitsof(x) >> 52) & 0x7FF) - 1023;
}
// That of x / y for normal x, y > 0, without dividing: the powers'
// difference, less 1 when x's fraction is below y's.
inline int32_t powerratio(double x, double y) {
  constexpr uint64_t kFraction = (uint64_t{1} << 52) - 1;
  return powerbelow(x) - powerbelow(y) -
         static_cast<int32_t>((bitsof(x) & kFraction) <
                              (bitsof(y) & kFraction));
}

// What the walk reads, made once from the nodes (planwalk), and the
// scratch its phases share.
struct walk {
  const work* w = nullptr;
  const exactlimits* lim = nullptr;
  double deadline = 0;
  size_t width = 0;  // counts s of the first column, 0 to n1
  // The last but one stage (3) and the last (4): their rows, the sums
  // they lead to, the keys of the last but one and the key ranges after
  // it, the last one's factors and their sums.
  int32_t i3 = 0, i4 = 0, r3 = 0, r4 = 0, lo3 = 0, hi3 = 0, lo4 = 0, hi4 = 0;
  const int64_t* u3 = nullptr;
  const int64_t* mx3 = nullptr;
  const int64_t* mn3 = nullptr;
  factorsums c4;
  const ext* f4 = nullptr;
  int64_t q = 1;
  bool two = false;  // tc != tn: each branch has two thresholds
  ext eps = 0;
  double epsd = 0;
  bool cut = false;  // eps > 0
  const double* tails = nullptr;
  // The nodes of count s are [from[s], from[s + 1]) of the sorted nodes.
  std::vector<size_t> from;
  size_t nodes = 0, row4 = 0;
  size_t widest = 0;  // the most branches to one s3
  double all = 0;     // the branches to every s3
  int32_t groupsize = 1;
  // Thresholds left after each node, and the keys of the rows, split.
  std::vector<int64_t> Q4, R4, nQc, nRc, nQn, nRn, Q3, R3;
  // The last row's distinct R's with one above them all, their buckets
  // (see below()), and the shift sh that packs them beside a Q.
  std::vector<int64_t> rv;
  int32_t sh = 0;
  uint64_t nb = 0, M = 0;
  std::vector<uint32_t> first;
  std::vector<int64_t> Y4;  // for each count of the last row, see planwalk
  int64_t top = 0;          // the highest Q that decides anything
  // Keys and weights of the nodes in double, the weights of count s summed
  // from its last node down, and the last but one stage's factors.
  std::vector<int64_t> nk;
  std::vector<double> wd, wsum, f3d;
  size_t fullest = 0;  // the most nodes of one count
  // Classes of branches: class c = k - kmin keeps the counts of the last
  // row of threshold 2^k (all of them, in one class, when eps is 0).
  int32_t kmin = 0;
  size_t classes = 1;
  tailsumfn tailsum = nullptr;
  int32_t workers = 1;  // threads the groups are shared among

  // y = q Q + R, 0 <= R < q.
  void split(int64_t y, int64_t* Q, int64_t* R) const {
    int64_t d = y / q, m = y % q;
    if (m < 0) m += q, d--;
    *Q = d, *R = m;
  }
  // y - u for y = q Qy + Ry and u = q Qu + Ru.
  void less(int64_t Qy, int64_t Ry, int64_t Qu, int64_t Ru, int64_t* Q,
            int64_t* R) const {
    const bool borrow = Ry < Ru;
    *Q = Qy - Qu - borrow;
    *R = Ry - Ru + (borrow ? q : 0);
  }
  // How many of rv are below R (0 <= R < q), found from R's bucket: the
  // buckets split 0..q-1 into nb, R's is (R M) >> 64 with M = 2^64 nb / q
  // rounded down (or R itself when q <= nb), which never falls as R rises,
  // and first[b] counts the R's of the buckets before b. Then only the
  // R's in R's own bucket are looked at, and a bucket holds few: rv ends
  // with one above every R, where the looking stops.
  uint64_t bucketof(int64_t R) const {
    return M == 0 ? static_cast<uint64_t>(R)
                  : static_cast<uint64_t>((static_cast<uwide>(R) * M) >> 64);
  }
  int64_t below(int64_t R) const {
    uint32_t i = first[bucketof(R)];
    while (rv[i] < R) i++;
    return static_cast<int64_t>(i);
  }
  // A branch's X for the threshold Q, R left after it.
  int64_t pack(int64_t Q, int64_t R) const {
    return std::min(std::max(Q, int64_t{-1}), top) * (int64_t{1} << sh) +
           below(R);
  }
  // The branches there can be to a count s3.
  size_t ways(int32_t s3) const {
    size_t v = 0;
    for (int32_t a3 = 0; a3 <= std::min(r3, s3); a3++) {
      v += from[s3 - a3 + 1] - from[s3 - a3];
    }
    return v;
  }
};

// A worker's scratch, made once for the walk: the classes' intervals, the
// branches per class (then where each begins), the branches to one s3 as
// listed, and the group's slots; and how it learns that the time is up:
// from the team (stats/exact/team.h) when it is one of several workers,
// else from the clock.
struct walkscratch {
  std::vector<band> cls;
  std::vector<size_t> many;
  std::vector<branch> made;
  std::vector<walkslot> group;
  const team* tm = nullptr;
  size_t read = 0;  // counts of the block read, for the clock
  bool late(const walk& k) const {
    return tm != nullptr ? tm->stopped() : k.lim->now(k.lim->ctx) >= k.deadline;
  }
};

// What one group of sums s3 adds to the outcome's sums, in the order the
// walk of one core adds it: the groups' terms, added group by group in
// order, give the same bits however many workers made them.
struct groupterms {
  std::vector<ext> lower, upper, dropped;
  void clear() {
    lower.clear();
    upper.clear();
    dropped.clear();
  }
};

// The branches to s3 into g (its bmin and bmax set), in z's scratch: what
// they count for certain, and leave out as too light, in *sure and
// *light; false when the time is up. (stats/exact/walkbranches.cpp)
bool listbranches(const walk& k, walkscratch* z, int32_t s3, walkslot* g,
                  ext* sure, ext* light);

// The branches listed, in the order of their classes, into g's records
// and follow. (stats/exact/walkbranches.cpp)
void sortbyclass(const walk& k, walkscratch* z, walkslot* g);

// The block's tails for the branches of the first slots of z's group,
// added to each slot's lower and upper. False when the time is up.
// (stats/exact/walkbranches.cpp)
bool readtails(const walk& k, walkscratch* z, size_t slots, size_t most);

}  // namespace exactimpl

#endif  // MCSPECTRA_STATS_EXACT_WALK_H_
