// --report with --compare through the built program: the page of a whole
// run, its table marking the comparisons the TSV gives q <= 0.05, its map
// well-formed SVG; and what it is refused with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "batchrun.h"
#include "reportparse.h"

namespace {

// Four spectra, one of them named to break a page that did not escape.
const char kTable[] =
    "cat\tA\t<b>B</b>\tC\tD&\"'\n"
    "c1\t5\t1\t4\t0\n"
    "c2\t3\t7\t2\t1\n"
    "c3\t0\t2\t6\t3\n"
    "c4\t8\t1\t1\t9\n"
    "c5\t2\t0\t3\t2\n";

// Binary mode keeps the bytes as written. A file that cannot be opened gives an empty string, so a
// page never made shows up in the checks that follow, not here.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The TSV lines' q_bh at most 0.05, counted.
int64_t differing(const std::string& tsv) {
  std::istringstream in(tsv);
  std::string line;
  // The heading line has to go first, as std::stod throws on a column's name.
  std::getline(in, line);
  int64_t n = 0;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
    // The q is the tenth field, index 9; a line with fewer fields is passed over uncounted.
    if (f.size() > 9 && std::stod(f[9]) <= 0.05) n++;
  }
  return n;
}

TEST(CompareReportBatchTest, ThePageShowsTheWholeRun) {
  Scratch s;
  s.put("t.tsv", kTable);
  // Three lines, yet two comparisons are expected: the a,b line is a heading. The last line sets a
  // joined side against the name made of markup characters.
  s.put("c.csv", "a,b\nA,<b>B</b>\nC+A,D&\"'\n");
  // The mode as the page's command gives it (quoted for a shell, escaped).
  const struct {
    const char* mode;
    // Four spectra make 4 * 3 / 2 = 6 pairs, or 3 comparisons against A.
    size_t rows;
    bool map;
    const char* shown;
  } cases[] = {{"pairs", 6, true, "pairs"},
               {"vs=A", 3, false, "&#39;vs=A&#39;"},
               {"c.csv", 2, false, "c.csv"}};
  for (const auto& c : cases) {
    // The list ends on --format, so each copy below must add its value first. Both runs share the
    // seed 11, which lets their outputs be compared byte for byte.
    std::vector<std::string> args = {"-n",        "1500", "-s",
                                     "11",        "-f",   "t.tsv",
                                     "--compare", c.mode, "--format"};
    std::vector<std::string> tsv = args, page = args;
    tsv.push_back("tsv");
    page.insert(page.end(), {"tsv", "--report", "r.html"});
    Outcome plain = runprogram(s.dir(), tsv, "");
    Outcome paged = runprogram(s.dir(), page, "");
    // A failed ASSERT leaves the whole test, so the modes after this one are not tried.
    ASSERT_EQ(paged.status, 0) << paged.err;
    // The page changes nothing on standard output.
    EXPECT_EQ(paged.out, plain.out) << c.mode;
    std::string html = slurp(s.dir() + "/r.html");
    EXPECT_EQ(occurrences(html, "<b>"), 0u) << c.mode;
    EXPECT_TRUE(has(html, "&lt;b&gt;B&lt;/b&gt;")) << c.mode;
    EXPECT_EQ(occurrences(html, "<svg"), c.map ? 1u : 0u) << c.mode;
    const size_t body = html.find("<tbody>");
    ASSERT_NE(body, std::string::npos) << c.mode;
    // Cut to the table's body, so that a heading row is not counted. The check above is needed
    // because substr throws when it starts at npos.
    const std::string rows = html.substr(body, html.find("</tbody>") - body);
    EXPECT_EQ(occurrences(rows, "<tr"), c.rows) << c.mode;
    const int64_t differ = differing(plain.out);
    // The expected number comes from the run without a page, so the marking is held against the
    // TSV and not against the page itself.
    EXPECT_EQ(static_cast<int64_t>(occurrences(rows, "<tr class=\"sig\">")),
              differ)
        << c.mode;
    EXPECT_TRUE(has(html, std::to_string(differ) + " of " +
                              std::to_string(c.rows) +
                              (c.map ? " pairs" : " comparisons") +
                              " differ at q &lt;= 0.05"))
        << c.mode;
    EXPECT_TRUE(has(html, "<code>mcspectra -n 1500 -s 11 -f t.tsv --compare " +
                              std::string(c.shown) + "</code>"))
        << c.mode;
    if (!c.map) continue;
    // The map cut out is a well-formed XML document.
    const size_t at = html.find("<svg"), end = html.find("</svg>");
    ASSERT_NE(end, std::string::npos);
    // The 6 is the length of "</svg>", which keeps the closing tag in the cut.
    s.put("map.svg", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
                         html.substr(at, end + 6 - at) + "\n");
    // A missing xmllint fails the test instead of quietly skipping the check.
    if (std::system("test -x /usr/bin/xmllint") != 0) {
      ADD_FAILURE() << "no /usr/bin/xmllint (Debian's libxml2-utils)";
      continue;
    }
    // The linter's complaints go to a file, which the next check prints if the status is not 0.
    std::string cmd = "/usr/bin/xmllint --noout '" + s.dir() + "/map.svg' 2>'" +
                      s.dir() + "/lint.err'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << slurp(s.dir() + "/lint.err");
  }
}

TEST(CompareReportBatchTest, AShardOrAnUnwritablePageIsRefused) {
  Scratch s;
  s.put("t.tsv", kTable);
  const struct {
    // These go after a command line that is otherwise complete, so the refusal comes from them
    // alone. Nothing here makes the directory none, so the second page has nowhere to be written.
    std::vector<std::string> args;
    int status;
    // Looked for as a part of standard error; the second ends at its colon, leaving the reason
    // after it unchecked.
    const char* err;
  } cases[] = {
      {{"--shard", "1/2", "-s", "1", "--report", "r.html"},
       64,
       "--report needs the whole run, not a shard"},
      {{"--report", "none/r.html"},
       74,
       "mcspectra: none/r.html: cannot write the report: "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-n",    "100",       "-f",
                                     "t.tsv", "--compare", "pairs"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome o = runprogram(s.dir(), args, "");
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_TRUE(has(o.err, c.err)) << o.err;
    // Even when only the page fails, no results may reach standard output.
    EXPECT_EQ(o.out, "") << c.err;
  }
}

}  // namespace
