/*
 * Copies a finished run and its comparison lines into the plain input of the HTML page, turning
 * each side's name into an index into one shared list of names. The page is then rendered whole in
 * memory and handed to the platform to replace the file at path.
 */
#include "run/output/comparereport.h"

#include <map>

#include "core/version.h"
#include "platform/platform.h"
#include "run/output/reportout.h"
#include "run/report/comparepage.h"

bool comparereport(const char* path, const comparehead& h,
                   const std::vector<compareline>& lines,
                   const std::vector<std::string>& names,
                   const std::string& command, std::string* why) {
  comparepageinput in;
  in.file = h.file;
  in.date = reportdate();
  in.version = kVersionLine;
  // The test for empty comes first because back() on an empty string is undefined.
  while (!in.version.empty() && in.version.back() == '\n')
    in.version.pop_back();
  in.command = command;
  in.mode = h.mode;
  in.pairs = h.pairs;
  in.iterations = h.iterations;
  in.seed = h.seed;
  in.statistic = h.statistic;
  in.differ = comparediffer(lines);
  in.sequential = h.sequential;
  in.alpha = h.alpha;
  in.risk = h.risk;
  int64_t decided[3];
  comparedecided(lines, decided);
  in.below = decided[0];
  in.above = decided[1];
  in.undecided = decided[2];
  // Each side by its name: the first of that name stands for it.
  std::map<std::string, int32_t> at;
  if (h.pairs) in.names = names;
  // emplace() keeps an index already there, so a name at 0 and again at 2 maps to 0.
  for (size_t k = 0; k < in.names.size(); k++)
    at.emplace(in.names[k], static_cast<int32_t>(k));
  for (const compareline& c : lines) {
    int32_t side[2];
    const std::string* text[2] = {&c.a, &c.b};
    for (int s = 0; s < 2; s++) {
      auto it = at.find(*text[s]);
      if (it == at.end()) {
        // The index is the list's size before the push, so map and list must grow together: with
        // two names known, a new one gets 2 and lands at names[2].
        it = at.emplace(*text[s], static_cast<int32_t>(in.names.size())).first;
        in.names.push_back(*text[s]);
      }
      side[s] = it->second;
    }
    in.comparisons.push_back({side[0], side[1], c.q, c.cosine});
  }
  std::string page = comparepage(in);
  if (plat()->filereplace(path, page.data(), page.size())) return true;
  if (why != nullptr) *why = plat()->filereason();
  return false;
}
