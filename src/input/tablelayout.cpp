// The layout steps of a table's reading (input/tablereader.h).
#include <string>
#include <vector>

#include "core/text.h"
#include "input/fieldkind.h"
#include "input/tablehints.h"
#include "input/tablereader.h"

namespace tableread {

firstline judgefirst(const std::vector<field>& first, size_t below,
                     const std::vector<char>& labels) {
  if (first.empty()) return kData;
  if (labelheadername(first[0].text)) return kHeader;
  bool bad = false, name = false, empty = false, whole = true;
  for (size_t c = 1; c < first.size(); c++) {
    // A name in a column of names below is a label, no header's.
    if (c < labels.size() && labels[c] && first.size() == below) continue;
    fieldkind k = kindof(first[c].text);
    bad = bad || k == kNumber || k == kMissing;
    name = name || k == kName;
    empty = empty || k == kEmpty;
    whole = whole && k == kWhole;
  }
  if (bad) return kData;
  if (first[0].text.empty() && first.size() > 1 && !empty) return kHeader;
  if (below == first.size() + 1 && !empty && first[0].text.size() > 0 &&
      kindof(first[0].text) != kMissing && kindof(first[0].text) != kNumber)
    return kHeader;
  if (name) return kHeader;
  if (whole && first.size() > 1 && kindof(first[0].text) == kName)
    return kAmbiguous;
  return kData;
}

std::string uncommented(const char* p, const char* e) {
  while (p < e && isblank(*p)) p++;
  while (p < e && *p == '#') p++;
  while (p < e && isblank(*p)) p++;
  return std::string(p, e);
}

bool reader::read() {
  return findlines() && (judgeheader(), checkshape()) &&
         (commentheader(), nameheader()) && (findlabels(), choosecolumns()) &&
         (takehashlines(), readbody()) &&
         (leaveouttotals(), refusepositions()) && finish();
}

// The lines, the separator, every line's count of fields, and an empty
// last field on every line, which is no column (a spreadsheet's separator
// at the end of each line).
bool reader::findlines() {
  if (bytes.size() > kMaxTableBytes)
    return failwith(err, kStatusCannotRead, "holds more than 256 MiB", 0, 0);
  if (bytes.size() >= 2 && (bytes.compare(0, 2, "\xFF\xFE") == 0 ||
                            bytes.compare(0, 2, "\xFE\xFF") == 0))
    return failwith(err, kStatusData,
                    "the file is UTF-16 text: save it as UTF-8 or plain text",
                    1, 0);
  std::string what = notatable(bytes);
  if (!what.empty()) return failwith(err, kStatusData, what, 0, 0);
  datalines(bytes, &all);
  headerspan = all.size();
  for (size_t i = 0; i < all.size(); i++) {
    if (!all[i].comment) data.push_back(i);
  }
  if (data.empty())
    return failwith(err, kStatusData, "the file holds no table", 0, 0);
  const span& l0 = all[data[0]];
  sep = separator(bytes.data() + l0.begin, bytes.data() + l0.end);
  nf.resize(data.size());
  bool trailing = true;
  for (size_t k = 0; k < data.size(); k++) {
    if (!split(all[data[k]], sep, &f, err)) return false;
    nf[k] = f.size();
    trailing = trailing && f.size() >= 2 && f.back().text.empty();
  }
  cut = trailing ? 1 : 0;
  return true;
}

// Whether the first line is a header, judged against the lines below it
// (its own empty last field dropped when they have none).
void reader::judgeheader() {
  split(all[data[0]], sep, &first, err);
  size_t below = data.size() > 1 ? nf[1] - cut : 0;
  if (cut == 0 && below > 0 && first.size() == below + 1 &&
      first.back().text.empty())
    first.pop_back();
  else
    first.resize(first.size() - cut);
  // Which columns hold names alone on the lines below the first.
  std::vector<char> names1(below, 0), notnames1(below, 0);
  for (size_t k = 1; k < data.size(); k++) {
    split(all[data[k]], sep, &f, err);
    for (size_t c = 0; c < below && c < f.size(); c++) {
      fieldkind kind = kindof(f[c].text);
      if (kind == kName) names1[c] = 1;
      if (kind != kName && kind != kEmpty) notnames1[c] = 1;
    }
  }
  for (size_t c = 0; c < below; c++) names1[c] = names1[c] && !notnames1[c];
  judged = judgefirst(first, below, names1);
  header = judged == kHeader;
  top = header ? 1 : 0;
  headerline = header ? all[data[0]].number : 0;
}

// Every line of the body holds as many fields as its first.
bool reader::checkshape() {
  if (top == data.size())
    return failwith(err, kStatusData,
                    "the file holds a header and no categories", 0, 0);
  n = nf[top] - cut;
  long shapeline = all[data[top]].number;
  for (size_t k = top + 1; k < data.size(); k++) {
    if (nf[k] - cut != n)
      return failwith(err, kStatusData,
                      "the line holds " + fieldsword(nf[k] - cut) +
                          ", where line " + num(shapeline) + " holds " +
                          num(static_cast<long>(n)),
                      all[data[k]].number, 0);
  }
  return true;
}

// A commented line just above a table without a header, naming each of
// its columns, the first by a label column's name, is its header
// ("# position control treated"); any other remark of as many words is
// none.
void reader::commentheader() {
  if (header || data[0] == 0) return;
  const span& c = all[data[0] - 1];
  std::string text = uncommented(bytes.data() + c.begin, bytes.data() + c.end);
  status ignored;
  std::vector<field> cf;
  for (char with : {sep, static_cast<char>(0)}) {
    if (!splitline(text.data(), text.data() + text.size(), with, c.number, &cf,
                   &ignored))
      cf.clear();
    if (!cf.empty() && cut && cf.size() == n + 1 && cf.back().text.empty())
      cf.pop_back();
    if (cf.size() == n) break;
  }
  if (cf.size() == n && labelheadername(cf[0].text)) {
    first = cf;
    header = true;
    headerline = c.number;
    headerspan = data[0] - 1;
    warn("line " + num(c.number) +
         ", a comment, names the columns: read as the header");
  }
}

// The header against the body (the same count of fields, or one fewer:
// no name above the labels), and every column's name.
bool reader::nameheader() {
  if (judged == kAmbiguous && !header)
    warn("line " + num(all[data[0]].number) + " (\"" +
         printable(first[0].text) +
         "\", then whole numbers) is read as a category; if it is a header "
         "naming spectra by numbers, name the label column \"Category\" or "
         "\"MutationType\" in it");
  if (header && first.size() != n) {
    if (first.size() + 1 != n)
      return failwith(err, kStatusData,
                      "the header holds " + fieldsword(first.size()) +
                          ", where line " + num(all[data[top]].number) +
                          " below it holds " + num(static_cast<long>(n)),
                      headerline, 0);
    shifted = true;
    // A header of numbers alone one field short is R's write.table with
    // numbered columns, or a line of counts that lost a field: said.
    bool numbers = true;
    for (const field& x : first) numbers = numbers && kindof(x.text) == kWhole;
    if (numbers)
      warn("line " + num(headerline) +
           " holds numbers only and one field fewer than the lines below: "
           "read as the header naming the count columns (as R's "
           "write.table writes it); if it is a category, give it its "
           "missing field");
  }
  names.resize(n);
  for (size_t c = 0; c < n; c++) {
    if (!header)
      names[c] = "column " + num(static_cast<long>(c) + 1);
    else if (shifted)
      names[c] = c == 0 ? "" : first[c - 1].text;
    else
      names[c] = first[c].text;
  }
  return true;
}

// Which leading columns label the categories: column 1 when it holds a
// name below the header; every column up to the last that holds names
// alone (a position, then its change: "160 G>A"), when columns follow
// it; the columns the header names as labels; and column 1 below an empty
// name or a header one field short.
void reader::findlabels() {
  std::vector<char> allnames(n, 1);
  anytext.assign(n, 0);
  puretext.assign(n, 0);
  for (size_t k = top; k < data.size(); k++) {
    split(all[data[k]], sep, &f, err);
    for (size_t c = 0; c < n; c++) {
      fieldkind kind = kindof(f[c].text);
      if (kind == kName) anytext[c] = 1;
      if (kind != kName && kind != kEmpty) allnames[c] = 0;
    }
  }
  for (size_t c = 0; c < n; c++) puretext[c] = anytext[c] && allnames[c];
  lead = anytext[0] ? 1 : 0;
  size_t lastpure = 0;
  for (size_t c = 1; c < n; c++) {
    if (puretext[c]) lastpure = c + 1;
  }
  if (lastpure > 0 && n - lastpure >= 1) {
    lead = lastpure;
  } else {
    for (size_t c = lead; c < n && puretext[c]; c++) lead = c + 1;
  }
  if (header && (shifted || (first[0].text.empty() && n > 1)) && lead < 1)
    lead = 1;
  for (size_t c = 0; header && c + 1 < n && labelheadername(names[c]); c++) {
    if (lead < c + 1) lead = c + 1;
  }
}

// The spectra: those --columns names, or every column after the labels.
bool reader::choosecolumns() {
  if (columns != nullptr) {
    if (!choose(columns, names, header, false, &chosen, err)) return false;
    size_t least = n;
    for (size_t c : chosen) least = c < least ? c : least;
    if (least < lead) {
      bool text = least == 0 ? anytext[0] != 0 : puretext[least] != 0;
      if (text)
        return failwith(err, kStatusUsage,
                        "--columns: column " +
                            num(static_cast<long>(least) + 1) +
                            " holds the labels, not counts",
                        0, 0);
      lead = least;  // a column of numbers among the labels, chosen
    }
  } else {
    for (size_t c = lead; c < n; c++) chosen.push_back(c);
    if (chosen.size() == 1 && lead >= 2)
      return failwith(err, kStatusData,
                      longtable({header ? printable(names[chosen[0]]) : ""}, 0),
                      all[data[top]].number, static_cast<long>(chosen[0]) + 1);
    if (chosen.size() < 2)
      return failwith(err, kStatusData,
                      chosen.empty()
                          ? "the table holds no column of counts"
                          : "the table holds one column of counts: two spectra "
                            "or more are compared",
                      0, 0);
  }
  cols = chosen.size();
  for (size_t c : chosen) {
    if (header && !checkutf8(names[c], "the name", headerline,
                             static_cast<long>(shifted ? c : c + 1), err))
      return false;
  }
  return true;
}

// The body's lines: comment lines below the header that hold a category's
// counts are categories ("#C,7,1": a label that starts with '#'); the
// others inside the table are skipped; both are said.
void reader::takehashlines() {
  size_t from = !header                   ? 0
                : headerspan < all.size() ? headerspan + 1
                                          : data[0] + 1;
  std::vector<long> taken, inside;
  long firstbody = all[data[top]].number, lastbody = all[data.back()].number;
  size_t d = top;
  for (size_t i = from; i < all.size(); i++) {
    if (!all[i].comment) {
      if (d < data.size() && data[d] == i) {
        body.push_back(i);
        d++;
      }
      continue;
    }
    if (i == headerspan) continue;
    status ignored;
    bool counts = split(all[i], sep, &f, &ignored) && f.size() == n + cut;
    for (size_t j = 0; counts && j < cols; j++) {
      counts = kindof(f[chosen[j]].text) == kWhole;
    }
    if (counts) {
      body.push_back(i);
      taken.push_back(all[i].number);
    } else if (all[i].number > firstbody && all[i].number < lastbody) {
      inside.push_back(all[i].number);
    }
  }
  bool one = taken.size() == 1;
  if (!taken.empty())
    warn(std::string(one ? "line " : "lines ") + linelist(taken) +
         (one ? " starts" : " start") +
         " with \"#\" but holds counts: read as a category, its label "
         "starting with \"#\"");
  one = inside.size() == 1;
  if (!inside.empty())
    warn(std::string(one ? "line " : "lines ") + linelist(inside) +
         " inside the table " + (one ? "starts" : "start") +
         " with \"#\" and " + (one ? "is" : "are") + " skipped as a comment");
}

// Every body line's label (its label columns joined by a blank, or its
// line number) and counts.

}  // namespace tableread
