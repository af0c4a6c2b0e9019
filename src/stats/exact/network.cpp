// One pass through the network's stages (stats/exact/network.h): the
// nodes of each stage made from those of the one before and merged, the
// last stage's completions read from the block's tails, or the last two
// stages handed to the depth-first walk (stats/exact/walk.h).
#include "stats/exact/network.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "stats/exact/team.h"
#include "stats/exact/walk.h"

namespace exactimpl {

namespace {

// Stages of fewer visits than this are made on the calling thread.
constexpr double kTeamVisits = 1 << 16;

// Stage i as a pass reads it: its row's total r, the counts so far lo
// to hi that its nodes reach, the row's keys and factors, and the key
// range of the completions after it, by count (kNone where none is).
struct stageview {
  int32_t r, lo, hi;
  const int64_t* ui;
  const ext* fi;
  const int64_t* mx;
  const int64_t* mn;
  bool last;
};

stageview viewstage(const work& w, int32_t i) {
  const size_t width = static_cast<size_t>(w.n1 + 1);
  return stageview{w.r[i],
                   w.slo(i + 1),
                   w.shi(i + 1),
                   w.u[i].data(),
                   w.fac[i].data(),
                   &w.maxrem[(i + 1) * width],
                   &w.minrem[(i + 1) * width],
                   i == w.m - 1};
}

// What one sum s2 of a stage shared among workers made: its nodes in the
// order its table was filled, the weights it counted for certain and
// those it left out, in the order of the visits; its visits, and whether
// it was made whole.
struct summade {
  std::vector<node> nodes;
  std::vector<ext> sure, light;
  size_t visits = 0;
  bool whole = false;
};

// The sums of out made whole from put on, in order, into made and o (and
// their visits into *visits), each let go once in: returns the first
// not made whole. made is given their room first, so that it is not held
// twice while it grows.
size_t putwhole(std::vector<summade>* out, size_t put, std::vector<node>* made,
                outcome* o, size_t* visits) {
  size_t adding = made->size();
  for (size_t m = put; m < out->size() && (*out)[m].whole; m++)
    adding += (*out)[m].nodes.size();
  made->reserve(adding);
  for (; put < out->size() && (*out)[put].whole; put++) {
    summade& sm = (*out)[put];
    for (ext p : sm.sure) {
      o->lower.add(p);
      o->upper.add(p);
    }
    for (ext p : sm.light) o->dropped.add(p);
    made->insert(made->end(), sm.nodes.begin(), sm.nodes.end());
    *visits += sm.visits;
    sm = summade();
  }
  return put;
}

// A stage (not the last) shared among the team's workers, sum s2 by sum
// s2, each made whole by one worker in its own table, exactly as the one
// core's loop makes it: the nodes are then put in order of s2 into
// *made, and the weights added to o in that order, so that both are
// those of one core. *visits counts the visits. A_FULL when the nodes
// are more than most, A_LATE when the time is up, else A_DONE. The
// weights waiting to be
// added (one for each visit counted or left out, far more than the nodes
// where most visits are decided) are memory one core never holds: they
// are charged in nodes' worth beside the nodes, and when the two pass
// most the workers stop, the sums made whole before the first one that
// is not go in, and another round goes on from there. The first sum of
// a round is always made whole (it is the first one handed out, so no
// worker can have found the room full before it), so that each round
// puts one in.
attemptstatus teamstage(const work& w, int32_t i, const stageview& sv,
                        const std::vector<node>& cur,
                        const std::vector<size_t>& at, size_t most, ext eps,
                        team* tm, std::vector<nodetable>* tables,
                        std::vector<node>* made, outcome* o, size_t* visits,
                        double deadline, const exactlimits* lim) {
  const int32_t r = sv.r, lo = sv.lo, hi = sv.hi;
  const int64_t* ui = sv.ui;
  const ext* fi = sv.fi;
  const int64_t* mx = sv.mx;
  const int64_t* mn = sv.mn;
  const int32_t sums = hi - lo + 1;
  std::vector<summade> out(static_cast<size_t>(std::max(sums, 0)));
  std::atomic<int32_t> next{0};
  std::atomic<size_t> nodes{0}, kept{0};
  std::atomic<bool> full{false}, room{false};
  // A node as countnetwork charges it (stats/exact/attempts.cpp); a kept
  // weight as its vector may hold it, at twice its size.
  constexpr size_t kNodeBytes = sizeof(node) + 6 * sizeof(nodetable::slot) + 4;
  // The workers' tables, each as large as the largest sum it made so far
  // (in this stage or one before), are memory one core never holds
  // either: their bytes count too, and when they fill the room they are
  // let go before the next round.
  auto tablebytes = [](const nodetable& t) {
    return t.v.capacity() * sizeof(nodetable::slot) +
           t.order.capacity() * sizeof(uint32_t);
  };
  std::atomic<size_t> held{0};
  for (const nodetable& t : *tables) held += tablebytes(t);
  auto over = [&] {
    return nodes.load() +
               (kept.load() * 2 * sizeof(ext) + held.load()) / kNodeBytes >
           most;
  };
  made->clear();
  size_t put = 0;  // the sums put in
  for (;;) {
    tm->run(
        [&](int k) {
          nodetable& tab = (*tables)[static_cast<size_t>(k)];
          size_t unsaid = 0;              // weights kept, not yet in kept
          size_t mine = tablebytes(tab);  // the table's bytes in held
          // The sum this worker is on is left when there is no room (but
          // the first of the round, so that each round puts one in).
          bool quit = false, first = false;
          auto keep = [&](std::vector<ext>* v, ext p) {
            v->push_back(p);
            if (++unsaid == 4096) {
              kept += unsaid;
              unsaid = 0;
              if (room || over()) {
                room = true;
                quit = !first;
              }
            }
          };
          for (int32_t n; !tm->stopped() && !room && (n = next++) < sums;) {
            const int32_t s2 = lo + n;
            first = static_cast<size_t>(n) == put;
            summade& sm = out[static_cast<size_t>(n)];
            for (int32_t a = std::max(0, s2 - w.shi(i));
                 a <= std::min(r, s2 - w.slo(i)) && !quit; a++) {
              const int32_t s = s2 - a;
              sm.visits += at[s + 1] - at[s];
              if (mx[s2] == kNone) continue;
              for (size_t j = at[s]; j < at[s + 1] && !quit; j++) {
                const node& nd = cur[j];
                const ext p = nd.w * fi[nd.s * (r + 1) + a];
                const int64_t key = nd.k + ui[a];
                if (key + mn[s2] >= w.tc) {
                  keep(&sm.sure, p);
                } else if (key + mx[s2] < w.tn) {
                } else if (p < eps) {
                  keep(&sm.light, p);
                } else {
                  tab.add(s2, key, p);
                }
              }
            }
            tab.take(&sm.nodes);
            sm.whole = !quit;
            const size_t now = tablebytes(tab);
            held += now - mine;  // a table only grows
            mine = now;
            if ((nodes += sm.nodes.size()) > most) {
              full = true;
              tm->halt();
            } else if (over()) {
              room = true;
            }
          }
        },
        [&] { return lim->now(lim->ctx) >= deadline; });
    if (full) return A_FULL;
    if (tm->stopped()) return A_LATE;
    put = putwhole(&out, put, made, o, visits);
    if (put == out.size()) break;
    // The sums after the first one left are made again.
    for (size_t m = put; m < out.size(); m++) out[m] = summade();
    next = static_cast<int32_t>(put);
    nodes = made->size();
    kept = 0;
    room = false;
    for (nodetable& t : *tables) t = nodetable();
    held = 0;
  }
  return A_DONE;
}

// One pass through the stages from the root, as attempt makes it.
struct pass {
  pass(const work& w_, size_t most_, double deadline_, const exactlimits* lim_,
       bool deep_, ext eps_, handoff* hand_, const outcome& o_)
      : w(w_),
        most(most_),
        deadline(deadline_),
        lim(lim_),
        deep(deep_),
        eps(eps_),
        hand(hand_),
        width(static_cast<size_t>(w_.n1 + 1)),
        o(o_),
        cur(1, node{1, 0, 0}),
        at(width + 1),
        began(lim_->now(lim_->ctx)),
        stageteam{lim_->workers} {}

  const work& w;
  const size_t most;
  const double deadline;
  const exactlimits* const lim;
  const bool deep;
  const ext eps;
  handoff* const hand;
  const size_t width;
  outcome o;
  std::vector<node> cur, made;
  // The next stage's nodes are made count by count of the sum so far,
  // each count's merged in a table of its own (small enough to stay in
  // the cache), then added to made.
  nodetable next;
  std::vector<size_t> at;  // cur's nodes of count s: [at[s], at[s + 1])
  size_t seen = 0;         // paths visited
  const double began;
  // The stages with many visits are shared among workers, each with a
  // table of its own, made once for the pass.
  lazyteam stageteam;
  std::vector<nodetable> tables;
  // The weight counted before the stage cur's nodes go into: o's sums as
  // that stage began.
  possum lower, upper;

  // Ends the pass with status before stage i, cur holding the nodes
  // before it, handing them over when they are those before the last two.
  outcome end(attemptstatus status, int32_t i) {
    o.status = status;
    if (hand != nullptr && !deep && i == w.m - 2) {
      hand->nodes.swap(cur);
      hand->lower = lower;
      hand->upper = upper;
    }
    return o;
  }

  // Node nd taking count a of the stage's row: counted, dropped, left out
  // as too light, looked up in the block's tails (the last stage) or
  // merged into next. False when the pass ends here (o.status says why).
  bool visit(const stageview& sv, const node& nd, int32_t a) {
    if ((++seen & 4095) == 0 && lim->now(lim->ctx) >= deadline) {
      o.status = A_LATE;
      return false;
    }
    const int32_t s2 = nd.s + a;
    if (sv.mx[s2] == kNone) return true;
    const ext p = nd.w * sv.fi[nd.s * (sv.r + 1) + a];
    const int64_t k = nd.k + sv.ui[a];
    if (k + sv.mn[s2] >= w.tc) {  // every completion counts
      o.lower.add(p);
      o.upper.add(p);
      return true;
    }
    if (k + sv.mx[s2] < w.tn) return true;  // none does
    if (p < eps) {
      o.dropped.add(p);
      return true;
    }
    if (sv.last) {  // the block's tails for the count it must hold
      const ext sure = p * w.tail(w.n1 - s2, w.tc - k);
      o.lower.add(sure);
      o.upper.add(w.tc == w.tn ? sure : p * w.tail(w.n1 - s2, w.tn - k));
      return true;
    }
    next.add(s2, k, p);
    if (made.size() + next.order.size() > most) {
      o.status = A_FULL;
      return false;
    }
    return true;
  }

  // The last stage: nodes in order of their count and key, one count of
  // this row at a time, so that neighbouring lookups read the same
  // count's tails, in order.
  void lookups(const stageview& sv) {
    std::sort(cur.begin(), cur.end(), [](const node& x, const node& y) {
      return x.s != y.s ? x.s < y.s : x.k < y.k;
    });
    for (int32_t a = 0; a <= sv.r; a++) {
      for (const node& nd : cur) {
        if (a < sv.lo - nd.s || a > sv.hi - nd.s) continue;
        if (!visit(sv, nd, a)) return;
      }
    }
  }

  // Stage i (not the last): its nodes into made, in order of their count,
  // on the calling thread or shared among the workers when its visits are
  // many. A_DONE, or why the pass ends here.
  attemptstatus makestage(int32_t i, const stageview& sv) {
    std::sort(cur.begin(), cur.end(),
              [](const node& x, const node& y) { return x.s < y.s; });
    std::fill(at.begin(), at.end(), 0);
    for (const node& nd : cur) at[nd.s + 1]++;
    for (size_t s = 0; s < width; s++) at[s + 1] += at[s];
    made.clear();
    team* tm = static_cast<double>(cur.size()) * (sv.r + 1) >=
                       (lim->teamwork > 0 ? lim->teamwork : kTeamVisits)
                   ? stageteam.get()
                   : nullptr;
    if (tm != nullptr) {
      tables.resize(static_cast<size_t>(tm->size()));
      return teamstage(w, i, sv, cur, at, most, eps, tm, &tables, &made, &o,
                       &seen, deadline, lim);
    }
    for (int32_t s2 = sv.lo; s2 <= sv.hi; s2++) {
      for (int32_t a = std::max(0, s2 - w.shi(i));
           a <= std::min(sv.r, s2 - w.slo(i)); a++) {
        const int32_t s = s2 - a;
        for (size_t j = at[s]; j < at[s + 1]; j++) {
          if (!visit(sv, cur[j], a)) return o.status;
        }
      }
      next.take(&made);
    }
    return A_DONE;
  }

  // After stage i made cur's nodes from stageseen paths on: A_FULL or
  // A_LATE when the stages ahead are not worth beginning, else A_DONE.
  attemptstatus outlook(int32_t i, size_t stageseen) const {
    // Give up now when the next stage, if it makes nodes, would make
    // twice as many as fit, at this stage's share of new nodes per visit
    // (they merge more as the stages go on, but hardly by that much).
    const int32_t making =
        w.m - (deep ? 2 : 1);  // stages before these make nodes
    if (i + 1 < making && static_cast<double>(cur.size()) * (w.r[i + 1] + 1) *
                                  (static_cast<double>(cur.size()) /
                                   static_cast<double>(seen - stageseen)) >
                              2.0 * static_cast<double>(most)) {
      return A_FULL;
    }
    // Give up now when the stages left before the last, each visiting at
    // least every node for every count of its row, would not end in time
    // at the rate so far. (The last stage makes no nodes, only lookups,
    // far faster.)
    if (seen > 100000) {
      double now = lim->now(lim->ctx), left = 0;
      for (int32_t j = i + 1; j < making; j++) left += w.r[j] + 1;
      left *= static_cast<double>(cur.size());
      if (now + (now - began) / static_cast<double>(seen) * left > deadline) {
        return A_LATE;
      }
    }
    return A_DONE;
  }

  // The last two stages walked depth first from cur, what the first
  // stages held let go.
  outcome walkrest() {
    std::vector<node>().swap(made);
    next = nodetable();
    std::vector<nodetable>().swap(tables);
    o.status = deepstages(w, cur, eps, &o, deadline, lim);
    return o;
  }

  outcome run() {
    for (int32_t i = 0; i < w.m; i++) {
      if (!deep && hand != nullptr && i == w.m - 2 &&
          static_cast<double>(cur.size()) * (w.r[i] + 1) * (w.r[i + 1] + 1) >
              lim->walkfrom) {
        return end(A_WALK, i);
      }
      if (deep && i == w.m - 2) return walkrest();
      const stageview sv = viewstage(w, i);
      if (sv.last) {
        lookups(sv);
        return o;
      }
      const size_t stageseen = seen;
      const attemptstatus st = makestage(i, sv);
      if (st != A_DONE) return end(st, i);
      cur.swap(made);
      lower = o.lower;
      upper = o.upper;
      const attemptstatus ahead = outlook(i, stageseen);
      if (ahead != A_DONE) return end(ahead, i + 1);
    }
    if (w.m == 0) {
      o.lower.add(w.tail(w.n1, w.tc));
      o.upper.add(w.tail(w.n1, w.tn));
    }
    return o;
  }
};

}  // namespace

outcome attempt(const work& w, size_t most, double deadline,
                const exactlimits* lim, bool deep, ext eps, handoff* handoff,
                struct handoff* from) {
  outcome o;
  // A term counted at a stage is a node's weight times a factor, and at
  // the last stage times a tail; one left out is a node's weight. (The
  // walk adds its own.)
  o.round.e = w.noderound[w.m] + 1 + w.tailround.e;
  o.round.d = w.tailround.d;
  o.dropround.e = w.noderound[w.m];
  deep = deep && w.m >= 2;
  if (deep && from != nullptr && !from->nodes.empty()) {
    o.lower = from->lower;
    o.upper = from->upper;
    o.status = deepstages(w, from->nodes, eps, &o, deadline, lim);
    return o;
  }
  pass p(w, most, deadline, lim, deep, eps, handoff, o);
  return p.run();
}

}  // namespace exactimpl
