// The labelled table reader and the classic data file's recognition: a table
// of layouts with the table each must give, a table of bad files with the
// message and place each must give, the classic file's warnings, and random
// bytes that must give a table or an error, never a crash.
#include "input/labelled.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/errcodes.h"
#include "input/classicshape.h"
#include "input/datafile.h"
#include "testutil.h"

namespace {

using strings = std::vector<std::string>;

// One input of parselabelled() and the table it must give. bytes and columns go in (columns is the
// text of --columns, or nullptr for no choice); the rest is compared by expecttable(). counts runs
// row by row, with one number for each of spectra, and lines holds the file line of each kept
// label, counted from 1.
struct goodcase {
  const char* name;
  std::string bytes;
  const char* columns;
  strings labels;
  std::vector<long> lines;
  strings spectra;
  std::vector<int64_t> counts;
  strings leftout;
  bool header, labelcolumn;
};

// Checks the table against what it must be; the totals are worked out
// from the expected counts.
void expecttable(const goodcase& g, const labelled& t) {
  // The case's name goes into the message of any failure below, as the checks are shared by the
  // whole table of cases.
  SCOPED_TRACE(g.name);
  EXPECT_EQ(t.labels, g.labels);
  EXPECT_EQ(t.lines, g.lines);
  EXPECT_EQ(t.spectra, g.spectra);
  EXPECT_EQ(t.counts, g.counts);
  EXPECT_EQ(t.leftout, g.leftout);
  EXPECT_EQ(t.header, g.header);
  EXPECT_EQ(t.labelcolumn, g.labelcolumn);
  int32_t cols = static_cast<int32_t>(g.spectra.size());
  EXPECT_EQ(t.cols, cols);
  EXPECT_EQ(t.rows, static_cast<int32_t>(g.labels.size()));
  std::vector<int64_t> total(cols, 0);
  // counts is stored row by row, so k % cols is the column. For {3, 1, 0, 4, 1, 2, 5, 2} in two
  // columns the totals are 3+0+1+5 = 9 and 1+4+2+2 = 9.
  for (size_t k = 0; k < g.counts.size(); k++) total[k % cols] += g.counts[k];
  EXPECT_EQ(t.coltotal, total);
}

// The 96 trinucleotide contexts in the usual order, with made-up counts:
// (7i mod 13, 5i mod 11) is 0 in both columns only for i = 0.
goodcase signaturematrix(const char* columns, bool swap) {
  // Starts with the header line alone; the loops add the lines to bytes and, in step, what the
  // reader must make of them. swap stands for a choice of "S2,S1": the file stays the same, and
  // only the expected names and counts change places.
  goodcase g{"signature matrix",
             "MutationType\tS1\tS2\n",
             columns,
             {},
             {},
             {},
             {},
             {},
             true,
             true};
  const char* subs[] = {"C>A", "C>G", "C>T", "T>A", "T>C", "T>G"};
  const char* bases = "ACGT";
  int i = 0;
  for (const char* s : subs) {
    for (int a = 0; a < 4; a++) {
      // i is stepped here but not reset, so it numbers the contexts from 0 to 95 across all three
      // loops.
      for (int b = 0; b < 4; b++, i++) {
        std::string label = std::string(1, bases[a]) + "[" + s + "]" + bases[b];
        // i = 13 gives 0 and 10, and i = 11 gives 12 and 0: one zero does not leave a category
        // out.
        int64_t x = 7 * i % 13, y = 5 * i % 11;
        g.bytes +=
            label + "\t" + std::to_string(x) + "\t" + std::to_string(y) + "\n";
        // The line is already in bytes, so the reader sees it and must report its label as left
        // out.
        if (x == 0 && y == 0) {
          g.leftout.push_back(label);
          continue;
        }
        g.labels.push_back(label);
        g.lines.push_back(i + 2);
        g.counts.push_back(swap ? y : x);
        g.counts.push_back(swap ? x : y);
      }
    }
  }
  g.spectra = swap ? strings{"S2", "S1"} : strings{"S1", "S2"};
  return g;
}

// Built anew at each call, and used twice: the layouts test reads the cases as they stand, and the
// random test changes bytes in them. A case added here is therefore also tried in damaged forms.
std::vector<goodcase> goodcases() {
  return {
      {"CSV with a byte order mark, quotes and CR LF",
       "\xEF\xBB\xBFmutation,\"dose 0\",\"dose, 1\"\r\n"
       "\"A101T\",3,1\r\n"
       "\"codon \"\"248\"\"\",0,4\r\n"
       "\"T,C\", 1 ,\"2\"\r\n"
       "G12D,5,2\r\n",
       nullptr,
       {"A101T", "codon \"248\"", "T,C", "G12D"},
       {2, 3, 4, 5},
       {"dose 0", "dose, 1"},
       {3, 1, 0, 4, 1, 2, 5, 2},
       {},
       true,
       true},
      {"TSV with a header naming every column",
       "label\ta\tb\ncodon 248\t1\t2\n\"x\ty\"\t3\t4\n",
       nullptr,
       {"codon 248", "x\ty"},
       {2, 3},
       {"a", "b"},
       {1, 2, 3, 4},
       {},
       true,
       true},
      {"TSV by R's write.table: no name above the labels",
       "\"dose0\"\t\"dose1\"\n\"1\"\t3\t1\n\"2\"\t2\t5\n",
       nullptr,
       {"1", "2"},
       {2, 3},
       {"dose0", "dose1"},
       {3, 1, 2, 5},
       {},
       true,
       true},
      {"R's write.table as it stands: blanks, quotes, no name above labels",
       "\"dose0\" \"dose1\"\n\"codon 248\" 3 1\n\"A101T\" 0 2\n",
       nullptr,
       {"codon 248", "A101T"},
       {2, 3},
       {"dose0", "dose1"},
       {3, 1, 0, 2},
       {},
       true,
       true},
      {"CSV by R's write.csv: an empty name above the labels",
       "\"\",\"a\",\"b\"\n\"1\",3,1\n\"2\",2,5\n",
       nullptr,
       {"1", "2"},
       {2, 3},
       {"a", "b"},
       {3, 1, 2, 5},
       {},
       true,
       true},
      {"semicolons, a decimal comma in a name",
       "Gene;Dose 1,5 Gy;Dose 3 Gy\nlacZ;4;0\nrpoB;0;6\n# note\nkatG;1;1\n",
       nullptr,
       {"lacZ", "rpoB", "katG"},
       {2, 3, 5},
       {"Dose 1,5 Gy", "Dose 3 Gy"},
       {4, 0, 0, 6, 1, 1},
       {},
       true,
       true},
      {"runs of blanks and tabs",
       "  pos   a  b\n  A101T  3   1\n\n B7 \t 2 4   \n\"codon 9\" 1 1\n",
       nullptr,
       {"A101T", "B7", "codon 9"},
       {2, 4, 5},
       {"a", "b"},
       {3, 1, 2, 4, 1, 1},
       {},
       true,
       true},
      {"CR line ends",
       "l,a,b\rx,1,2\r\ry,3,4\r",
       nullptr,
       {"x", "y"},
       {2, 4},
       {"a", "b"},
       {1, 2, 3, 4},
       {},
       true,
       true},
      signaturematrix(nullptr, false),
      signaturematrix("S2,S1", true),
      {"numbered columns past a position column",
       "175 3 1\n245 2 4\n248 0 7\n",
       "2,3",
       {"1", "2", "3"},
       {1, 2, 3},
       {"column 2", "column 3"},
       {3, 1, 2, 4, 0, 7},
       {},
       false,
       false},
      {"three spectra, one category left out",
       "strain,d0,d1,d2\nA,12,10,9\nB,3,5,4\nC,0,0,0\nD,7,1,2\n",
       nullptr,
       {"A", "B", "D"},
       {2, 3, 5},
       {"d0", "d1", "d2"},
       {12, 10, 9, 3, 5, 4, 7, 1, 2},
       {"C"},
       true,
       true},
      {"no header and no label column",
       "12 10 9\n3 5 4\n",
       nullptr,
       {"1", "2"},
       {1, 2},
       {"column 1", "column 2", "column 3"},
       {12, 10, 9, 3, 5, 4},
       {},
       false,
       false},
      {"labels without a header",
       "A101T,3,1\nG12D,0,2\n",
       nullptr,
       {"A101T", "G12D"},
       {1, 2},
       {"column 2", "column 3"},
       {3, 1, 0, 2},
       {},
       false,
       true},
      {"comments and empty spreadsheet rows",
       "# made by hand\n#x,y\nlabel,a,b\n  # indented\nx,1,2\n,,\n ; "
       ";\ny,3,4\n",
       nullptr,
       {"x", "y"},
       {5, 8},
       {"a", "b"},
       {1, 2, 3, 4},
       {},
       true,
       true},
      {"columns by name and number; others hold anything",
       "label,notes,a,b\nx,12.5,1,2\ny,NA,3,4\nz,,0,0\n",
       "4, a",
       {"x", "y"},
       {2, 3},
       {"b", "a"},
       {2, 1, 4, 3},
       {"z"},
       true,
       true},
      {"a header name that is a number is matched before a column number",
       "l,3,2,x\nx,1,5,0\ny,2,6,0\n",
       "2,3",
       {"x", "y"},
       {2, 3},
       {"2", "3"},
       {5, 1, 6, 2},
       {},
       true,
       true},
      {"a first line of whole counts is not a header",
       "l,3,2\nx,1,5\n",
       nullptr,
       {"l", "x"},
       {1, 2},
       {"column 2", "column 3"},
       {3, 2, 1, 5},
       {},
       false,
       true},
      {"the largest count; leading zeros are decimal",
       "l,a,b\nx,2147483647,010\ny,0,08\n",
       nullptr,
       {"x", "y"},
       {2, 3},
       {"a", "b"},
       {2147483647, 10, 0, 8},
       {},
       true,
       true},
      {"labels kept as bytes",
       "l,a,b\n\x1B[2J,1,1\nz\xC3\xA9,2,2\n",
       nullptr,
       {"\x1B[2J", "z\xC3\xA9"},
       {2, 3},
       {"a", "b"},
       {1, 1, 2, 2},
       {},
       true,
       true},
  };
}

TEST(Labelled, LayoutsGiveTheirTables) {
  for (const goodcase& g : goodcases()) {
    // A fresh table and error for each case, so nothing carries over from the one before.
    labelled t;
    status err;
    bool ok = parselabelled(g.bytes, g.columns, &t, &err);
    // On failure the reader's own message and place are printed, which tells more than a bare
    // false.
    EXPECT_TRUE(ok) << g.name << ": " << err.message << " at " << err.line
                    << ":" << err.column;
    // A refused file has no table to compare, and comparing it would only bury the first failure
    // under others.
    if (ok) expecttable(g, t);
  }
}

// An input that must be refused, with the error it must give. line and column count from 1, and 0
// means that the fault has no such place: a line with too few fields has no column, and a file
// without a table has neither. status is 65 for a fault of the file and 64 for a --columns that
// does not fit it.
struct badcase {
  std::string bytes;
  const char* columns;
  int status;
  const char* message;
  long line, column;
};

TEST(Labelled, BadFilesNameTheFaultAndItsPlace) {
  // Column 1 holds the labels and columns 2 ("a") and 3 ("b") the counts; the cases that use it
  // differ only in what --columns asks for.
  const char* threecols = "l,a,b\nx,1,2\ny,3,4\n";
  const std::vector<badcase> cases = {
      {"label,a,b\nx,1,2\ny,12.5,3\n", nullptr, 65,
       "\"12.5\" is not a whole number of mutants: counts of mutants are "
       "needed, not proportions or percentages",
       3, 2},
      {"label,a,b\nx,1,2\ny,3,12.5%\n", nullptr, 65,
       "\"12.5%\" is not a whole number of mutants: counts of mutants are "
       "needed, not proportions or percentages",
       3, 3},
      {"l,a,b\nx,1,NA\ny,1,1\n", nullptr, 65,
       "\"NA\" is not a whole number of mutants", 2, 3},
      {"l\ta\tb\nx\t1e3\t1\ny\t1\t1\n", nullptr, 65,
       "\"1e3\" is not a whole number of mutants", 2, 2},
      {"l,a,b\nx,+3,1\ny,1,1\n", nullptr, 65,
       "\"+3\" is not a whole number of mutants", 2, 2},
      {"l,a,b\nx,1,-3\ny,1,1\n", nullptr, 65,
       "\"-3\" is not a whole number of mutants", 2, 3},
      {"l,a,b\nx,\"1,234\",1\ny,1,1\n", nullptr, 65,
       "\"1,234\" is not a whole number of mutants", 2, 2},
      {"l;a;b\nx;1 234;1\ny;1;1\n", nullptr, 65,
       "\"1 234\" is not a whole number of mutants", 2, 2},
      {"l,a,b\nx,12.0,1\ny,1,1\n", nullptr, 65,
       "\"12.0\" is not a whole number of mutants: counts of mutants are "
       "needed, not proportions or percentages",
       2, 2},
      {"l,a,b\nx,,2\ny,1,1\n", nullptr, 65,
       "an empty field is not a whole number of mutants", 2, 2},
      {"x,,3\ny,1,1\n", nullptr, 65,  // an empty field makes no header
       "an empty field is not a whole number of mutants", 1, 2},
      {"1,2,3\n,4,5\n", nullptr, 65,  // nor a label column
       "an empty field is not a whole number of mutants", 2, 1},
      {"l,a,b\nx,1,2\ny,1,\" \"\n", nullptr, 65,
       "\" \" is not a whole number of mutants", 3, 3},
      {"l,a,b\nx,2147483648,1\ny,1,1\n", nullptr, 65,
       "\"2147483648\" is more mutants than a count may hold (2147483647)", 2,
       2},
      {"l,a,b\nx,1,2000000000\ny,1,147483647\nz,1,1\n", nullptr, 65,
       "the mutants of column 3 (\"b\") pass 2147483647 here", 4, 3},
      {"1 2000000000 1\n2 147483648 1\n", "2,3", 65,
       "the mutants of column 2 pass 2147483647 here", 2, 2},
      {"l,a,b\nx,1,2\ny,1\n", nullptr, 65,
       "the line holds 2 fields, where line 2 holds 3", 3, 0},
      {"x 1 2\ny 3\nz 4 5\n", nullptr, 65,
       "the line holds 2 fields, where line 1 holds 3", 2, 0},
      {"l,a,b\nx,1,2,\ny,1,1\n", nullptr, 65,
       "the line holds 3 fields, where line 2 holds 4", 3, 0},
      {"l,a,b,c,d\nx,1,2\ny,1,1\n", nullptr, 65,
       "the header holds 5 fields, where line 2 below it holds 3", 1, 0},
      {"l,a,b\nx,1,2\ny,1,1\n\"x\",3,3\n", nullptr, 65,
       "the label \"x\" is on line 2 and on line 4", 4, 1},
      {"l,a,b\nx,1,2\n,3,4\n", nullptr, 65, "a category with no label", 3, 1},
      {"l,a,b\nx,1,0\ny,2,0\n", nullptr, 65,
       "column 3 (\"b\") holds no mutants", 0, 3},
      {"5 0 1\n6 0 2\n", "2,3", 65, "column 2 holds no mutants", 0, 2},
      {"l,a,b\nx,1,2\ny,0,0\n", nullptr, 65,
       "only 1 category holds mutants (1 left out with none): two or more "
       "are compared",
       0, 0},
      {"l,a,b\nx,0,0\n", nullptr, 65,
       "no category holds mutants (1 left out with none): two or more are "
       "compared",
       0, 0},
      {"l,a,b\r\n", nullptr, 65, "the file holds a header and no categories", 0,
       0},
      {"", nullptr, 65, "the file holds no table", 0, 0},
      // NUL bytes, which the program refuses before the reader, are bytes
      // like others to it: a field (here a label below a header one name
      // short), not an end.
      {std::string("1 2\n\0\0\0 3 4\n", 12), nullptr, 65,
       "only 1 category holds mutants: two or more are compared", 0, 0},
      {"\xEF\xBB\xBF# only a comment\n\n,,\n", nullptr, 65,
       "the file holds no table", 0, 0},
      {"l,a\nx,1\ny,2\n", nullptr, 65,
       "the table holds one column of counts: two spectra or more are "
       "compared",
       0, 0},
      {"l,a,b\n\"x,1,2\ny,1,1\n", nullptr, 65,
       "a quoted field does not end on its line", 2, 1},
      {"l,a,b\nx,1,\"2\"3\ny,1,1\n", nullptr, 65,
       "text after the closing quote of a field", 2, 3},
      {"l a b\n\"x\"y 1 2\nz 1 1\n", nullptr, 65,
       "text after the closing quote of a field", 2, 1},
      {std::string("\xFF\xFEl\0,\0a\0", 8), nullptr, 65,
       "the file is UTF-16 text: save it as UTF-8 or plain text", 1, 0},
      // --columns that do not fit the file: usage errors.
      {threecols, "a,c", 64, "--columns: no column named \"c\" in the header",
       0, 0},
      {threecols, "b,b", 64, "--columns: column 3 (\"b\") is chosen twice", 0,
       0},
      {threecols, "a,2", 64, "--columns: column 2 (\"a\") is chosen twice", 0,
       0},
      {threecols, "1,2", 64, "--columns: column 1 holds the labels, not counts",
       0, 0},
      {threecols, "2,4", 64, "--columns: no column 4 (the lines hold 3 fields)",
       0, 0},
      {threecols, "0,2", 64, "--columns: no column 0 (the lines hold 3 fields)",
       0, 0},
      {threecols, "a", 64, "--columns: name two columns of counts or more", 0,
       0},
      {threecols, "a,,b", 64, "--columns: an empty column name", 0, 0},
      {threecols, "", 64, "--columns: an empty column name", 0, 0},
      {"1 2 3\n4 5 6\n", "2,x", 64,
       "--columns: \"x\" is not a column number, and the file has no header to "
       "name columns",
       0, 0},
      {"l,a,a,b\nx,1,2,3\ny,1,1,1\n", "a,b", 64,
       "--columns: \"a\" names columns 2 and 3", 0, 0},
      // A count column is checked only when chosen.
      {"l,a,b,c\nx,1,2,3\ny,1,1,NA\n", "a,c", 65,
       "\"NA\" is not a whole number of mutants", 3, 4},
  };
  for (const badcase& b : cases) {
    SCOPED_TRACE(b.message);
    labelled t;
    // A value no case could leave behind by chance: the check for 0 below then shows that a
    // refusal clears the table it was given.
    t.rows = 99;
    status err;
    EXPECT_FALSE(parselabelled(b.bytes, b.columns, &t, &err));
    EXPECT_EQ(err.code, b.status);
    EXPECT_EQ(err.message, b.message);
    EXPECT_EQ(err.line, b.line);
    EXPECT_EQ(err.column, b.column);
    EXPECT_EQ(t.rows, 0);  // nothing half read is left
  }
}

TEST(Labelled, PrintableKeepsMessagesOnOneLine) {
  // Each pair is a raw text and its printable form. Well-formed UTF-8 stays as it is; control
  // characters and broken sequences become \x and two hex digits a byte. A backslash is doubled,
  // so that a real one cannot be taken for the start of an escape. Long text is cut: 70 letters
  // give 60 and three dots.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"A[C>A]A", "A[C>A]A"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\xA7\xAC",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\xA7\xAC"},
      {"a\x1B[2Jb", "a\\x1B[2Jb"},
      {std::string("n\0\n\r\x7F", 5), "n\\x00\\x0A\\x0D\\x7F"},
      {"\xC2\x9B"
       "31m",
       "\\xC2\\x9B31m"},                    // C1 control (CSI)
      {"\xFF\xC3", "\\xFF\\xC3"},           // not UTF-8, cut sequence
      {"\xC0\xAF", "\\xC0\\xAF"},           // overlong
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},  // surrogate
      {"back\\slash", "back\\\\slash"},
      {std::string(70, 'x'), std::string(60, 'x') + "..."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(printable(c.first), c.second) << c.second;
}

// The tests of this fixture set up files, standard input and failures in sp, so no real file is
// needed.
class ReadBytes : public ScriptedTest {};

TEST_F(ReadBytes, FilesStandardInputAndTheirFailures) {
  std::string bytes;
  status err;
  // The length is given because the text holds a NUL byte, at which the plain constructor would
  // stop: six bytes up to the line end, the NUL and the x make 8. readbytes() must pass the NUL
  // on.
  sp.files["t.csv"] = std::string("l,a,b\n\0x", 8);
  EXPECT_TRUE(readbytes("t.csv", &bytes, &err));
  EXPECT_EQ(bytes, std::string("l,a,b\n\0x", 8));
  // What was opened must be closed again; the same check follows the large read and the failed
  // read below.
  EXPECT_EQ(sp.openfiles, 0);

  std::string big(200000, '7');  // more than one read
  // The name "-" selects standard input instead of a file of that name.
  sp.stdindata = big;
  EXPECT_TRUE(readbytes("-", &bytes, &err));
  EXPECT_EQ(bytes, big);
  EXPECT_EQ(sp.openfiles, 0);

  // "none.csv" was never put in sp.files, so the opening itself fails, and the system's reason
  // must appear in brackets.
  sp.reason = "No such file or directory";
  EXPECT_FALSE(readbytes("none.csv", &bytes, &err));
  EXPECT_EQ(err.code, kStatusCannotRead);
  EXPECT_EQ(err.message, "cannot be opened (No such file or directory)");

  sp.files["dir"] = "";
  // This one is there and opens, but cannot be read: the message must say "read" and not "opened",
  // and the file must be closed even on this path.
  sp.unreadable.insert("dir");
  sp.reason = "Is a directory";
  EXPECT_FALSE(readbytes("dir", &bytes, &err));
  EXPECT_EQ(err.code, kStatusCannotRead);
  EXPECT_EQ(err.message, "cannot be read (Is a directory)");
  EXPECT_EQ(sp.openfiles, 0);

  sp.stdinbroken = true;
  // Without a reason the message ends early, with no empty brackets.
  sp.reason = "";
  EXPECT_FALSE(readbytes("-", &bytes, &err));
  EXPECT_EQ(err.message, "cannot be opened");
}

TEST(ClassicShape, RecognisesTheClassicFile) {
  // Besides digits and white space only a plus is classic, and only with a digit right after it:
  // "5+3 2" passes, while "1 ++2" and a plus before a line end, Ctrl-Z or the end of the bytes do
  // not. An empty file passes, because no character in it is wrong. A byte order mark or a NUL
  // makes a file not classic.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"1 2\n3 4\n", true},
      {"", true},
      {" \t\r\n", true},
      {"+1 +2\n", true},
      {"1\v2\f3 4\r\n", true},
      {"5+3 2\n", true},
      {"1 2\n3 4\x1A"
       "abc,;\"",
       true},  // nothing after Ctrl-Z is looked at
      {"1 2 +", false},
      {"1 ++2", false},
      {"1 +\n2", false},
      {"1 2\n3 4+\x1A"
       "5",
       false},
      {"1,2\n", false},
      {"1;2\n", false},
      {"1.5 2\n", false},
      {"-1 2\n", false},
      {"#1 2\n", false},
      {"\"1\" 2\n", false},
      {"\xEF\xBB\xBF"
       "1 2\n",
       false},
      {std::string("1 2\0", 4), false},
      {"a 1 2\n", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isclassic(c.first), c.second)
        << "\"" << printable(c.first) << "\"";
}

// isclassic() says what the classic reader's first reading says: a file it
// calls classic never fails there for its characters, and every other does.
class ClassicMirror : public ScriptedTest {};

TEST_F(ClassicMirror, AgreesWithTheClassicReaderOnRandomBytes) {
  // The order matters: the first 19 characters, up to \r, are the digits, pluses, blanks and line
  // ends that the loop below draws from most of the time. A character added before that point
  // moves the boundary, and the 19 must follow it.
  const char alphabet[] = "0123456789+++   \t\n\r\v\f\x1A,.-a#;\"\x80";
  // The fixed seed gives the same 4000 files on every run, so a failure can be repeated.
  std::mt19937 gen(20240522);
  for (int n = 0; n < 4000; n++) {
    std::string bytes;
    int len = static_cast<int>(gen() % 12);
    for (int k = 0; k < len; k++) {
      // Mostly classic characters, so both answers come up.
      unsigned r = gen() % 100;
      // 95 is 5 times 19, so r % 19 gives each of the first 19 characters an equal share.
      bytes.push_back(r < 95 ? alphabet[r % 19] : alphabet[19 + r % 11]);
    }
    sp.files[kDataFileName] = bytes;
    // Cleared at the start, so that in.f is null unless readfirst() opened the file; the test
    // below relies on it.
    textin in{};
    uint16_t rows = 0;
    int16_t code = readfirst(&in, kDataFileName, &rows);
    // readfirst() may come back with the file still open, and the loop would otherwise leave one
    // open per round.
    if (in.f != nullptr) sp.fileclose(in.f);
    // Only E_BADCHAR speaks against the file. Random bytes often fail for other reasons, and any
    // other code must still go with a true from isclassic().
    EXPECT_EQ(isclassic(bytes), code != E_BADCHAR)
        << "\"" << printable(bytes) << "\"";
  }
}

TEST(ClassicShape, WarnsWhenLinesDoNotHoldOnePairEach) {
  // The tail shared by the warnings; the cases put the part that differs in front of it.
  const std::string out =
      ": read as pairs in order (with --columns the file is read as a "
      "labelled table, one category a line)";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1 2\n3 4\n", ""},
      {"1 2\n\n  \n3 4", ""},
      {"010 2\n+3 4\r\n", ""},
      {"", ""},
      {"175 3 1\n245 2 4\n", "every line holds 3 numbers" + out},
      {"12 10 9\r\n3 5 4\r\n", "every line holds 3 numbers" + out},
      {"1\n2\n3\n4\n", "every line holds 1 number" + out},
      {"1 2 3 4\n", "every line holds 4 numbers" + out},
      {"1 2\n\n3 4 5 6\n7 8\n",
       "lines hold different counts of numbers (line 1 holds 2, line 3 holds "
       "4)" +
           out},
      {"1 2\r3 4 5\r6\r",
       "lines hold different counts of numbers (line 1 holds 2, line 2 holds "
       "3)" +
           out},
      {"\n1 2 3\n4 5\n",
       "lines hold different counts of numbers (line 2 holds 3, line 3 holds "
       "2)" +
           out},
      {"1 2\n3 4\x1A"
       "5 6 7\n",
       ""},                        // the data end at Ctrl-Z
      {"label,a,b\n1,2,3\n", ""},  // not a classic file
  };
  for (const auto& c : cases)
    EXPECT_EQ(classicwarning(c.first), c.second)
        << "\"" << printable(c.first) << "\"";
}

// Whatever the bytes, the reader gives a whole table or an error that says
// what is wrong, with a place inside the file when the fault is on a line.
void checkanyresult(const std::string& bytes, const char* columns) {
  // The ASSERT macros return from this function only. A caller in a loop must look at
  // HasFatalFailure() itself to stop at the first bad input.
  labelled t;
  status err;
  long nlines = 1;
  for (size_t i = 0; i < bytes.size(); i++) {
    // A CR before an LF is not counted, so that CR LF makes one line end. For "a\r\nb\r" nlines
    // goes from 1 to 2 at the LF and to 3 at the last CR; the empty line after the last end is
    // included, which makes this an upper bound.
    if (bytes[i] == '\n' ||
        (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
      nlines++;
  }
  if (parselabelled(bytes, columns, &t, &err)) {
    // The sizes are checked before the loop, since the loop indexes counts and lines by rows and
    // cols; a wrong size stops here instead of reading past the end.
    ASSERT_GE(t.rows, 2);
    ASSERT_GE(t.cols, 2);
    ASSERT_EQ(t.counts.size(), static_cast<size_t>(t.rows) * t.cols);
    ASSERT_EQ(t.labels.size(), static_cast<size_t>(t.rows));
    ASSERT_EQ(t.lines.size(), static_cast<size_t>(t.rows));
    ASSERT_EQ(t.spectra.size(), static_cast<size_t>(t.cols));
    std::vector<int64_t> total(t.cols, 0);
    for (int32_t i = 0; i < t.rows; i++) {
      int64_t row = 0;
      for (int32_t j = 0; j < t.cols; j++) {
        // Row i begins at i * cols; the cast does the product in size_t rather than in 32 bits.
        int64_t v = t.counts[static_cast<size_t>(i) * t.cols + j];
        ASSERT_GE(v, 0);
        row += v;
        total[j] += v;
      }
      // A category without mutants belongs in leftout and must not be among the rows.
      ASSERT_GT(row, 0);
      ASSERT_GE(t.lines[i], 1);
      ASSERT_LE(t.lines[i], nlines);
      if (i > 0) {
        // Strictly rising: the rows keep the file's order, and no two come from the same line.
        ASSERT_GT(t.lines[i], t.lines[i - 1]);
      }
    }
    // The totals are added up again from the counts, so an error in either one shows.
    ASSERT_EQ(t.coltotal, total);
    for (int64_t c : total) {
      ASSERT_GT(c, 0);
      // The limit holds for a whole column and not just for a single count.
      ASSERT_LE(c, 2147483647);
    }
  } else {
    // 65 is a fault in the file and 64 one in --columns; random input must lead to no other code.
    ASSERT_TRUE(err.code == 64 || err.code == 65) << err.code;
    ASSERT_FALSE(err.message.empty());
    // 0 is allowed here, as it means that the fault has no line; which faults may do so is settled
    // below.
    ASSERT_GE(err.line, 0);
    ASSERT_LE(err.line, nlines);
    ASSERT_GE(err.column, 0);
    // Faults of the whole table, or of the option, have no line.
    static const char* const placeless[] = {
        "--columns: ",
        "the file holds no table",
        "the file holds a header and no categories",
        "the table holds ",
        "only 1 category holds mutants",
        "no category holds mutants",
    };
    bool whole = false;
    // Only the beginning is compared, because several of these messages go on with figures or
    // names, such as "(1 left out with none)".
    for (const char* p : placeless)
      whole = whole || err.message.compare(0, std::strlen(p), p) == 0;
    // A column without mutants is a fault of no single line, so its column number alone is place
    // enough.
    bool column = err.message.find(" holds no mutants") != std::string::npos;
    if (!whole) {
      ASSERT_TRUE(err.line > 0 || (column && err.column > 0)) << err.message;
    }
  }
}

// Three kinds of input, from wild to nearly right: loose bytes, tables put together from likely
// fields, and the good layouts with a few bytes changed. checkanyresult() judges them all, and one
// generator with a fixed seed runs through the three, so a change in an earlier part also changes
// the input of the later ones.
TEST(Labelled, RandomBytesGiveATableOrAnErrorWithItsPlace) {
  const char alphabet[] = "0123456789,;\t \"\n\r#aNA.+-\xEF\xBB\xBF\x1A";
  // Less one for the terminating NUL, which is not meant to be drawn.
  const size_t size = sizeof alphabet - 1;
  const char* columnsets[] = {nullptr, "2,3", "a,b", "1,2,3"};
  std::mt19937 gen(7);
  for (int n = 0; n < 20000; n++) {
    std::string bytes;
    int len = static_cast<int>(gen() % 60);
    for (int k = 0; k < len; k++) {
      unsigned r = gen() % 100;
      // Digits most of the time, so that whole tables come up too.
      bytes.push_back(r < 50 ? static_cast<char>('0' + r % 10)
                             : alphabet[r % size]);
    }
    // n % 4 takes the choices in turn, so each of them gets 5000 of the 20000 inputs.
    checkanyresult(bytes, columnsets[n % 4]);
    // Stops at the first failure and prints the bytes that caused it, made printable because they
    // may hold control characters.
    if (HasFatalFailure()) {
      ADD_FAILURE() << "bytes \"" << printable(bytes) << "\"";
      return;
    }
  }
  // Random tables built of fields that come up in real files, so that
  // whole tables come up as well as every kind of fault.
  const char* fieldset[] = {"0",       "1",          "7",  "12", "x",
                            "A[C>A]A", "\"q,\"\"\"", "",   "NA", "2147483647",
                            " 3 ",     "\"4\"",      "1.5"};
  const char* seps[] = {",", "\t", ";", " ", "  "};
  const char* ends[] = {"\n", "\r\n", "\r"};
  int tables = 0, errors = 0;
  for (int n = 0; n < 20000; n++) {
    std::string bytes;
    const char* sep = seps[gen() % 5];
    // From no lines to five, and from two to four fields; tables with too few lines are wanted
    // too, as faults.
    int nrows = static_cast<int>(gen() % 6),
        nf = 2 + static_cast<int>(gen() % 3);
    for (int i = 0; i < nrows; i++) {
      // The fields follow on the same line, so the whole row becomes a comment, which the reader
      // must skip but count.
      if (gen() % 10 == 0) bytes += "# note";
      // About one row in eight is a field longer than the rest, to bring up the fault of uneven
      // lines.
      int fields = gen() % 8 == 0 ? nf + 1 : nf;
      for (int k = 0; k < fields; k++) {
        // About one separator in thirty is drawn afresh and may differ from the table's own.
        if (k > 0) bytes += gen() % 30 == 0 ? seps[gen() % 5] : sep;
        // Counts far more often than anything else past the first field.
        unsigned r = gen() % 100;
        // Past the first field, 85 in 100 are one of the four counts; otherwise the whole list is
        // open. Without this weight hardly any table would be free of faults.
        bytes += k > 0 && r < 85 ? fieldset[r % 4] : fieldset[r % 13];
      }
      bytes += ends[gen() % 3];
    }
    const char* cols = gen() % 4 == 0 ? "2,3" : nullptr;
    checkanyresult(bytes, cols);
    if (HasFatalFailure()) {
      ADD_FAILURE() << "bytes \"" << printable(bytes) << "\"";
      return;
    }
    // Read once more only to count the outcome, because checkanyresult() does not tell which way
    // it went.
    labelled t;
    status err;
    (parselabelled(bytes, cols, &t, &err) ? tables : errors)++;
  }
  // Both outcomes come up, so the checks above are made on both.
  EXPECT_GT(tables, 1000);
  EXPECT_GT(errors, 1000);

  // The layouts above with bytes changed at random.
  for (const goodcase& g : goodcases()) {
    // Up to three bytes are overwritten and none added or removed, so the text stays close to a
    // good table and reaches deeper into the reader than loose bytes do. The case keeps its own
    // choice of columns.
    for (int n = 0; n < 300; n++) {
      std::string bytes = g.bytes;
      // An empty text must not come to the loop's body, where the remainder by its size would be a
      // division by zero.
      for (int k = 0; k < 3 && !bytes.empty(); k++)
        bytes[gen() % bytes.size()] = alphabet[gen() % size];
      checkanyresult(bytes, g.columns);
      if (HasFatalFailure()) {
        ADD_FAILURE() << g.name << ": \"" << printable(bytes) << "\"";
        return;
      }
    }
  }
}

}  // namespace

namespace {

// What is no total: a spectrum equal to another, a last line that is the
// sum of too few lines above it, a total chosen by --columns.
TEST(Labelled, OnlyTotalsAreLeftOutAsTotals) {
  // Here rows and cols are what must remain, and warnings is how many notes the reader gives. With
  // three lines above it, z = 3,3 is left out, as 1+0+2 = 3 and 0+1+2 = 3; with only two lines
  // above it, z = 1,1 stays although it is their sum. A line named TOTAL goes even though 5,5 is
  // no sum of the others. Column t equals a + b, but being chosen it stays, without a warning.
  const struct {
    const char* name;
    const char* bytes;
    const char* columns;
    int32_t rows, cols;
    size_t warnings;
  } cases[] = {
      {"two equal spectra", "c,a,b\nx,1,1\ny,2,2\nz,3,3\nw,4,4\n", nullptr, 4,
       2, 0},
      {"a sum over two lines", "c,a,b\nx,1,0\ny,0,1\nz,1,1\n", nullptr, 3, 2,
       0},
      {"a sum over three lines", "c,a,b\nx,1,0\ny,0,1\nv,2,2\nz,3,3\n", nullptr,
       3, 2, 1},
      {"a sum column chosen", "c,a,b,t\nx,1,0,1\ny,0,1,1\nv,2,2,4\n", "a,t", 3,
       2, 0},
      {"a named total line without sums", "c,a,b\nx,1,0\nTOTAL,5,5\ny,2,2\n",
       nullptr, 2, 2, 1},
      {"a column of zeros is no total", "c,a,b,t\nx,1,0,0\ny,0,0,0\nv,2,0,0\n",
       "a,b,t", 3, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    labelled t;
    status err;
    bool ok = parselabelled(c.bytes, c.columns, &t, &err);
    // Three columns mark the one case that must be refused; a new case that should succeed with
    // three would be caught by this branch.
    if (c.cols == 3) {
      // Its spectra have no mutants: refused, but not as a total.
      EXPECT_FALSE(ok);
      // b and t are both empty, and the first of them is the one named.
      EXPECT_EQ(err.message, "column 3 (\"b\") holds no mutants");
      continue;
    }
    // Stops here on a refusal, since the table would then hold nothing to compare.
    ASSERT_TRUE(ok) << err.message;
    EXPECT_EQ(t.rows, c.rows);
    EXPECT_EQ(t.cols, c.cols);
    EXPECT_EQ(t.warnings.size(), c.warnings);
  }
}

// The place of a byte: its line and its field, for every separator.
TEST(Labelled, PlaceOfAByte) {
  const struct {
    std::string bytes;
    size_t at;
    long line, column;
  } cases[] = {
      {"a,b,c\nx,1,2\n", 10, 2, 3},
      {"a,\"b,c\",d\nx,1,2\n", 8, 1, 3},
      {"# note\na\tb\r\nx\t1\n", 15, 3, 2},
      {"  a  b\n x  yz\n", 12, 2, 2},
      {"  a  b\n x  yz\n", 8, 2, 1},
      {"a b\rc d\r", 4, 2, 1},
      {"a,b\nx,1,", 9, 2, 3},
  };
  for (const auto& c : cases) {
    long line, column;
    placeof(c.bytes, c.at, &line, &column);
    // The input is printed on a failure because these cases carry no name.
    EXPECT_EQ(line, c.line) << c.bytes;
    EXPECT_EQ(column, c.column) << c.bytes;
  }
}

}  // namespace
