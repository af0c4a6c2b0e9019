// The group test (stats/groups/groups.h): its exact p value against a
// listing of every reassignment made here another way (every labelling of
// the samples tried, the statistic formed in long double), the smallest p
// against the same listing, the count alike for every number of workers,
// the drawn p value against the exact one, and its size under a null where
// the samples vary far more than their mutations would.
#include "stats/groups/groups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "dmsample.h"
#include "platform/platform.h"
#include "stats/rng/ranmar.h"
#include "testutil.h"

namespace {

// The statistic of the table of groups, as its definition reads: the
// samples' counts (pooled) or shares summed per group and category, then
// the chi-square of that table.
long double handstat(const groupdesign& d, groupstat stat,
                     const std::vector<int32_t>& assign) {
  std::vector<long double> t(static_cast<size_t>(d.rows) * d.groups, 0);
  for (int32_t s = 0; s < d.samples; s++) {
    long double n = 0;
    for (int32_t i = 0; i < d.rows; i++) n += d.counts[i * d.samples + s];
    for (int32_t i = 0; i < d.rows; i++) {
      long double v = d.counts[i * d.samples + s];
      t[i * d.groups + assign[s]] += stat == kGroupPooled ? v : v / n;
    }
  }
  long double all = 0, x2 = 0;
  std::vector<long double> r(d.rows, 0), c(d.groups, 0);
  for (int32_t i = 0; i < d.rows; i++) {
    for (int32_t g = 0; g < d.groups; g++) {
      r[i] += t[i * d.groups + g];
      c[g] += t[i * d.groups + g];
      all += t[i * d.groups + g];
    }
  }
  for (int32_t i = 0; i < d.rows; i++) {
    for (int32_t g = 0; g < d.groups; g++) {
      long double e = r[i] * c[g] / all;
      x2 += (t[i * d.groups + g] - e) * (t[i * d.groups + g] - e) / e;
    }
  }
  return x2;
}

// Every labelling of the samples with the observed groups' sizes in every
// stratum: all groups^samples labellings tried.
std::vector<std::vector<int32_t>> listing(const groupdesign& d) {
  std::vector<int32_t> want(static_cast<size_t>(d.strata) * d.groups, 0);
  for (int32_t s = 0; s < d.samples; s++) {
    want[d.stratum[s] * d.groups + d.group[s]]++;
  }
  std::vector<std::vector<int32_t>> out;
  std::vector<int32_t> a(d.samples, 0);
  for (;;) {
    std::vector<int32_t> have(want.size(), 0);
    for (int32_t s = 0; s < d.samples; s++) {
      have[d.stratum[s] * d.groups + a[s]]++;
    }
    if (have == want) out.push_back(a);
    int32_t k = 0;
    while (k < d.samples && ++a[k] == d.groups) a[k++] = 0;
    if (k == d.samples) break;
  }
  return out;
}

// A design from its counts (rows x samples) and where each sample is.
groupdesign design(int32_t rows, std::vector<int64_t> counts,
                   std::vector<int32_t> group, std::vector<int32_t> stratum) {
  groupdesign d;
  d.rows = rows;
  d.samples = static_cast<int32_t>(group.size());
  d.counts = std::move(counts);
  d.group = std::move(group);
  d.groups = 1 + *std::max_element(d.group.begin(), d.group.end());
  if (stratum.empty()) stratum.assign(d.samples, 0);
  d.stratum = std::move(stratum);
  d.strata = 1 + *std::max_element(d.stratum.begin(), d.stratum.end());
  return d;
}

struct designcase {
  const char* name;
  groupdesign d;
  uint64_t reassignments;  // by the count of combinations, by hand
};

std::vector<designcase> smalldesigns() {
  return {
      // 3 against 3: C(6, 3).
      {"3 vs 3",
       design(4, {12, 30, 9,  25, 40, 22, 5, 8, 4, 6, 9,  7,
                  40, 35, 50, 30, 28, 33, 6, 4, 7, 9, 12, 10},
              {0, 0, 0, 1, 1, 1}, {}),
       20},
      // 4 against 4: C(8, 4).
      {"4 vs 4",
       design(3, {10, 14, 9, 12, 20, 25, 18, 30, 5, 3,  6, 4,
                  2,  1,  4, 3,  8,  9,  7,  6,  9, 12, 8, 10},
              {0, 1, 0, 1, 0, 1, 0, 1}, {}),
       70},
      // 3 groups of 2: 6! / (2! 2! 2!).
      {"3 groups of 2",
       design(3, {5, 9, 3, 12, 7, 8, 11, 2, 6, 4, 9, 10, 1, 4, 7, 3, 2, 6},
              {0, 0, 1, 1, 2, 2}, {}),
       90},
      // 2 against 4: C(6, 2), no two groups alike.
      {"2 vs 4",
       design(3, {7, 3, 9, 4, 6, 5, 2, 8, 3, 7, 4, 6, 5, 5, 1, 9, 2, 8},
              {0, 0, 1, 1, 1, 1}, {}),
       15},
      // Five pairs, one of each group in every pair: 2^5 swaps.
      {"5 pairs",
       design(3, {9, 14, 6, 11, 8, 12, 10, 7, 5, 13, 3, 2, 4,  6, 1,
                  5, 2,  7, 3,  4, 7,  9,  5, 8, 6,  4, 8, 10, 3, 9},
              {0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}),
       32},
  };
}

TEST(GroupsTest, ExactPValuesMatchAListingOfEveryReassignment) {
  for (const designcase& c : smalldesigns()) {
    std::vector<std::vector<int32_t>> all = listing(c.d);
    ASSERT_EQ(all.size(), c.reassignments) << c.name;
    for (groupstat stat : {kGroupPooled, kGroupShares}) {
      long double obs = handstat(c.d, stat, c.d.group);
      uint64_t count = 0;
      // The smallest p: the least share of reassignments at least as
      // extreme as one of them.
      uint64_t least = all.size();
      for (const auto& a : all) {
        long double x = handstat(c.d, stat, a);
        if (x >= obs * (1 - 1e-9L)) count++;
        uint64_t above = 0;
        for (const auto& b : all) {
          if (handstat(c.d, stat, b) >= x * (1 - 1e-9L)) above++;
        }
        least = std::min(least, above);
      }
      grouptest t;
      ASSERT_TRUE(grouptestrun(c.d, stat, kGroupBudget, 0, 1, &t)) << c.name;
      EXPECT_TRUE(t.exact) << c.name;
      EXPECT_EQ(t.iterations, all.size()) << c.name;
      EXPECT_EQ(t.reassignments, static_cast<double>(all.size())) << c.name;
      EXPECT_EQ(t.count, count) << c.name << " stat " << stat;
      EXPECT_EQ(t.p, static_cast<double>(count) / all.size()) << c.name;
      EXPECT_NEAR(t.observed, static_cast<double>(obs), 1e-12 * t.observed)
          << c.name;
      EXPECT_NEAR(t.smallestp, static_cast<double>(least) / all.size(), 1e-15)
          << c.name << " stat " << stat;
    }
  }
}

// Each category's statistic in the pooled table of the samples in the
// groups assign: the largest over the groups of |o - e| / sqrt(e (1 -
// R/N) (1 - C/N)), in long double.
std::vector<long double> handresiduals(const groupdesign& d,
                                       const std::vector<int32_t>& assign) {
  std::vector<long double> t(static_cast<size_t>(d.rows) * d.groups, 0);
  std::vector<long double> r(d.rows, 0), c(d.groups, 0);
  long double n = 0;
  for (int32_t i = 0; i < d.rows; i++) {
    for (int32_t s = 0; s < d.samples; s++) {
      long double v = d.counts[i * d.samples + s];
      t[i * d.groups + assign[s]] += v;
      r[i] += v;
      c[assign[s]] += v;
      n += v;
    }
  }
  std::vector<long double> out(d.rows, 0);
  for (int32_t i = 0; i < d.rows; i++) {
    for (int32_t g = 0; g < d.groups; g++) {
      long double e = r[i] * c[g] / n;
      long double z = std::fabs(t[i * d.groups + g] - e) /
                      std::sqrt(e * (1 - r[i] / n) * (1 - c[g] / n));
      out[i] = std::max(out[i], z);
    }
  }
  return out;
}

TEST(GroupsTest, MaxTCountsMatchAListingOfEveryReassignment) {
  // Category i counts a reassignment whose largest statistic over all the
  // categories reaches i's observed one; counted exactly and, over the
  // budget, drawn (within the drawn count's binomial spread of the exact
  // share), alike on every count of workers.
  for (const designcase& c : smalldesigns()) {
    std::vector<std::vector<int32_t>> all = listing(c.d);
    std::vector<long double> obs = handresiduals(c.d, c.d.group);
    std::vector<uint64_t> want(c.d.rows, 0);
    for (const auto& a : all) {
      std::vector<long double> z = handresiduals(c.d, a);
      long double m = *std::max_element(z.begin(), z.end());
      for (int32_t i = 0; i < c.d.rows; i++) {
        want[i] += m >= obs[i] * (1 - 1e-9L);
      }
    }
    for (int jobs : {1, 3}) {
      grouptest t;
      groupmaxt mt;
      ASSERT_TRUE(grouptestrun(c.d, kGroupPooled, kGroupBudget, 0, jobs, &t,
                               nullptr, &mt))
          << c.name;
      EXPECT_EQ(mt.iterations, all.size()) << c.name;
      ASSERT_EQ(mt.count.size(), want.size()) << c.name;
      for (int32_t i = 0; i < c.d.rows; i++) {
        EXPECT_EQ(mt.count[i], want[i]) << c.name << " category " << i;
        EXPECT_NEAR(mt.stat[i], static_cast<double>(obs[i]), 1e-12) << c.name;
      }
    }
    amrset_(31);
    grouptest t;
    groupmaxt mt;
    const uint64_t n = 20000;
    ASSERT_TRUE(grouptestrun(c.d, kGroupPooled, 0, n, 1, &t, nullptr, &mt));
    for (int32_t i = 0; i < c.d.rows; i++) {
      double p = static_cast<double>(want[i]) / all.size();
      EXPECT_NEAR(static_cast<double>(mt.count[i]) / n, p,
                  4 * std::sqrt(p * (1 - p) / n) + 1e-12)
          << c.name << " category " << i;
    }
  }
  // The shares' statistic has no max-T.
  grouptest t;
  groupmaxt mt;
  EXPECT_FALSE(grouptestrun(smalldesigns()[0].d, kGroupShares, kGroupBudget, 0,
                            1, &t, nullptr, &mt));
}

TEST(GroupsTest, SmallestPAndTheSamplesItNeeds) {
  // 3 against 3 can give 2 / 20 at best (a split and its mirror share a
  // statistic), 4 against 4 2 / 70; five pairs 2 / 32; with strata of one
  // each, six pairs reach 2 / 64 < 0.05 where five do not.
  EXPECT_EQ(smallestp(smalldesigns()[0].d), 0.1);
  EXPECT_EQ(smallestp(smalldesigns()[1].d), 2.0 / 70);
  EXPECT_EQ(smallestp(smalldesigns()[4].d), 2.0 / 32);
  EXPECT_EQ(samplesneeded(2, false, 0.05), 4);  // 2 / 70 <= 0.05 < 2 / 20
  EXPECT_EQ(samplesneeded(3, false, 0.05), 3);  // 6 / 1680 <= 0.05 < 6 / 90
  EXPECT_EQ(samplesneeded(2, true, 0.05), 6);
}

// A larger design: 5, 5 and 4 samples of 6 categories, 252252
// reassignments, counts from a fixed generator.
groupdesign largerdesign(int32_t per0, int32_t per1, int32_t per2,
                         uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::vector<int32_t> group;
  for (int32_t k = 0; k < per0; k++) group.push_back(0);
  for (int32_t k = 0; k < per1; k++) group.push_back(1);
  for (int32_t k = 0; k < per2; k++) group.push_back(2);
  int32_t S = static_cast<int32_t>(group.size()), C = 6;
  std::vector<int64_t> counts(static_cast<size_t>(C) * S);
  for (auto& v : counts) v = 1 + static_cast<int64_t>(gen() % 40);
  return design(C, counts, group, {});
}

TEST(GroupsTest, TheExactCountIsTheSameForEveryNumberOfWorkers) {
  groupdesign d = largerdesign(5, 5, 4, 7);
  grouptest one;
  ASSERT_TRUE(grouptestrun(d, kGroupShares, kGroupBudget, 0, 1, &one));
  EXPECT_EQ(one.iterations, 252252u);
  // The reassignments' histogram: all of them, alike on every count of
  // workers, counted as the test counts those that reach the observed.
  histogram h1;
  ASSERT_TRUE(grouptestrun(d, kGroupPooled, kGroupBudget, 0, 1, &one, nullptr,
                           nullptr, &h1));
  EXPECT_EQ(histtotal(h1), 252252u);
  uint64_t beyond = h1.over;
  for (int k = kHistBins - 1; k >= 0 && histedge(h1, k) >= one.observed; k--)
    beyond += h1.count[k];
  EXPECT_LE(beyond, one.count);
  for (int jobs : {3, 8}) {
    grouptest t;
    histogram h;
    ASSERT_TRUE(grouptestrun(d, kGroupPooled, kGroupBudget, 0, jobs, &t,
                             nullptr, nullptr, &h));
    EXPECT_EQ(h.width, h1.width) << jobs;
    for (int k = 0; k < kHistBins; k++) EXPECT_EQ(h.count[k], h1.count[k]);
  }
  ASSERT_TRUE(grouptestrun(d, kGroupShares, kGroupBudget, 0, 1, &one));
  for (int jobs : {2, 3, 8, 15}) {
    grouptest t;
    ASSERT_TRUE(grouptestrun(d, kGroupShares, kGroupBudget, 0, jobs, &t));
    EXPECT_EQ(t.count, one.count) << jobs;
    EXPECT_EQ(t.iterations, one.iterations) << jobs;
    EXPECT_EQ(t.observed, one.observed) << jobs;
  }
}

// The scripted platform's clock, as the run reads it.
double scriptedclock(void*) { return plat()->monoseconds(); }

class GroupsTimeTest : public ScriptedTest {};

TEST_F(GroupsTimeTest, ExactSecondsStopTheCountForDraws) {
  // On one worker the calling thread walks every prefix of the count,
  // reading the clock as it starts and after each prefix. A clock that
  // stays at 0 lets the count end (and says how many prefixes there are);
  // one that passes the time allowed after the prefix before the last
  // stops it, and the answer is the draws' from the generator as seeded,
  // as though the count were over the budget; passing it only after the
  // last prefix does not.
  groupdesign d = largerdesign(4, 4, 3, 3);  // 11550 reassignments
  grouptest exact, drawn;
  ASSERT_TRUE(grouptestrun(d, kGroupPooled, kGroupBudget, 0, 1, &exact));
  amrset_(99);
  ASSERT_TRUE(grouptestrun(d, kGroupPooled, 0, 3000, 1, &drawn));
  ASSERT_FALSE(drawn.exact);
  grouptimer timer = {10, scriptedclock, nullptr};
  // (A reading past the list's end repeats its last and moves nothing:
  // the lists are longer than the readings, so that the position counts.)
  sp.monosecs.assign(100000, 0.0);
  grouptest t;
  ASSERT_TRUE(grouptestrun(d, kGroupPooled, kGroupBudget, 3000, 1, &t, &timer));
  EXPECT_TRUE(t.exact);
  EXPECT_FALSE(t.timedout);
  EXPECT_EQ(t.count, exact.count);
  size_t prefixes = sp.monosecpos - 1;
  ASSERT_GE(prefixes, 64u);
  const struct {
    size_t over;  // the reading that is over the time (0: the start)
    bool exact;
  } cases[] = {{prefixes, true}, {prefixes - 1, false}, {1, false}};
  for (const auto& c : cases) {
    sp.monosecs.assign(c.over + 1000, 10.5);
    for (size_t k = 0; k < c.over; k++) sp.monosecs[k] = 10.0 * k / c.over;
    sp.monosecpos = 0;
    amrset_(99);
    ASSERT_TRUE(
        grouptestrun(d, kGroupPooled, kGroupBudget, 3000, 1, &t, &timer));
    EXPECT_EQ(t.exact, c.exact) << c.over;
    EXPECT_EQ(t.timedout, !c.exact) << c.over;
    EXPECT_EQ(sp.monosecpos, c.over + 1) << c.over;
    EXPECT_EQ(t.count, c.exact ? exact.count : drawn.count) << c.over;
    EXPECT_EQ(t.iterations, c.exact ? exact.iterations : 3000u) << c.over;
  }
  // On several workers a clock out of time at its first reading after the
  // start stops all of them (unless the others walked every other prefix
  // meanwhile), and the answer is the draws' or the count's in full.
  groupdesign big = largerdesign(5, 5, 4, 3);  // 252252 reassignments
  grouptest bigexact, bigdrawn;
  ASSERT_TRUE(grouptestrun(big, kGroupPooled, kGroupBudget, 0, 1, &bigexact));
  amrset_(99);
  ASSERT_TRUE(grouptestrun(big, kGroupPooled, 0, 2000, 1, &bigdrawn));
  sp.monosecs.assign(100000, 11.0);
  sp.monosecs[0] = 0;
  sp.monosecpos = 0;
  amrset_(99);
  ASSERT_TRUE(
      grouptestrun(big, kGroupPooled, kGroupBudget, 2000, 4, &t, &timer));
  EXPECT_EQ(t.count, t.timedout ? bigdrawn.count : bigexact.count);
  EXPECT_EQ(t.exact, !t.timedout);
}

TEST(GroupsTest, DrawnPValuesHoldTheExactOneWithinTheirLimits) {
  // 7 against 7 (3432), and 9 pairs (512) where only swaps within a pair
  // are drawn: a budget below their count makes the test draw them.
  groupdesign pairs = largerdesign(9, 9, 0, 11);
  pairs.strata = 9;
  for (int32_t s = 0; s < 18; s++) pairs.stratum[s] = s % 9;
  groupdesign cases[] = {largerdesign(7, 7, 0, 3), pairs};
  for (groupdesign& d : cases) {
    grouptest exact;
    ASSERT_TRUE(grouptestrun(d, kGroupShares, kGroupBudget, 0, 4, &exact));
    ASSERT_TRUE(exact.exact);
    // Twenty seeds: the 95% limits hold the exact p about 19 times (16 or
    // fewer has a chance below 2%), and the mean of the drawn p values is
    // within four of its standard errors.
    int held = 0;
    double sum = 0;
    for (int32_t seed = 1; seed <= 20; seed++) {
      grouptest drawn;
      amrset_(seed * 1000);
      ASSERT_TRUE(grouptestrun(d, kGroupShares, 100, 20000, 4, &drawn));
      EXPECT_FALSE(drawn.exact);
      EXPECT_EQ(drawn.iterations, 20000u);
      EXPECT_EQ(drawn.reassignments, exact.reassignments);
      EXPECT_EQ(drawn.pplusone, (drawn.count + 1) / 20001.0);
      held += drawn.cplower <= exact.p && exact.p <= drawn.cpupper;
      sum += drawn.p;
    }
    double se = std::sqrt(exact.p * (1 - exact.p) / 20000 / 20);
    EXPECT_GE(held, 17) << d.strata;
    EXPECT_NEAR(sum / 20, exact.p, 4 * se) << d.strata;
  }
}

TEST(GroupsTest, TheSizeHoldsWhenOneGroupCarriesThreeTimesTheMutations) {
  // 2000 designs of 5 against 5 samples over 6 categories, all from one
  // Dirichlet-multinomial (concentration 20: samples far apart), the
  // second group's samples with 3 times the mutations of the first's
  // (60 against 180). The pooled chi-square over the reassignments (the
  // run's statistic) keeps the size within 0.065 at 0.05, and so does the
  // chi-square of the shares; today's pooled test (the 95% point of
  // chi-square on 5 degrees of freedom, 11.0705, from R's qchisq(0.95, 5))
  // rejects far more often.
  const double p[6] = {0.3, 0.2, 0.15, 0.15, 0.1, 0.1};
  std::mt19937_64 gen(20270105);
  int shares = 0, pooled = 0, independent = 0;
  const int kDesigns = 2000;
  for (int k = 0; k < kDesigns; k++) {
    std::vector<int64_t> counts(6 * 10);
    std::vector<int32_t> group(10);
    for (int s = 0; s < 10; s++) {
      group[s] = s < 5 ? 0 : 1;
      std::vector<int64_t> v = dmsample(&gen, p, 6, 20.0, s < 5 ? 60 : 180);
      for (int i = 0; i < 6; i++) counts[i * 10 + s] = v[i];
    }
    groupdesign d = design(6, counts, group, {});
    // A category no sample holds is left out, as the run leaves it out.
    groupdesign kept = d;
    kept.counts.clear();
    kept.rows = 0;
    for (int i = 0; i < 6; i++) {
      int64_t any = 0;
      for (int s = 0; s < 10; s++) any += counts[i * 10 + s];
      if (any == 0) continue;
      kept.rows++;
      for (int s = 0; s < 10; s++) kept.counts.push_back(counts[i * 10 + s]);
    }
    grouptest a, b;
    ASSERT_TRUE(grouptestrun(kept, kGroupShares, kGroupBudget, 0, 1, &a));
    ASSERT_TRUE(grouptestrun(kept, kGroupPooled, kGroupBudget, 0, 1, &b));
    shares += a.p <= 0.05;
    pooled += b.p <= 0.05;
    independent += kept.rows == 6 && b.observed > 11.0705;
  }
  double sizeshares = static_cast<double>(shares) / kDesigns;
  double sizepooled = static_cast<double>(pooled) / kDesigns;
  double sizeindependent = static_cast<double>(independent) / kDesigns;
  std::printf(
      "size at 0.05: shares %.4f, pooled permuted %.4f, pooled "
      "chi-square %.4f\n",
      sizeshares, sizepooled, sizeindependent);
  EXPECT_LE(sizepooled, 0.065);
  EXPECT_LE(sizeshares, 0.065);
  EXPECT_GT(sizeindependent, 0.2);  // pseudoreplication
}

}  // namespace
