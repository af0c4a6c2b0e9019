// The built program in batch mode (-n) and with the other options, as a
// script runs it: no dialogue, the result or the JSON object on standard
// output, diagnostics on standard error, and exit statuses that say what
// happened.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "jsonread.h"
#include "program.h"

namespace {

const std::string kTable = "12 4\n3 6\n0 3\n8 10\n5 2\n";

Outcome run(const std::string& data, std::vector<std::string> args,
            const std::string& typed = "", StdinKind in = STDIN_TEXT) {
  Scratch s;
  if (!data.empty()) s.data(data);
  return runprogram(s.dir(), args, typed, 60, in);
}

bool has(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// The number shown after `before` on a text screen.
double shown(const std::string& out, const std::string& before) {
  size_t at = out.find(before);
  if (at == std::string::npos) return NAN;
  return std::atof(out.c_str() + at + before.size());
}

JValue json(const Outcome& o) {
  JValue v;
  EXPECT_TRUE(JReader::parse(o.out, &v)) << o.out;
  return v;
}

TEST(BatchTest, UsageErrorsSayWhatAndEndWith64BeforeAnythingElse) {
  const std::vector<std::string> cases[] = {
      {"--bogus"},
      {"-q", "-n", "5"},
      {"-n"},
      {"-n", "-3"},
      {"-n", "4294967296"},
      {"-n", "12x"},
      {"-n", "5", "-s", "9999999999"},
      {"-n", "5", "--format", "yaml"},
      {"-f", "-"},
      {"--format", "json"},
      {"-n", "5", "--help=please"},
      // With JSON asked for anywhere on the line, before or after the
      // mistake.
      {"-n", "abc", "--format", "json"},
      {"-n", "1e4", "--format=json"},
      {"--form", "json", "-n", "1e4"},
      {"--format=json", "-f", "-"},
      // A misspelt option, with the closest named.
      {"-n", "5", "--categores"},
      {"--exacct", "-n", "5", "--format", "json"},
      // The last --format holds, for the error too.
      {"-n", "abc", "--format", "json", "--format", "text"},
  };
  for (const auto& args : cases) {
    Outcome o = run(kTable, args, "60\n");
    std::string line;
    for (const auto& a : args) line += a + " ";
    EXPECT_EQ(o.status, 64) << line;
    if (line.find("json") == std::string::npos ||
        line.find("text") != std::string::npos) {
      EXPECT_EQ(o.out, "") << line;  // not even the seed line
    } else {
      // Asked for JSON: the error as an object alone, with no file.
      JValue v = json(o);
      EXPECT_EQ(v.keys(), std::vector<std::string>{"error"}) << line;
      EXPECT_EQ(v["error"]["code"].num, 64) << line;
      EXPECT_EQ(v["error"]["file"].kind, JValue::NUL) << line;
      EXPECT_EQ(o.err.substr(11, v["error"]["message"].str.size()),
                v["error"]["message"].str)
          << line;
    }
    EXPECT_EQ(o.err.rfind("mcspectra: ", 0), 0u) << line << o.err;
    EXPECT_TRUE(has(o.err, "--help")) << line << o.err;
    ASSERT_FALSE(o.err.empty());
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << line << o.err;  // one
  }
}

TEST(BatchTest, HelpAndVersion) {
  Outcome o = run("", {"--help"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  for (const char* opt : {"--file", "--iterations", "--seed", "--format",
                          "--help", "--version", "-f,", "-n,", "-s,"}) {
    EXPECT_TRUE(has(o.out, opt)) << opt;
  }
  o = run("", {"-V"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out.rfind("mcspectra ", 0), 0u);
  EXPECT_EQ(o.out.back(), '\n');
  EXPECT_EQ(run("", {"Position", "-h", "--bogus"}).status, 0);  // -h first
}

// The manual page documents every option the usage text shows.
TEST(BatchTest, ManualPageHasEveryOptionOfTheHelp) {
  std::ifstream f(MCSPECTRA_MANPAGE);
  ASSERT_TRUE(f.good()) << MCSPECTRA_MANPAGE;
  std::stringstream text;
  text << f.rdbuf();
  // The page's text without its escapes: \- is a hyphen, \fB and the
  // like change the font.
  std::string raw = text.str(), man;
  for (size_t i = 0; i < raw.size(); i++) {
    if (raw.compare(i, 2, "\\-") == 0) {
      man += '-';
      i++;
    } else if (raw.compare(i, 2, "\\f") == 0 && i + 2 < raw.size()) {
      i += 2;
    } else {
      man += raw[i];
    }
  }
  // Every option the help shows: a word that starts with - or --, after a
  // blank, a comma or a line's start.
  std::string help = run("", {"--help"}).out;
  int seen = 0;
  for (size_t i = 0; i < help.size(); i++) {
    bool starts = help[i] == '-' && (i == 0 || help[i - 1] == ' ' ||
                                     help[i - 1] == ',' || help[i - 1] == '\n');
    if (!starts) continue;
    size_t end = i + 1;
    if (end < help.size() && help[end] == '-') end++;
    size_t letters = end;
    while (end < help.size() &&
           (std::isalpha(static_cast<unsigned char>(help[end])) ||
            help[end] == '-'))
      end++;
    if (end == letters) continue;  // "-" alone
    std::string name = help.substr(i, end - i);
    EXPECT_NE(man.find(name), std::string::npos) << name;
    seen++;
    i = end;
  }
  EXPECT_GE(seen, 12);  // the long and short forms were all found
  std::string version = run("", {"--version"}).out;  // "mcspectra 1.1.0\n"
  EXPECT_NE(man.find(version.substr(0, version.size() - 1)), std::string::npos);
  // Each listing of --format's values (the synopsis's and the option's)
  // names every format the program takes, and the program takes each.
  const std::vector<std::string> formats = {"text", "json", "tsv"};
  int listings = 0;
  for (size_t at = man.find("--format text"); at != std::string::npos;
       at = man.find("--format text", at + 1)) {
    size_t start = at + 9, end = man.find_first_of(" ]\n", start);
    std::string values = man.substr(start, end - start);
    std::string want;
    for (const auto& f : formats) want += (want.empty() ? "" : "|") + f;
    EXPECT_EQ(values, want);
    listings++;
  }
  EXPECT_GE(listings, 2);
  for (const auto& f : formats) {
    EXPECT_EQ(run(kTable, {"-n", "0", "--categories", "--format", f}).status, 0)
        << f;
  }
  EXPECT_EQ(run(kTable, {"-n", "0", "--format", "xml"}).status, 64);
}

// The seed line, then the result screen's text: no prompt, no progress
// lines, no clear, no bell, no key.
TEST(BatchTest, TextIsTheResultScreenWithoutTheDialogue) {
  Outcome o =
      run(kTable, {"-n", "60", "-s", "7", "Position"}, "", STDIN_CLOSED);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.rfind("\nRandom number generator seeded with 7\n---", 0), 0u)
      << o.out;
  EXPECT_TRUE(has(o.out, "based on the POSITION of the mutations."));
  EXPECT_TRUE(has(o.out,
                  "The probability that the two spectra are the same "
                  "is: "));
  EXPECT_TRUE(has(o.out, "Time to execute 60 iterations with 53 mutants: "));
  // What belongs to a screen is left out: the output is recorded.
  for (const char* absent :
       {"Enter number", "Iterations remaining", "Reading 5 rows", "Hit any key",
        "\x1b", "\a", "Please write", " \n", "0.0 seconds"}) {
    EXPECT_FALSE(has(o.out, absent)) << absent;
  }
  EXPECT_EQ(o.out.substr(o.out.size() - 9), " seconds\n");
}

TEST(BatchTest, JsonAgreesWithTheTextScreenOfTheSameSeed) {
  Outcome t = run(kTable, {"-n", "3000", "-s", "12", "PositionAndType"});
  Outcome j = run(kTable, {"PositionAndType", "--format=json", "--seed=12",
                           "--iterations=3000"});
  ASSERT_EQ(t.status, 0);
  ASSERT_EQ(j.status, 0);
  EXPECT_EQ(j.err, "");
  JValue v = json(j);
  EXPECT_EQ(v.keys(),
            (std::vector<std::string>{
                "file", "spectra_type", "rows", "mutants", "chi_square", "seed",
                "iterations", "count", "p_value", "confidence_limits",
                "p_value_plus_one", "exact_limits", "seconds"}));
  EXPECT_EQ(v["file"].str, "c5ne491g.d8t");
  EXPECT_EQ(v["spectra_type"].str, "PositionAndType");
  EXPECT_EQ(v["rows"].num, 5);
  ASSERT_EQ(v["mutants"].arr.size(), 2u);
  EXPECT_EQ(v["mutants"].arr[0].num, 28);
  EXPECT_EQ(v["mutants"].arr[1].num, 25);
  EXPECT_EQ(v["seed"].num, 12);
  EXPECT_EQ(v["iterations"].num, 3000);
  EXPECT_EQ(v["p_value"].num, v["count"].num / 3000);
  // The text screen shows the same values rounded.
  char p[32], lo[32], hi[32];
  std::snprintf(p, sizeof p, "%f", v["p_value"].num);
  std::snprintf(lo, sizeof lo, "%f", v["confidence_limits"].arr[0].num);
  std::snprintf(hi, sizeof hi, "%f", v["confidence_limits"].arr[1].num);
  EXPECT_TRUE(has(t.out, std::string("are the same is: ") + p + "\n"));
  EXPECT_TRUE(has(t.out, std::string("range from ") + lo + " - " + hi + "\n"))
      << t.out;
  EXPECT_GE(v["seconds"].num, 0);
  EXPECT_LT(v["seconds"].num, 30);
  // Pearson's statistic of the table, computed here.
  double n0 = 28, n1 = 25, x2 = 0;
  const double rows[5][2] = {{12, 4}, {3, 6}, {0, 3}, {8, 10}, {5, 2}};
  for (const auto& r : rows) {
    double rs = r[0] + r[1];
    double e0 = rs * n0 / (n0 + n1), e1 = rs * n1 / (n0 + n1);
    x2 += (r[0] - e0) * (r[0] - e0) / e0 + (r[1] - e1) * (r[1] - e1) / e1;
  }
  EXPECT_NEAR(v["chi_square"].num, x2, 1e-12 * x2);
}

TEST(BatchTest, TheSameSeedGivesTheSameResult) {
  std::vector<std::string> args = {"-n", "5000",     "-s",
                                   "99", "--format", "json"};
  JValue a = json(run(kTable, args)), b = json(run(kTable, args));
  EXPECT_EQ(a["count"].num, b["count"].num);
  EXPECT_EQ(a["p_value"].num, b["p_value"].num);
  EXPECT_EQ(a["confidence_limits"].arr[1].num,
            b["confidence_limits"].arr[1].num);
  JValue c = json(run(kTable, {"-n", "5000", "-s", "100", "--format", "json"}));
  EXPECT_NE(a["count"].num, c["count"].num);  // another seed, another count
}

// Past the prompt's 16 bits: the count of tables, the p value and its
// limits are those of 100000 iterations.
TEST(BatchTest, MoreIterationsThanThePromptTakes) {
  Outcome o = run(kTable, {"-n", "100000", "-s", "5", "--format", "json"});
  ASSERT_EQ(o.status, 0);
  JValue v = json(o);
  EXPECT_EQ(v["iterations"].num, 100000);
  double count = v["count"].num, p = count / 100000;
  EXPECT_GT(count, 65535 * 0.05);  // more than a wrapped count could hold
  EXPECT_EQ(v["p_value"].num, p);
  double w = 1.96 * std::sqrt(p * (1 - p) / 100000);
  EXPECT_NEAR(v["confidence_limits"].arr[0].num, p - w, 1e-15);
  EXPECT_NEAR(v["confidence_limits"].arr[1].num, p + w, 1e-15);
  Outcome t = run(kTable, {"-n", "100000", "-s", "5"});
  EXPECT_TRUE(has(t.out, "Your value is based on 100000 iterations.\n"));
  EXPECT_TRUE(has(t.out, "Time to execute 100000 iterations with 53 mutants"));
}

TEST(BatchTest, NoIterationGivesNoPValue) {
  JValue v = json(run(kTable, {"-n", "0", "-s", "1", "--format", "json"}));
  EXPECT_EQ(v["iterations"].num, 0);
  EXPECT_EQ(v["count"].num, 0);
  EXPECT_EQ(v["p_value"].kind, JValue::NUL);
  EXPECT_EQ(v["confidence_limits"].kind, JValue::NUL);
  EXPECT_EQ(v["spectra_type"].kind, JValue::NUL);
  // The text names the table's mutants, with or without the exact p value
  // (no pass counted them).
  for (bool exact : {false, true}) {
    std::vector<std::string> args = {"-n", "0", "-s", "1"};
    if (exact) args.push_back("--exact");
    Outcome o = run(kTable, args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(has(o.out, "Time to execute 0 iterations with 53 mutants: "))
        << o.out;
  }
}

// Every failure a data file can cause: its message on standard error after
// the file's name (with the system's reason when the file cannot be read),
// its code as the exit status, and with JSON the error object alone on
// standard output. (A row total below 1, code 5, would need a negative
// count, which the character check refuses.)
TEST(BatchTest, EveryErrorOfAFileHasItsExitStatus) {
  struct {
    std::string data;  // "" for no file at all
    int code;
    const char* message;
  } cases[] = {
      // (Batch mode names the row.)
      {"1 2\n0 0\n", 2, "A row has all zeros, not allowed. (row 2)"},
      {"0 1\n0 4\n", 6,
       "A column has a value of less than 1 (ncolt[0]), not allowed."},
      {"1 0\n4 0\n", 7,
       "A column has a value of less than 1 (ncolt[j]), not allowed."},
      {"600 600\n", 8,
       "Too many samples in spectra. (a classic data file holds at most 1000 "
       "mutants: --columns 1,2 reads it as a labelled table, of any size)"},
      {"", 9, "Input data file not found."},
      {"08 09\n", 10,
       "Premature end of file encountered, check for extra tabs in file."},
      // (A letter in batch mode makes the file a labelled table; a byte
      // that no text holds, a NUL, is what is wrong here.)
      {std::string("1 2\0\n", 5), 11,
       "Wrong characters in input data file (check for A-Z, periods, "
       "commas, etc.)."},
      {"1 2 3\n", 12, "Odd number of integers in input file.  Not good."},
  };
  for (const auto& c : cases) {
    Outcome t = run(c.data, {"-n", "10", "-s", "1"});
    EXPECT_EQ(t.status, c.code) << c.message;
    std::string reason = c.code == 9 ? " (No such file or directory)" : "";
    EXPECT_EQ(t.err, std::string("mcspectra: c5ne491g.d8t: ") + c.message +
                         reason + "\n");
    EXPECT_FALSE(has(t.out, "Hit any key")) << c.message;
    Outcome j = run(c.data, {"-n", "10", "-s", "1", "--format", "json"});
    EXPECT_EQ(j.status, c.code);
    JValue v = json(j);
    EXPECT_EQ(v.keys(), std::vector<std::string>{"error"});
    EXPECT_EQ(v["error"]["code"].num, c.code);
    EXPECT_EQ(v["error"]["message"].str, c.message);
    EXPECT_EQ(v["error"]["file"].str, "c5ne491g.d8t");
  }
}

TEST(BatchTest, TableFromStandardInputOrAnotherFile) {
  Scratch s;
  s.data(kTable);
  s.put("other.txt", kTable);
  std::vector<std::string> args = {"-n", "2000", "-s", "8", "--format", "json"};
  JValue usual = json(runprogram(s.dir(), args, ""));
  args.push_back("-f");
  args.push_back("-");
  Outcome o = runprogram(s.dir(), args, kTable);
  ASSERT_EQ(o.status, 0) << o.err;
  JValue piped = json(o);
  EXPECT_EQ(piped["file"].str, "-");
  EXPECT_EQ(piped["count"].num, usual["count"].num);
  EXPECT_EQ(piped["chi_square"].num, usual["chi_square"].num);
  args.back() = s.dir() + "/other.txt";
  JValue other = json(runprogram("/", args, ""));
  EXPECT_EQ(other["file"].str, s.dir() + "/other.txt");
  EXPECT_EQ(other["count"].num, usual["count"].num);
  // A missing file is named as it was given.
  Outcome none = runprogram(s.dir(), {"-n", "5", "-f", "no/such.txt"}, "");
  EXPECT_EQ(none.status, 9);
  EXPECT_EQ(none.err,
            "mcspectra: no/such.txt: Input data file not found. (No such file "
            "or directory)\n");
}

// The seed line of a run at the prompt repeats it: the same seed and count
// in batch mode give the same p value and limits.
TEST(BatchTest, APromptRunIsRepeatedFromItsSeedLine) {
  Outcome prompt = run(kTable, {"Position"}, "700\n");
  ASSERT_EQ(prompt.status, 0);
  long seed = static_cast<long>(
      shown(prompt.out, "Random number generator seeded with "));
  Outcome again =
      run(kTable, {"Position", "-s", std::to_string(seed), "-n", "700"});
  ASSERT_EQ(again.status, 0);
  // The screen's lines end in blanks, the batch text's do not.
  auto probability = [](const std::string& out) {
    size_t a = out.find("The probability");
    size_t b = out.find("\nA p value");
    std::string block = out.substr(a, b - a), trimmed;
    for (char c : block) {
      if (c == '\n') {
        while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
      }
      trimmed += c;
    }
    return trimmed;
  };
  EXPECT_EQ(probability(again.out), probability(prompt.out));
}

}  // namespace

namespace {

// A word that names no spectra type, such as a file name given without
// -f, is ignored as it always was, but batch mode says so and names the
// file that was read.
TEST(BatchTest, AWordThatIsNoSpectraTypeIsWarnedAbout) {
  Scratch s;
  s.data(kTable);
  s.put("other.txt", "1 9\n9 1\n");
  Outcome o = runprogram(s.dir(), {"-n", "100", "-s", "3", "other.txt"}, "");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err,
            "mcspectra: warning: 'other.txt' is not a spectra type (Position "
            "or PositionAndType) and is ignored; the table is read from "
            "c5ne491g.d8t (name another file with -f)\n");
  EXPECT_TRUE(has(o.out, "with 53 mutants"));  // the usual file's
  Outcome f = runprogram(
      s.dir(), {"-n", "100", "-f", "other.txt", "Positon", "--format", "json"},
      "");
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.err,
            "mcspectra: warning: 'Positon' is not a spectra type (Position "
            "or PositionAndType) and is ignored; the table is read from "
            "other.txt\n");
  EXPECT_EQ(json(f)["mutants"].arr[0].num, 10);
  // Known words, in any case, say nothing.
  EXPECT_EQ(runprogram(s.dir(), {"-n", "10", "positionandtype"}, "").err, "");
}

}  // namespace

namespace {

// Beside the classic count / B and its Wald limits: (count + 1) / (B + 1)
// and the exact binomial limits. When no table reaches the observed
// statistic the upper limit has the closed form 1 - 0.025^(1/B), and the
// text says it in words.
TEST(BatchTest, AnHonestPValueBesideTheClassicOne) {
  const std::string wide = "30 0\n0 30\n1 1\n";  // nothing is as extreme
  Outcome o = run(wide, {"-n", "4000", "-s", "2", "--format", "json"});
  ASSERT_EQ(o.status, 0) << o.err;
  JValue v = json(o);
  EXPECT_EQ(v["count"].num, 0);
  EXPECT_EQ(v["p_value"].num, 0);
  EXPECT_EQ(v["p_value_plus_one"].num, 1.0 / 4001);
  EXPECT_EQ(v["exact_limits"].arr[0].num, 0);
  double hi = 1 - std::pow(0.025, 1.0 / 4000);  // 9.2181e-4
  EXPECT_NEAR(v["exact_limits"].arr[1].num, hi, 1e-15);
  Outcome t = run(wide, {"-n", "4000", "-s", "2"});
  EXPECT_TRUE(has(t.out,
                  "No random table reached the observed statistic: p "
                  "is below 0.000922 with 95% confidence.\n"))
      << t.out;
  // A count that is not 0: the limits hold the count's share, and the
  // sentence is not there.
  JValue w = json(run(kTable, {"-n", "3000", "-s", "5", "--format", "json"}));
  double k = w["count"].num, p = k / 3000;
  EXPECT_EQ(w["p_value_plus_one"].num, (k + 1) / 3001);
  EXPECT_LT(w["exact_limits"].arr[0].num, p);
  EXPECT_GT(w["exact_limits"].arr[1].num, p);
  EXPECT_FALSE(has(run(kTable, {"-n", "3000", "-s", "5"}).out, "No random"));
}

}  // namespace

namespace {

// Runs started at the same moment without -s get seeds of their own (the
// clock's ticks alone would give them one), each inside the range -s
// takes, so that any of them can be repeated.
TEST(BatchTest, RunsStartedAtOnceGetSeedsOfTheirOwn) {
  Scratch s;
  s.data(kTable);
  std::vector<Outcome> outs(8);
  std::vector<std::thread> runs;
  for (auto& o : outs) {
    runs.emplace_back([&s, &o] {
      o = runprogram(s.dir(), {"-n", "200", "--format", "json"}, "");
    });
  }
  for (auto& t : runs) t.join();
  std::set<double> seeds;
  for (const auto& o : outs) {
    ASSERT_EQ(o.status, 0) << o.err;
    double seed = json(o)["seed"].num;
    EXPECT_GE(seed, 0);
    EXPECT_LE(seed, 942377567);
    seeds.insert(seed);
  }
  EXPECT_EQ(seeds.size(), 8u);
  // The seed printed repeats the run.
  JValue first = json(outs[0]);
  JValue again =
      json(runprogram(s.dir(),
                      {"-n", "200", "--format", "json", "-s",
                       std::to_string(static_cast<long>(first["seed"].num))},
                      ""));
  EXPECT_EQ(again["count"].num, first["count"].num);
}

}  // namespace

namespace {

// A file with no numbers says so in batch mode (the prompt keeps its
// message), on standard error and in the JSON object.
TEST(BatchTest, AFileWithNoNumbersSaysSo) {
  for (std::string data :
       {std::string(""), std::string("   \t \n\n"), std::string("\r\r\r"),
        std::string("\x1a"
                    "12 4\n")}) {
    Scratch s;
    s.put("none.txt", data);
    Outcome t = runprogram(s.dir(), {"-n", "10", "-f", "none.txt"}, "");
    EXPECT_EQ(t.status, 65);
    EXPECT_EQ(t.err, "mcspectra: none.txt: no numbers in the file\n");
    EXPECT_EQ(t.out, "");
    Outcome j = runprogram(
        s.dir(), {"-n", "10", "-f", "none.txt", "--format", "json"}, "");
    JValue v = json(j);
    EXPECT_EQ(v["error"]["code"].num, 65);
    EXPECT_EQ(v["error"]["message"].str, "no numbers in the file");
    EXPECT_EQ(v["error"]["file"].str, "none.txt");
  }
}

}  // namespace
