// The comparisons' lines as columns: each line as the program's TSV
// writes it, cut at its tabs, each number read back (the TSV prints a
// double so that it reads back as itself: the columns hold the program's
// figures bit for bit).
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "run/output/compareout.h"

namespace {

bool textcolumn(const std::string& name) {
  return name == "a" || name == "b" || name == "decision" || name == "run";
}

double number(const std::string& cell) {
  double v = NAN;
  if (cell == "NA") return v;
  std::from_chars(cell.data(), cell.data() + cell.size(), v);
  return v;
}

}  // namespace

std::vector<enginecolumn> enginecolumns(const comparesink& s) {
  std::vector<std::string> names = comparecolumns(s.head);
  std::vector<enginecolumn> cols(names.size());
  for (size_t k = 0; k < names.size(); k++) {
    cols[k].name = names[k];
    cols[k].text = textcolumn(names[k]);
  }
  std::vector<std::string> cells;
  for (const compareline& c : s.lines) {
    std::string line = comparetsvline(s.head, c);
    cells.clear();
    size_t from = 0;
    for (size_t at; (at = line.find_first_of("\t\n", from)) != line.npos;
         from = at + 1) {
      cells.push_back(line.substr(from, at - from));
    }
    // (The names are the line's own, not the TSV's, whose tabs are
    // spaces.)
    cells.resize(names.size());
    cells[0] = c.a;
    cells[1] = c.b;
    for (size_t k = 0; k < names.size(); k++) {
      if (cols[k].text) {
        cols[k].texts.push_back(cells[k]);
      } else {
        cols[k].numbers.push_back(number(cells[k]));
      }
    }
  }
  for (size_t k = 0; k < cols.size(); k++) {
    if (cols[k].name == "run") {
      cols.erase(cols.begin() + static_cast<std::ptrdiff_t>(k));
      break;
    }
  }
  return cols;
}
