// The depth-first walk's plan and its loop (stats/exact/walk.h): the nodes
// sorted and counted by sum, the memory the walk needs checked, the keys
// split for the reading without division, then the groups of sums s3 of
// the last but one stage, each listed, sorted by class and read.
#include "stats/exact/walk.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace exactimpl {

namespace {

// The stages, the nodes sorted and counted by sum, and the bounds on the
// walk's size; false (A_FULL) when what it holds (beside the nodes, the
// fixed tables and the first pass's room) would not fit.
bool planwalk(walk* k, const work& w, std::vector<node>& sorted, ext eps,
              double deadline, const exactlimits* lim) {
  k->w = &w;
  k->lim = lim;
  k->deadline = deadline;
  const size_t width = k->width = static_cast<size_t>(w.n1 + 1);
  const int32_t i3 = k->i3 = w.m - 2, i4 = k->i4 = w.m - 1;
  const int32_t r3 = k->r3 = w.r[i3], r4 = k->r4 = w.r[i4];
  k->lo3 = w.slo(i3 + 1), k->hi3 = w.shi(i3 + 1);
  k->lo4 = w.slo(i4 + 1), k->hi4 = w.shi(i4 + 1);
  k->u3 = w.u[i3].data();
  k->mx3 = &w.maxrem[(i3 + 1) * width];
  k->mn3 = &w.minrem[(i3 + 1) * width];
  k->c4 = factorsums(w.fac[i4].data(), r4, w.n1);
  k->f4 = w.fac[i4].data();
  const int64_t q = k->q = w.q;
  k->Q4.resize(r4 + 1);
  k->R4.resize(r4 + 1);
  for (int32_t a = 0; a <= r4; a++) {
    k->Q4[a] = w.u[i4][a] / q;
    k->R4[a] = w.u[i4][a] % q;
  }
  const bool two = k->two = w.tc != w.tn;
  // (Below the normal doubles nothing is left out: the weights there are
  // too small to matter anyway.)
  if (eps < 1e-300L) eps = 0;
  k->eps = eps;
  k->epsd = static_cast<double>(eps);
  k->cut = eps > 0;
  k->tails = w.btail.data();
  std::sort(sorted.begin(), sorted.end(), [](const node& x, const node& y) {
    return x.s != y.s ? x.s < y.s : x.k < y.k;
  });
  std::vector<size_t>& from = k->from;
  from.assign(width + 1, 0);
  for (const node& nd : sorted) from[nd.s + 1]++;
  for (size_t s = 0; s < width; s++) from[s + 1] += from[s];
  const size_t nodes = k->nodes = sorted.size();
  const size_t row4 = k->row4 = static_cast<size_t>(r4) + 1;
  // The branches there can be to a count s3, for the rate of the work and
  // for memory: the walk gives up at once when what it holds would not
  // fit.
  for (int32_t s3 = k->lo3; s3 <= k->hi3; s3++) {
    k->widest = std::max(k->widest, k->ways(s3));
    k->all += static_cast<double>(k->ways(s3));
  }
  // Per node its splits, key and weights; per branch of the widest s3 its
  // record, and for each s3 of a group what the reading of the tails takes
  // of it; the last row's factor sums and the last but one's factors in
  // double.
  const size_t widest = k->widest;
  const size_t need =
      nodes * ((two ? 5 : 3) * sizeof(int64_t) + 2 * sizeof(double)) +
      widest * sizeof(branch) +
      width * row4 * (sizeof(double) + 2 * sizeof(ext)) +
      width * (static_cast<size_t>(r3) + 1) * sizeof(double);
  const size_t perslot = widest * (two ? 3 : 2) * sizeof(int64_t);
  const size_t held = w.bytes + nodes * sizeof(node) + need;
  if (held + perslot > lim->memory) return false;
  // Each worker beyond the first holds a listing and a group of its own:
  // as many work as the memory allows.
  const size_t perworker = widest * sizeof(branch) + perslot;
  int32_t workers = std::max(1, lim->workers);
  while (workers > 1 &&
         held + perslot + (workers - 1) * perworker > lim->memory)
    workers--;
  k->workers = workers;
  // The groups are of 8 when a count of the block holds more tails than a
  // processor's own cache takes beside a tile of branches (512 KB of
  // them), as far as memory allows; else of 1.
  int64_t region = 0;
  for (int32_t t = 0; t <= w.tmax; t++) {
    if (w.bhi[t] >= 0) region = std::max(region, w.bhi[t] - w.bleast[t] + 2);
  }
  int32_t groupsize =
      lim->walkgroup > 0 ? lim->walkgroup
      : region * static_cast<int64_t>(sizeof(double)) > (512 << 10) ? 8
                                                                    : 1;
  while (groupsize > 1 && held + (k->workers - 1) * widest * sizeof(branch) +
                                  k->workers * groupsize * perslot >
                              lim->memory) {
    groupsize--;
  }
  k->groupsize = groupsize;
  return true;
}

// Thresholds left after each node, and the keys of the last but one
// row, split once: a branch's split then follows with a borrow. Then the
// packing of the last row's R's beside a Q.
void splitkeys(walk* k, const std::vector<node>& sorted) {
  const work& w = *k->w;
  const size_t nodes = k->nodes;
  const bool two = k->two;
  const int32_t r3 = k->r3, r4 = k->r4;
  k->nQc.resize(nodes);
  k->nRc.resize(nodes);
  k->nQn.resize(two ? nodes : 0);
  k->nRn.resize(two ? nodes : 0);
  for (size_t j = 0; j < nodes; j++) {
    k->split(w.tc - sorted[j].k, &k->nQc[j], &k->nRc[j]);
    if (two) k->split(w.tn - sorted[j].k, &k->nQn[j], &k->nRn[j]);
  }
  k->Q3.resize(r3 + 1);
  k->R3.resize(r3 + 1);
  for (int32_t a = 0; a <= r3; a++) k->split(k->u3[a], &k->Q3[a], &k->R3[a]);
  // The last row's distinct R's, in order, in at most 2^sh; a count's
  // Y, so that (X - Y) >> sh is the least key reaching a branch's
  // threshold less 1; and the range of Q's that decide anything: below
  // -1 every key reaches the threshold, above top none does.
  std::vector<int64_t>& rv = k->rv;
  rv = k->R4;
  std::sort(rv.begin(), rv.end());
  rv.erase(std::unique(rv.begin(), rv.end()), rv.end());
  k->sh = 0;
  while ((size_t{1} << k->sh) < rv.size()) k->sh++;
  // The buckets of below().
  const int64_t q = k->q;
  k->nb = std::min<uint64_t>(static_cast<uint64_t>(q), 8 * rv.size());
  k->M = static_cast<uint64_t>(q) <= k->nb
             ? 0
             : static_cast<uint64_t>((static_cast<uwide>(k->nb) << 64) /
                                     static_cast<uint64_t>(q));
  std::vector<uint32_t>& first = k->first;
  first.assign(k->nb + 1, 0);
  for (int64_t v : rv) first[k->bucketof(v) + 1]++;
  for (uint64_t b = 0; b < k->nb; b++) first[b + 1] += first[b];
  rv.push_back(INT64_MAX);
  k->Y4.resize(r4 + 1);
  for (int32_t a = 0; a <= r4; a++)
    k->Y4[a] = (k->Q4[a] << k->sh) + k->below(k->R4[a]) + 1;
  k->top = k->Q4[r4] + *std::max_element(w.bhi.begin(), w.bhi.end()) + 1;
}

// Keys and weights, in double from here (the branches keep theirs in
// double), and for each count s the weights summed from its last node
// down: the nodes of a count whose every completion counts, for a count
// of the last but one row, are those from some key on. Then the classes
// of branches and the scratch of the listing and of the groups.
void weighnodes(walk* k, const std::vector<node>& sorted) {
  const work& w = *k->w;
  const size_t nodes = k->nodes, width = k->width;
  const std::vector<size_t>& from = k->from;
  k->nk.resize(nodes);
  k->wd.resize(nodes);
  k->wsum.resize(nodes);
  for (size_t j = 0; j < nodes; j++) {
    k->nk[j] = sorted[j].k;
    k->wd[j] = static_cast<double>(sorted[j].w);
  }
  for (size_t s = 0; s < width; s++) {
    possum acc;
    k->fullest = std::max(k->fullest, from[s + 1] - from[s]);
    for (size_t j = from[s + 1]; j-- > from[s];) {
      acc.add(sorted[j].w);
      k->wsum[j] = static_cast<double>(acc.value());
    }
  }
  k->f3d.assign(w.fac[k->i3].begin(), w.fac[k->i3].end());
  // The intervals of counts of the last row for thresholds 2^k, k from
  // kmin (eps's power) to 0, and the weight outside each.
  k->kmin = k->cut ? powerbelow(k->epsd) : 0;
  k->classes = static_cast<size_t>(1 - k->kmin);
  k->tailsum = besttailsum();
}

// A worker's scratch, made once: the listing's and a group's.
void makescratch(const walk& k, walkscratch* z) {
  z->cls.resize(k.classes);
  z->many.resize(k.classes + 1);
  z->made.reserve(k.widest);
  z->group.resize(k.groupsize);
  for (walkslot& g : z->group) {
    g.bp.reserve(k.widest);
    g.xc.reserve(k.widest);
    if (k.two) g.xn.reserve(k.widest);
    g.follow.resize(k.r4 + 1);
  }
}

// The group of sums s3 from g0, listed, sorted and read in z's scratch,
// its terms into *out; false when the time is up.
bool walkgroup(const walk& k, walkscratch* z, int32_t g0, groupterms* out) {
  out->clear();
  size_t slots = 0, most = 0;
  for (int32_t s3 = g0; s3 <= std::min(k.hi3, g0 + k.groupsize - 1); s3++) {
    if (k.mx3[s3] == kNone) continue;
    walkslot& g = z->group[slots];
    g.s3 = s3;
    g.bmin = std::max(0, k.lo4 - s3);
    g.bmax = std::min(k.r4, k.hi4 - s3);
    if (g.bmin > g.bmax) continue;
    ext sure, light;
    if (!listbranches(k, z, s3, &g, &sure, &light)) return false;
    out->lower.push_back(sure);
    out->upper.push_back(sure);
    out->dropped.push_back(light);
    sortbyclass(k, z, &g);
    if (g.bp.empty()) continue;
    g.lower = g.upper = 0;
    most = std::max(most, g.bp.size());
    slots++;
  }
  if (slots == 0) return true;
  if (!readtails(k, z, slots, most)) return false;
  for (size_t j = 0; j < slots; j++) {
    out->lower.push_back(z->group[j].lower);
    out->upper.push_back(z->group[j].upper);
  }
  return true;
}

void addterms(const groupterms& t, outcome* o) {
  for (ext x : t.lower) o->lower.add(x);
  for (ext x : t.upper) o->upper.add(x);
  for (ext x : t.dropped) o->dropped.add(x);
}

// The groups shared among the team's workers, the heaviest first; their
// terms added in order of the groups once every one is made. The team's
// clock gives up as the one core's loop does.
attemptstatus teamwalk(const walk& k, team* tm, outcome* o) {
  const exactlimits* lim = k.lim;
  std::vector<int32_t> starts;
  std::vector<double> ways;
  for (int32_t g0 = k.lo3; g0 <= k.hi3; g0 += k.groupsize) {
    double v = 0;
    for (int32_t s3 = g0; s3 <= std::min(k.hi3, g0 + k.groupsize - 1); s3++) {
      v += static_cast<double>(k.ways(s3));
    }
    starts.push_back(g0);
    ways.push_back(v);
  }
  const size_t groups = starts.size();
  std::vector<size_t> order(groups);
  for (size_t i = 0; i < groups; i++) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return ways[a] > ways[b]; });
  std::vector<groupterms> terms(groups);
  // The scratch is made here, not in the workers, so that its memory
  // comes from (and returns to) the calling thread's heap: memory a worker
  // takes may stay with that thread's heap after the walk, beyond what the
  // limit counts.
  std::vector<walkscratch> scratch(static_cast<size_t>(tm->size()));
  for (walkscratch& z : scratch) {
    z.tm = tm;
    makescratch(k, &z);
  }
  std::atomic<size_t> next{0};
  std::atomic<int64_t> taken{0};  // the ways of the groups taken
  std::atomic<bool> late{false};
  const double began = lim->now(lim->ctx);
  tm->run(
      [&](int i) {
        walkscratch* z = &scratch[static_cast<size_t>(i)];
        for (size_t n; !tm->stopped() && (n = next++) < groups;) {
          const size_t g = order[n];
          taken += static_cast<int64_t>(ways[g]);
          if (!walkgroup(k, z, starts[g], &terms[g])) {
            late = true;
            return;
          }
        }
      },
      [&] {
        const double now = lim->now(lim->ctx);
        if (now >= k.deadline) return true;
        const double done = static_cast<double>(taken.load());
        return done > k.all / 100 &&
               now + 0.5 * (now - began) / done * (k.all - done) > k.deadline;
      });
  if (late || tm->stopped()) return A_LATE;
  for (const groupterms& t : terms) addterms(t, o);
  return A_DONE;
}

// The roundings of the walk's terms (stats/exact/rounding.h), beside
// the nodes' own: a sum for certain is a node count's weights summed
// from the top in runs and rounded to double, times a factor of the last
// but one stage (rounded to double, the product in extended precision),
// summed over that row's counts; a branch's weight is a node's in double
// times that factor, in double, and its terms are that weight times a
// tail (stats/exact/tailsum.h: the product and at most 15 additions in a lane
// and 4 of the lanes), summed in extended precision over at most a tile's
// runs, times the last row's factor, summed over the counts of the block
// and the tiles; and what is left out is a branch's weight, or that
// times the weight outside its interval (whose sums below and above the
// interval add the factors, and each class's interval 3 more roundings
// in extended precision and 2 in double, an error at most that share of
// the weight outside, as the intervals are nested), summed in double in
// runs of kRun, then in extended precision.
void walkroundings(const walk& k, outcome* o) {
  const work& w = *k.w;
  const double nodes = w.noderound[w.m - 2];
  const double f3 = w.facround[k.i3], f4 = w.facround[k.i4];
  const double classes = static_cast<double>(k.classes);
  roundings sure;
  sure.e = nodes + twolevel(static_cast<double>(k.fullest), possum::kRunTerms) +
           f3 + 1 + (k.r3 + 1);
  sure.d = 2;
  roundings read;
  const double tiles = static_cast<double>(k.widest / kTile + 1);
  read.e = nodes + f3 + w.tailround.e + static_cast<double>(kTile / kRun) + f4 +
           1 + tiles * (k.r4 + 1);
  read.d = 4 + 19 + w.tailround.d;
  o->round = roundings::most(o->round, roundings::most(sure, read));
  roundings light;
  light.e = nodes + f3 + f4 + (k.r4 + 1) + 3 * classes +
            static_cast<double>(k.widest / kRun + 1);
  light.d = 4 + 2 * classes + static_cast<double>(kRun);
  o->dropround = roundings::most(o->dropround, light);
}

}  // namespace

attemptstatus deepstages(const work& w, std::vector<node>& sorted, ext eps,
                         outcome* o, double deadline, const exactlimits* lim) {
  walk k;
  if (!planwalk(&k, w, sorted, eps, deadline, lim)) return A_FULL;
  splitkeys(&k, sorted);
  weighnodes(&k, sorted);
  walkroundings(k, o);
  if (k.workers > 1 && k.hi3 - k.lo3 >= k.groupsize) {
    team tm;
    if (tm.start(k.workers)) return teamwalk(k, &tm, o);
  }

  // It gives up once a hundredth is done when the rest would not end in
  // time even at twice the rate so far (the rate moves as the counts go).
  // The clock is read at every group, so that the caller's progress is
  // shown before the first hundredth too.
  double done = 0;
  const double began = lim->now(lim->ctx);
  walkscratch z;
  makescratch(k, &z);
  groupterms terms;
  for (int32_t g0 = k.lo3; g0 <= k.hi3; g0 += k.groupsize) {
    const double now = lim->now(lim->ctx);
    if (now >= deadline) return A_LATE;
    if (done > k.all / 100 &&
        now + 0.5 * (now - began) / done * (k.all - done) > deadline) {
      return A_LATE;
    }
    for (int32_t s3 = g0; s3 <= std::min(k.hi3, g0 + k.groupsize - 1); s3++) {
      done += static_cast<double>(k.ways(s3));
    }
    if (!walkgroup(k, &z, g0, &terms)) return A_LATE;
    addterms(terms, o);
  }
  return A_DONE;
}

}  // namespace exactimpl
