/*
 * Runs command lines through parseoptions and checks three things it gives back: the result code,
 * the runopts it fills and the problem text. The helper parse puts a program name before the words
 * of a case and returns all three together, so each test starts from a fresh record and no state
 * passes between them. Most tests are tables walked by a loop, where accepted lines are judged by
 * their option fields and refused ones by their text. The same file also pins the JSON writer: how
 * strings are escaped, and that a finite number reads back to the same double.
 */
#include "run/options/options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/version.h"
#include "run/output/json.h"

namespace {

// One parse's whole outcome. The fields of o are worth reading after OPT_RUN; after OPT_USAGE the
// tests look at problem instead.
struct Parsed {
  OptResult result;
  runopts o;
  std::string problem;
};

// The words come by value, so putting the program name first leaves the caller's case table as it
// was. They are string literals in these tests, so a pointer into one of them stays good after the
// vector is gone.
Parsed parse(std::vector<const char*> args) {
  args.insert(args.begin(), "mcspectra");
  Parsed p;
  p.result = parseoptions(static_cast<int>(args.size()), args.data(), &p.o,
                          &p.problem);
  return p;
}

TEST(OptionsTest, NoOptionIsTheDialogueOnTheUsualFile) {
  Parsed p = parse({});
  EXPECT_EQ(p.result, OPT_RUN);
  EXPECT_STREQ(p.o.file, "c5ne491g.d8t");
  EXPECT_FALSE(p.o.batch);
  EXPECT_FALSE(p.o.seeded);
  EXPECT_EQ(p.o.format, kFormatText);
  EXPECT_EQ(p.o.word, nullptr);
  // The assignment replaces the whole record, so nothing of the empty command line's parse can
  // make the next check pass.
  p = parse({"Position", "more", "words"});
  EXPECT_STREQ(p.o.word, "Position");  // the first word; the rest ignored
}

TEST(OptionsTest, EveryFormOfEachOption) {
  // A row sets out the expected value of each field, so an option that disturbs another one is
  // caught too. The row -n0 expects a batch run of 0 iterations: the count alone does not tell
  // whether -n was given.
  struct {
    std::vector<const char*> args;
    const char* file;
    uint32_t iterations;  // with batch
    // As 0 stands for no seed here, a row cannot express an explicit seed of 0; that case is
    // checked after the loop.
    int32_t seed;         // with seeded (0: not seeded)
    // False says just that the format is not JSON; it does not tell text from TSV.
    bool json;
    const char* word;
  } cases[] = {
      {{"-n", "100"}, "c5ne491g.d8t", 100, 0, false, nullptr},
      {{"-n100"}, "c5ne491g.d8t", 100, 0, false, nullptr},
      {{"--iterations", "100"}, "c5ne491g.d8t", 100, 0, false, nullptr},
      {{"--iterations=100"}, "c5ne491g.d8t", 100, 0, false, nullptr},
      {{"--iter=7"}, "c5ne491g.d8t", 7, 0, false, nullptr},  // a prefix
      {{"-n", "4294967295"}, "c5ne491g.d8t", 4294967295u, 0, false, nullptr},
      {{"-n", "010"}, "c5ne491g.d8t", 10, 0, false, nullptr},  // decimal
      {{"-n0", "-f", "t.txt"}, "t.txt", 0, 0, false, nullptr},
      {{"-n1", "--file=a b"}, "a b", 1, 0, false, nullptr},
      {{"-n1", "-f-"}, "-", 1, 0, false, nullptr},
      {{"-n1", "-f", "-"}, "-", 1, 0, false, nullptr},
      // The seeds are those that give distinct streams: 0 to 942377567.
      {{"-n1", "-s", "5"}, "c5ne491g.d8t", 1, 5, false, nullptr},
      {{"-n1", "--seed=942377567"},
       "c5ne491g.d8t",
       1,
       942377567,
       false,
       nullptr},
      {{"-n1", "-s+17"}, "c5ne491g.d8t", 1, 17, false, nullptr},
      {{"-n1", "--format", "json"}, "c5ne491g.d8t", 1, 0, true, nullptr},
      {{"-n1", "--format=text"}, "c5ne491g.d8t", 1, 0, false, nullptr},
      {{"Position", "-n", "5", "x"}, "c5ne491g.d8t", 5, 0, false, "Position"},
      {{"-n", "5", "--", "-s"}, "c5ne491g.d8t", 5, 0, false, "-s"},
      {{"-n", "5", "-"}, "c5ne491g.d8t", 5, 0, false, "-"},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.args);
    std::string line;
    // The words joined by spaces name the failing row in the messages, since the loop gives no
    // other sign of which row it is at.
    for (const char* a : c.args) line += std::string(a) + " ";
    // A refused row ends the test here, as the option fields would then say nothing.
    ASSERT_EQ(p.result, OPT_RUN) << line << p.problem;
    EXPECT_STREQ(p.o.file, c.file) << line;
    // Holds for every row because each one gives the iterations in some form.
    EXPECT_TRUE(p.o.batch) << line;
    EXPECT_EQ(p.o.iterations, c.iterations) << line;
    EXPECT_EQ(p.o.seeded, c.seed != 0) << line;
    // The seed is compared only where one was given; its value in an unseeded run is left open.
    if (c.seed != 0) {
      EXPECT_EQ(p.o.seed, c.seed) << line;
    }
    EXPECT_EQ(p.o.format == kFormatJson, c.json) << line;
    if (c.word == nullptr) {
      EXPECT_EQ(p.o.word, nullptr) << line;
    } else {
      EXPECT_STREQ(p.o.word, c.word) << line;
    }
  }
  // Seed 0 must count as given, so seeded cannot be worked out from a nonzero seed. Without -n the
  // run is still no batch.
  Parsed p = parse({"-s", "0"});  // a seed at the prompt
  EXPECT_EQ(p.result, OPT_RUN);
  EXPECT_TRUE(p.o.seeded);
  EXPECT_FALSE(p.o.batch);
}

TEST(OptionsTest, HelpAndVersion) {
  EXPECT_EQ(parse({"-h"}).result, OPT_HELP);
  EXPECT_EQ(parse({"--help"}).result, OPT_HELP);
  // A word that is no option does not stop the reading of the options after it, and --he is enough
  // of --help to be known.
  EXPECT_EQ(parse({"Position", "--he"}).result, OPT_HELP);
  EXPECT_EQ(parse({"-V"}).result, OPT_VERSION);
  EXPECT_EQ(parse({"--version"}).result, OPT_VERSION);
  // A search backwards from position 0 can match at the start alone, so a result of 0 means the
  // line begins with the program's name and a space.
  EXPECT_EQ(std::string(kVersionLine).rfind("mcspectra ", 0), 0u);
}

// Each usage error names its problem.
TEST(OptionsTest, UsageErrors) {
  // Several rows sit one step past a value accepted above: 4294967295 iterations pass and
  // 4294967296 do not fit 32 bits; seed 942377567 passes and 942377568 is refused. The last two
  // rows hold valid options whose only trouble is the lack of -n.
  struct {
    std::vector<const char*> args;
    const char* problem;  // a part of the text
  } cases[] = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"-x"}, "invalid option -- 'x'"},
      {{"-n"}, "option requires an argument -- 'n'"},
      {{"--iterations"}, "option '--iterations' requires an argument"},
      {{"-f"}, "requires an argument"},
      {{"-n1", "--seed"}, "option '--seed' requires an argument"},
      {{"--help=yes"}, "doesn't allow an argument"},
      {{"-n", "-1"}, "invalid number of iterations '-1'"},
      {{"-n", "4294967296"}, "invalid number of iterations '4294967296'"},
      {{"-n", "99999999999999999999"}, "invalid number of iterations"},
      {{"-n", "1e3"}, "invalid number of iterations '1e3'"},
      {{"-n", ""}, "invalid number of iterations ''"},
      {{"-n", " 5"}, "invalid number of iterations ' 5'"},
      {{"-n", "0x10"}, "invalid number of iterations '0x10'"},
      {{"-n1", "-s", "2147483648"}, "invalid seed '2147483648'"},
      {{"-n1", "-s", "-2147483649"}, "invalid seed '-2147483649'"},
      // Outside the seeds of distinct streams: a negative seed is seed 0's
      // stream, one past the range some smaller seed's.
      {{"-n1", "-s", "-5"},
       "invalid seed '-5' (a whole number from 0 to "
       "942377567)"},
      {{"-n1", "-s", "942377568"}, "invalid seed '942377568'"},
      {{"-n1", "-s", "2147483647"}, "invalid seed '2147483647'"},
      {{"-n1", "-s", "12a"}, "invalid seed '12a'"},
      {{"-n1", "-s", "-"}, "invalid seed '-'"},
      {{"-n1", "--format", "xml"}, "invalid format 'xml' (text, json or tsv)"},
      {{"-n1", "--format", "JSON"}, "invalid format 'JSON'"},
      {{"-f", "-"}, "needs -n"},
      {{"--format=json"}, "needs -n"},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.args);
    std::string line;
    for (const char* a : c.args) line += std::string(a) + " ";
    ASSERT_EQ(p.result, OPT_USAGE) << line;
    EXPECT_NE(p.problem.find(c.problem), std::string::npos)
        << line << ": " << p.problem;
    // The problem has to stay on one line, whatever the refused argument was.
    EXPECT_EQ(p.problem.find('\n'), std::string::npos) << line;
  }
}

// A misspelt long option names the closest ones, by edit distance (a
// swap of neighbours is one slip) or by a slip in a shortened name; a word
// too far from every option, or too short to guess from, gets no guess,
// and a beginning of several options names them.
TEST(OptionsTest, MisspeltOptionsNameTheClosest) {
  // Two slips traced: --categores lacks one letter of --categories, and --reprot is --report with
  // two neighbours swapped. For --catagories=all the text quotes the name alone, without the
  // value.
  struct {
    const char* arg;
    const char* problem;  // the whole text
  } cases[] = {
      {"--categores",
       "unrecognized option '--categores' (did you mean "
       "--categories?)"},
      {"--catagories=all",
       "unrecognized option '--catagories' (did you "
       "mean --categories?)"},
      {"--exacct", "unrecognized option '--exacct' (did you mean --exact?)"},
      {"--colums", "unrecognized option '--colums' (did you mean --columns?)"},
      {"--reprot", "unrecognized option '--reprot' (did you mean --report?)"},
      {"--fromat", "unrecognized option '--fromat' (did you mean --format?)"},
      {"--hlep", "unrecognized option '--hlep' (did you mean --help?)"},
      {"--jbos", "unrecognized option '--jbos' (did you mean --jobs?)"},
      {"--seeds", "unrecognized option '--seeds' (did you mean --seed?)"},
      {"--interations",
       "unrecognized option '--interations' (did you mean "
       "--iterations?)"},
      {"--exactseconds",
       "unrecognized option '--exactseconds' (did you "
       "mean --exact-seconds?)"},
      // Slips in shortened names.
      {"--catgor",
       "unrecognized option '--catgor' (did you mean "
       "--categories?)"},
      {"--exact-secs",
       "unrecognized option '--exact-secs' (did you mean "
       "--exact-seconds?)"},
      // Too far, or too short to guess from.
      {"--foo", "unrecognized option '--foo'"},
      {"--xyz", "unrecognized option '--xyz'"},
      {"--verbose", "unrecognized option '--verbose'"},
      {"--output", "unrecognized option '--output'"},
      {"--threads", "unrecognized option '--threads'"},
      {"--ab", "unrecognized option '--ab'"},
      {"--q", "unrecognized option '--q'"},
      // A beginning of several.
      {"--e",
       "ambiguous option '--e' (--exact, --exact-seconds, --effect-intervals)"},
      {"--exac", "ambiguous option '--exac' (--exact, --exact-seconds)"},
      // A long option with one dash.
      {"-categories", "invalid option -- 'c' (did you mean --categories?)"},
      {"-exacct", "invalid option -- 'e' (did you mean --exact?)"},
      {"-xyz", "invalid option -- 'x'"},
  };
  for (const auto& c : cases) {
    // With -n given, a lack of it cannot be the problem reported, so the text must come from the
    // option under test.
    Parsed p = parse({"-n", "10", c.arg});
    ASSERT_EQ(p.result, OPT_USAGE) << c.arg;
    // The whole text is compared, so a guess added to a row that should have none fails as surely
    // as a missing one. For a long name with one dash, the first letter is what is called invalid,
    // while the guess comes from the whole word.
    EXPECT_EQ(p.problem, c.problem) << c.arg;
  }
}

// A control character becomes a backslash, u and four lower-case hex digits: a tab gives 0009.
// Bytes that form no valid UTF-8 are replaced one by one, so the overlong form of two bytes gives
// two replacement characters and the surrogate's three bytes give three.
TEST(JsonTest, StringsAreEscapedAndValid) {
  struct {
    const char* text;
    const char* json;
  } cases[] = {
      {"plain.d8t", "\"plain.d8t\""},
      {"a \"b\"\\c", "\"a \\\"b\\\"\\\\c\""},
      {"tab\tnl\n", "\"tab\\u0009nl\\u000a\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},    // UTF-8 stays
      {"\xE2\x82\xAC", "\"\xE2\x82\xAC\""},  // three bytes
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"bad\xE9", "\"bad\\ufffd\""},                  // Latin-1, not UTF-8
      {"\xC0\xAF", "\"\\ufffd\\ufffd\""},             // an overlong form
      {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonstring(c.text), c.json) << c.text;
}

TEST(JsonTest, NumbersReadBackToTheSameDouble) {
  // The sum 0.1 + 0.2 is the hard case: it is 0.30000000000000004, and written with 15 digits it
  // would read back as 0.3, a different double. Hence the comparison is exact, with no tolerance.
  const double values[] = {0.0505, 1.0 / 3, 43.077945676936608, 0, 1, 1e-300,
                           160,    65535,   0.1 + 0.2};
  for (double v : values) {
    std::string s = jsonnumber(v);
    EXPECT_EQ(std::strtod(s.c_str(), nullptr), v) << s;
  }
  EXPECT_EQ(jsonnumber(160), "160");
  // JSON has no form for infinity or NaN, so null stands in their place and the output still
  // parses.
  EXPECT_EQ(jsonnumber(HUGE_VAL), "null");
  EXPECT_EQ(jsonnumber(NAN), "null");
}

}  // namespace

namespace {

// --exact takes no value; --exact-seconds a positive decimal number, read
// the same whatever the locale; 10 s when it is not given.
TEST(OptionsTest, TheExactValueAndItsTimeLimit) {
  Parsed p = parse({"-n", "5"});
  EXPECT_FALSE(p.o.exact);
  EXPECT_EQ(p.o.exactseconds, 10);
  struct {
    std::vector<const char*> args;
    bool exact;
    double seconds;
  } good[] = {
      {{"--exact"}, true, 10},
      {{"--exact", "--exact-seconds", "2.5"}, true, 2.5},
      {{"--exact-seconds=.25", "--exact"}, true, 0.25},
      // A time limit alone asks for the exact value too.
      {{"--exact-seconds", "3."}, true, 3},
      {{"--exact-s", "120"}, true, 120},  // a prefix
  };
  // No row gives -n, so the exact value may be asked for outside a batch run, unlike --alpha
  // further down.
  for (const auto& c : good) {
    p = parse(c.args);
    EXPECT_EQ(p.result, OPT_RUN) << c.args[0] << p.problem;
    EXPECT_EQ(p.o.exact, c.exact) << c.args[0];
    EXPECT_EQ(p.o.exactseconds, c.seconds) << c.args[0];
  }
  // The first list spells out its type because the compiler cannot deduce one from bare braces;
  // the others convert to it. The last row, --exa, begins two option names and is ambiguous, while
  // --exact is a full name and --exact-s fits one only. An exponent is refused here, though
  // --alpha takes it.
  for (std::vector<const char*> bad : {std::vector<const char*>{"--exact=1"},
                                       {"--exact-seconds", "0"},
                                       {"--exact-seconds", "0.0"},
                                       {"--exact-seconds", "1,5"},
                                       {"--exact-seconds", "-2"},
                                       {"--exact-seconds", "2e1"},
                                       {"--exact-seconds"},
                                       {"--exa"}}) {
    p = parse(bad);
    EXPECT_EQ(p.result, OPT_USAGE) << bad[0];
    EXPECT_FALSE(p.problem.empty()) << bad[0];
  }
}

// --alpha takes a number strictly between 0 and 1 and needs -n; --risk
// one strictly between 0 and 0.5 and needs --alpha; 1e-3 unless given.
TEST(OptionsTest, TheSequentialDecisionsAlphaAndRisk) {
  // The risk has its default even when no sequential decision is asked for; --alpha is what turns
  // sequential on.
  Parsed p = parse({"-n", "5"});
  EXPECT_FALSE(p.o.sequential);
  EXPECT_EQ(p.o.risk, 1e-3);
  struct {
    std::vector<const char*> args;
    double alpha, risk;
  } good[] = {
      {{"-n", "9", "--alpha", "0.05"}, 0.05, 1e-3},
      {{"-n", "9", "--alpha=.5", "--risk", "1e-2"}, 0.5, 0.01},
      {{"--risk=0.25", "--alpha", "5E-2", "-n", "9"}, 0.05, 0.25},
      {{"-n", "9", "--alpha", "0.001", "--risk", "0.0000001"}, 0.001, 1e-7},
  };
  for (const auto& c : good) {
    p = parse(c.args);
    // The messages use the fourth word to name a row, so a row added here needs at least four.
    EXPECT_EQ(p.result, OPT_RUN) << c.args[3] << p.problem;
    EXPECT_TRUE(p.o.sequential);
    // Equality is exact, so 5E-2 and 0.05 must both read as the very double the compiler makes of
    // 0.05.
    EXPECT_EQ(p.o.alpha, c.alpha) << c.args[3];
    EXPECT_EQ(p.o.risk, c.risk) << c.args[3];
  }
  // Both limits are refused themselves: 0 and 1 for alpha, 0 and 0.5 for risk. In the row with
  // 25e-3 the alpha is a valid 0.025, so the risk of 2.5 is what fails.
  for (std::vector<const char*> bad :
       {std::vector<const char*>{"-n", "9", "--alpha", "0"},
        {"-n", "9", "--alpha", "1"},
        {"-n", "9", "--alpha", "-0.05"},
        {"-n", "9", "--alpha", "0,05"},
        {"-n", "9", "--alpha", "0.05x"},
        {"-n", "9", "--alpha", "e-2"},
        {"-n", "9", "--alpha", "5e"},
        {"-n", "9", "--alpha", "0.05", "--risk", "0.5"},
        {"-n", "9", "--alpha", "0.05", "--risk", "0"},
        {"-n", "9", "--alpha", "25e-3", "--risk", "2.5e+0"},
        {"-n", "9", "--risk", "0.01"},  // no --alpha
        {"--alpha", "0.05"}}) {         // no -n
    p = parse(bad);
    EXPECT_EQ(p.result, OPT_USAGE) << bad.back();
    EXPECT_FALSE(p.problem.empty()) << bad.back();
  }
}

TEST(OptionsTest, GroupsAndLongTables) {
  // --long takes its three columns after '=' or as the next word when it
  // holds two commas; any other next word is the command word or a file.
  const struct {
    std::vector<const char*> args;
    const char* groups;
    bool longtable;
    const char* names;
    const char* word;
  } cases[] = {
      {{"-n1", "--groups", "g.csv"}, "g.csv", false, nullptr, nullptr},
      {{"-n1", "--groups=g.csv", "--long"}, "g.csv", true, nullptr, nullptr},
      {{"-n1", "--long", "s,c,n"}, nullptr, true, "s,c,n", nullptr},
      {{"-n1", "--long=1,2,3"}, nullptr, true, "1,2,3", nullptr},
      {{"-n1", "--long", "Position"}, nullptr, true, nullptr, "Position"},
      {{"-n1", "--long", "a,b"}, nullptr, true, nullptr, "a,b"},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.args);
    ASSERT_EQ(p.result, OPT_RUN) << p.problem;
    // EXPECT_STREQ takes two null pointers as equal and a null as unlike any string, so an option
    // not given needs no branch of its own.
    EXPECT_STREQ(p.o.groups, c.groups);
    EXPECT_EQ(p.o.longtable, c.longtable);
    EXPECT_STREQ(p.o.longnames, c.names);
    EXPECT_STREQ(p.o.word, c.word);
  }
  // What follows '=' is taken as the column names whatever it holds, so --long=s,c is an error,
  // while a,b as the next word became the command word above. An empty value after --groups= and
  // no value at all have different messages.
  const struct {
    std::vector<const char*> args;
    const char* problem;
  } bad[] = {
      {{"--groups", "g.csv"}, "--groups needs -n"},
      {{"--long"}, "--long needs -n"},
      {{"-n1", "--groups="}, "--groups needs the name of the sample sheet"},
      {{"-n1", "--groups"}, "option '--groups' requires an argument"},
      {{"-n1", "--long=s,c"}, "--long=S,C,N names three columns"},
  };
  for (const auto& c : bad) {
    Parsed p = parse(c.args);
    EXPECT_EQ(p.result, OPT_USAGE);
    EXPECT_NE(p.problem.find(c.problem), std::string::npos) << p.problem;
  }
}

}  // namespace
