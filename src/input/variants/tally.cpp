// The calls sorted into categories: each substitution waits in a batch
// until the batch is full or the files end, then the batch is taken contig
// by contig, and the reference's bases are fetched once for each stretch
// of nearby calls (not once for each call).
#include "input/variants/tally.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "core/text.h"

namespace {

// The calls a batch holds before its bases are fetched, and the gap
// between calls that starts a new fetch within a contig.
constexpr size_t kBatch = size_t{1} << 20;
constexpr int64_t kGap = int64_t{1} << 20;

// Needs a base that baseindex knows, since a negative index would read before the string. Callers
// turn other characters away or keep them as 'N' first.
char complement(char b) { return "TGCA"[baseindex(b)]; }

void upper(std::string* s) {
  for (char& ch : *s) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
}

// The substitution's number, 0 to 5 (C>A, C>G, C>T, T>A, T>C, T>G), of a
// pyrimidine ref.
int substitution(char ref, char alt) {
  // Any ref but 'C' is taken for 'T', so settle() has to turn a purine ref to the other strand
  // before it asks.
  int a = baseindex(alt);
  return ref == 'C' ? (a == 0   ? 0
                       : a == 2 ? 1
                                : 2)
                    : (a == 0   ? 3
                       : a == 1 ? 4
                                : 5);
}

// Whether an allele names no bases: '*', '.', "<DEL>", a breakend.
bool symbolicallele(const std::string& a) {
  // The "-" of a pure insertion or deletion is not symbolic: it passes here and addcall() takes it
  // for an indel.
  return a.empty() || a == "*" || a == "." || a[0] == '<' ||
         a.find_first_of("[]") != std::string::npos;
}

bool acgt(const std::string& a) {
  for (char ch : a) {
    if (baseindex(ch) < 0) return false;
  }
  return !a.empty();
}

// The place's words: "line 12" or "record 12".
std::string placeword(const tally& t, where w) {
  if (!t.byrecord[static_cast<size_t>(w.file)]) {
    return "line " + std::to_string(w.n);
  }
  return w.n > 0 ? "record " + std::to_string(w.n) : "the header";
}

// Adds one call of the site in category c (a row of the table) to each
// of its carriers.
void countsite(tally* t, const pendingsite& s, int c) {
  // A site keeps an offset, not a pointer, because carriers may move in memory as it grows while
  // the batch fills.
  const int32_t* who = t->carriers.data() + s.first;
  t->persample.resize(t->samples.size());
  for (size_t i = 0; i < s.count; i++) {
    t->persample[static_cast<size_t>(who[i])]++;
  }
  if (t->types == kTypesPosition) {
    std::vector<int64_t>& row = t->positions[poskey(s.pos, s.ref, s.alt)];
    row.resize(t->samples.size());
    for (size_t i = 0; i < s.count; i++) row[static_cast<size_t>(who[i])]++;
  } else {
    int width = t->types == kTypesSbs96 ? 96 : 6;
    // Samples may have been added since the last batch. Each sample's categories lie together, so
    // growing the table appends zeros and moves no count: sample 2, category 5 of sbs96 stays at 2
    // * 96 + 5 = 197.
    t->counts.resize(t->samples.size() * static_cast<size_t>(width));
    for (size_t i = 0; i < s.count; i++) {
      t->counts[static_cast<size_t>(who[i]) * static_cast<size_t>(width) +
                static_cast<size_t>(c)]++;
    }
  }
  // Counts carriers, not sites: one site carried by three samples adds 3.
  t->counted += s.count;
}

// One site against the bases from first on (none without a reference):
// its REF checked, its category found, its carriers counted.
void settle(tally* t, const pendingsite& s, const std::string& bases,
            int64_t first) {
  // Turns a 1-based position into an index of the stretch: with first = 99, position 100 is
  // bases[1].
  auto base = [&](int64_t p) { return bases[static_cast<size_t>(p - first)]; };
  if (t->g != nullptr && s.ref != "-") {
    t->checked++;
    for (size_t i = 0; i < s.ref.size(); i++) {
      char r = base(s.pos + static_cast<int64_t>(i));
      // An 'N' in REF agrees with whatever base the reference has there.
      if (s.ref[i] == 'N' || s.ref[i] == r) continue;
      // The first mismatch alone is worded. The site is dropped and the work goes on, so that
      // finishtally() can say how many differ.
      if (t->mismatches++ == 0) {
        faultat(
            *t, s.at, t->refcolumn[static_cast<size_t>(s.at.file)], "REF",
            "REF " + printable(s.ref) + " at " +
                printable(t->contigs[s.contig]) + ":" + std::to_string(s.pos) +
                " is not the reference's " +
                bases.substr(static_cast<size_t>(s.pos - first), s.ref.size()),
            &t->firstmismatch);
      }
      return;
    }
  }
  // Must come before the single-base steps below: here REF may be "-" or several bases long, and
  // no category is needed.
  if (t->types == kTypesPosition) return countsite(t, s, 0);
  char r = s.ref[0], a = s.alt[0];
  char five = 'N', three = 'N';
  if (t->types == kTypesSbs96) {
    int64_t len = t->contiglen[s.contig];
    // At either end of the contig the missing neighbour stays 'N', and the site is left out under
    // nocontext.
    if (s.pos > 1) five = base(s.pos - 1);
    if (s.pos < len) three = base(s.pos + 1);
    if (baseindex(five) < 0 || baseindex(three) < 0) {
      t->nocontext++;
      return;
    }
  }
  // Turning the strand also swaps the neighbours. G>A between T and C becomes C>T between G and A,
  // which is category 2 * 16 + 2 * 4 + 0 = 40 of sbs96.
  if (r == 'A' || r == 'G') {  // the other strand's pyrimidine
    char f = five;
    r = complement(r);
    a = complement(a);
    // For sbs6 the neighbours were never read and are still 'N', which complement() cannot take.
    five = baseindex(three) < 0 ? 'N' : complement(three);
    three = baseindex(f) < 0 ? 'N' : complement(f);
  }
  int c = substitution(r, a);
  if (t->types == kTypesSbs96) {
    c = c * 16 + baseindex(five) * 4 + baseindex(three);
  }
  countsite(t, s, c);
}

// The batch, contig by contig and stretch by stretch.
bool flush(tally* t, status* err) {
  // Indexes are sorted, not the sites with their strings. As settle() follows this order, the
  // mismatch it words is the first by contig number and position within its batch, not the first
  // read.
  std::vector<size_t> order(t->pending.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const pendingsite &x = t->pending[a], &y = t->pending[b];
    return x.contig != y.contig ? x.contig < y.contig : x.pos < y.pos;
  });
  std::string bases;
  for (size_t i = 0; i < order.size();) {
    const pendingsite& head = t->pending[order[i]];
    size_t j = i + 1;
    // One past the REF's last base, which is the 3' neighbour: position 100 with REF "C" gives
    // 101.
    int64_t last = head.pos + static_cast<int64_t>(head.ref.size());
    while (j < order.size()) {
      const pendingsite& s = t->pending[order[j]];
      // The gap runs from the furthest end so far. After a call at 100, one at 1,000,000 joins the
      // stretch (limit 101 + 1,048,576), but one at 3,000,000 then starts another.
      if (s.contig != head.contig || s.pos > last + kGap) break;
      last = std::max(last, s.pos + static_cast<int64_t>(s.ref.size()));
      j++;
    }
    // One base earlier for the 5' neighbour, but never before the contig's first base.
    int64_t first = std::max<int64_t>(1, head.pos - 1);
    if (t->g != nullptr) {
      last = std::min(last, t->contiglen[head.contig]);
      // On failure the earlier stretches are already counted and the batch is still held, so
      // flushing again would count them twice.
      if (!fetchbases(t->g, t->contigs[head.contig], first, last, &bases, err))
        return false;
    }
    for (; i < j; i++) settle(t, t->pending[order[i]], bases, first);
  }
  // Both go together, since the sites' offsets point into carriers.
  t->pending.clear();
  t->carriers.clear();
  return true;
}

// The carriers of a call that count: with --unique, those who have not
// had it already.
size_t keepcarriers(tally* t, int32_t contig, int64_t pos,
                    const std::string& ref, const std::string& alt,
                    const int32_t* who, size_t n) {
  if (!t->o->unique) {
    t->carriers.insert(t->carriers.end(), who, who + n);
    return n;
  }
  // The key is sample (bytes 0 to 3), contig (4 to 7), position (8 to 15), then the alleles. The
  // tab keeps "A", "CG" apart from "AC", "G".
  std::string key(16, '\0');
  std::memcpy(&key[4], &contig, 4);
  std::memcpy(&key[8], &pos, 8);
  key += ref + "\t" + alt;
  size_t kept = 0;
  for (size_t i = 0; i < n; i++) {
    // Just the sample's bytes change from carrier to carrier. The set outlives the batches, so a
    // repeat is found however far apart the two calls are.
    std::memcpy(&key[0], &who[i], 4);
    if (t->seen.insert(key).second) {
      t->carriers.push_back(who[i]);
      kept++;
    } else {
      t->repeated++;
    }
  }
  return kept;
}

}  // namespace

bool faultat(const tally& t, where w, long column, const std::string& field,
             const std::string& message, status* err) {
  // A record has no line or column to give, so its place and field go into the message itself, as
  // in "record 12, POS: ...".
  bool record = t.byrecord[static_cast<size_t>(w.file)];
  std::string what = message;
  if (record)
    what =
        placeword(t, w) + (field.empty() ? "" : ", " + field) + ": " + message;
  failwith(err, kStatusData, what, record ? 0 : static_cast<long>(w.n),
           record ? 0 : column);
  err->file = t.files[static_cast<size_t>(w.file)];
  return false;
}

int32_t addsample(tally* t, const std::string& name, where w, status* err) {
  auto found = t->sampleat.find(name);
  if (found != t->sampleat.end()) {
    int32_t other = t->samplefile[static_cast<size_t>(found->second)];
    std::string first = other == w.file ? "earlier in this file"
                                        : "in " + printable(t->files[other]);
    faultat(*t, w, 0, "sample",
            "the sample " + printable(name) + " is named twice (" + first +
                "): each sample's calls are to come from one file",
            err);
    return -1;
  }
  int32_t k = static_cast<int32_t>(t->samples.size());
  t->samples.push_back(name);
  t->samplefile.push_back(w.file);
  t->sampleat.emplace(name, k);
  return k;
}

int32_t contigof(tally* t, const std::string& name, where w, long column,
                 status* err) {
  auto found = t->contigat.find(name);
  if (found != t->contigat.end()) return found->second;
  // Without a reference the length stays -1, which turns off the check for the contig's end in
  // addcall().
  int64_t len = -1;
  if (t->g != nullptr) {
    len = contiglength(t->g, name);
    if (len < 0) {
      std::string like = contignamedlike(t->g, name);
      faultat(*t, w, column, "CHROM",
              "the contig " + printable(name) + " is not in the reference " +
                  printable(t->o->reference) +
                  (like.empty() ? "" : " (which has " + printable(like) + ")"),
              err);
      return -1;
    }
  }
  int32_t k = static_cast<int32_t>(t->contigs.size());
  t->contigs.push_back(name);
  t->contiglen.push_back(len);
  t->contigat.emplace(name, k);
  return k;
}

bool addcall(tally* t, int32_t contig, int64_t pos, const std::string& ref0,
             const std::string& alt0, const int32_t* who, size_t n, where w,
             status* err) {
  if (n == 0) return true;
  const callopts& o = *t->o;
  // The region is held against the position as given, before trimming can move it.
  if (o.region != nullptr && (t->contigs[contig] != o.regioncontig ||
                              pos < o.regionstart || pos > o.regionend)) {
    return true;
  }
  std::string ref = ref0, alt = alt0;
  upper(&ref);
  upper(&alt);
  if (symbolicallele(alt) || symbolicallele(ref)) return t->symbolic++, true;
  // The bases both alleles share at their ends are no part of the change.
  while (ref.size() > 1 && alt.size() > 1 && ref.back() == alt.back()) {
    ref.pop_back();
    alt.pop_back();
  }
  while (ref.size() > 1 && alt.size() > 1 && ref[0] == alt[0]) {
    ref.erase(0, 1);
    alt.erase(0, 1);
    pos++;
  }
  if (ref == alt) return t->nochange++, true;
  // "-" is one character long, so against a single base the sizes agree and it has to be asked for
  // by name.
  bool indel = ref.size() != alt.size() || ref == "-" || alt == "-";
  if (t->types != kTypesPosition) {
    if (indel) return t->indels++, true;
    if (ref.size() > 1) return t->multibase++, true;
    if (!acgt(ref) || !acgt(alt)) return t->symbolic++, true;
  }
  int64_t len = t->contiglen[contig];
  int64_t end = pos + (ref == "-" ? 0 : static_cast<int64_t>(ref.size()) - 1);
  // Checked before the site waits, so that settle() finds each base of REF within the stretch
  // fetched.
  if (len >= 0 && end > len) {
    return faultat(*t, w, t->poscolumn[static_cast<size_t>(w.file)], "POS",
                   "position " + std::to_string(pos) + " is past the end of " +
                       printable(t->contigs[contig]) + " (" +
                       std::to_string(len) + " bases in the reference)",
                   err);
  }
  // Taken before keepcarriers() appends, so it marks where this site's carriers begin.
  size_t first = t->carriers.size();
  size_t kept = keepcarriers(t, contig, pos, ref, alt, who, n);
  if (kept == 0) return true;
  t->pending.push_back({contig, pos, ref, alt, w, first, kept});
  // The second bound is for sites with many carriers: 64 * 1,048,576 = 67,108,864 entries of 4
  // bytes, or 256 MiB.
  bool full = t->pending.size() >= kBatch || t->carriers.size() >= kBatch * 64;
  return !full || flush(t, err);
}

bool finishtally(tally* t, callstable* out, status* err) {
  // The last, partly filled batch comes first, as it may hold mismatches of its own. A single
  // mismatch anywhere fails the whole table.
  if (!flush(t, err)) return false;
  if (t->mismatches > 0) {
    *err = t->firstmismatch;
    if (t->mismatches > 1) {
      err->message += " (" + std::to_string(t->mismatches) + " of the " +
                      std::to_string(t->checked) +
                      " REFs checked differ from the reference; this is "
                      "the first: were the calls made on this genome?)";
    }
    return false;
  }
  out->calls = t->counted;
  return true;
}
