#include "input/datafile.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/errcodes.h"
#include "testutil.h"

namespace {

class DataFileTest : public ScriptedTest {
 protected:
  // Both readings of the given file text. Returns the first code that is
  // not 0 (or 0); the table read is in cells, the column sums in n.
  int16_t readboth(const std::string& text) {
    sp.files[kDataFileName] = text;
    return readall();
  }
  int16_t readall() {
    in = textin{};
    uint16_t got = 0;
    int16_t code = readfirst(&in, kDataFileName, &got);
    if (code != E_OK) return code;
    rows = got;
    cells.assign(2 * rows, 0.0);
    std::vector<double*> prow(rows ? rows : 1);
    for (long i = 0; i < rows; i++) prow[i] = &cells[2 * i];
    double n[2] = {0, 0};
    code = readsecond(&in, got, prow.data(), n);
    n0 = n[0];
    n1 = n[1];
    return code;
  }
  textin in{};
  long rows = -1;
  std::vector<double> cells;
  double n0 = 0, n1 = 0;
};

TEST_F(DataFileTest, ReadsRowsAndColumnSums) {
  EXPECT_EQ(readboth("1 2\n0 5\n7 0\n4 +1\n"), E_OK);
  EXPECT_EQ(rows, 4);
  EXPECT_EQ(cells, (std::vector<double>{1, 2, 0, 5, 7, 0, 4, 1}));
  EXPECT_EQ(n0, 12);
  EXPECT_EQ(n1, 8);
  EXPECT_EQ(sp.openfiles, 0);  // closed after the second reading
}

TEST_F(DataFileTest, LineStructureCarriesNoMeaning) {
  EXPECT_EQ(readboth("1\n2 3\n4"), E_OK);
  EXPECT_EQ(cells, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(readboth("\t1\v2\f\n\n3    4\n\n"), E_OK);
  EXPECT_EQ(cells, (std::vector<double>{1, 2, 3, 4}));
}

// Line ends of every system: LF, CR LF, and CR alone, which must keep the
// numbers on its two sides apart (1 2 CR 3 4 is two rows, not 1 and 23).
TEST_F(DataFileTest, LineEndsOfEverySystemAndCtrlZ) {
  const std::vector<double> want = {1, 2, 3, 4, 5, 6};
  for (const char* text :
       {"1 2\n3 4\n5 6\n", "1 2\r\n3 4\r\n5 6\r\n", "1 2\r3 4\r5 6\r",
        "1 2\r\n3 4\r5 6\n", "1\r2\r\r3\n\r4 5\r\n\r\n6"}) {
    EXPECT_EQ(readboth(text), E_OK) << text;
    EXPECT_EQ(cells, want) << text;
  }
  // A CR at the end of one block of the file and its LF in the next.
  EXPECT_EQ(readboth(std::string(4094, ' ') + "1\r\n2\n"), E_OK);
  EXPECT_EQ(cells, (std::vector<double>{1, 2}));
  EXPECT_EQ(readboth("1 2\r\n3 4\r\n\x1a"
                     "abc 5"),
            E_OK);
  EXPECT_EQ(cells, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(readboth("1 2\x1a 3"), E_OK);  // the 3 is never seen
  EXPECT_EQ(rows, 1);
}

// The first reading counts "%i" integers (octal after a leading 0), the
// second reads "%lf" decimals: the quirks that follow are kept.
TEST_F(DataFileTest, LeadingZeroQuirks) {
  EXPECT_EQ(readboth("010 2\n"), E_OK);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(cells, (std::vector<double>{10, 2}));
  EXPECT_EQ(readboth("08 09\n"), E_SHORT);  // counts 4, reads 2
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(cells[0], 8);
  EXPECT_EQ(cells[1], 9);
  EXPECT_EQ(readboth("08 09"), E_SHORT);  // no final line break either
  // The count sees one number more than the reading finds: the reading
  // stops rather than take a 0 nobody wrote.
  EXPECT_EQ(readboth("08\n"), E_SHORT);
  EXPECT_EQ(readboth("08 5 3\n"), E_SHORT);
  EXPECT_EQ(readboth("08 5 3"), E_SHORT);
}

struct CodeCase {
  const char* name;
  std::string text;
  int16_t code;
};

TEST_F(DataFileTest, FailureCodes) {
  const CodeCase cases[] = {
      {"odd count", "3 4 5\n", E_ODD},
      {"period", "1.5 2\n", E_BADCHAR},
      {"comma", "1,2\n", E_BADCHAR},
      {"letter", "12 7a\n", E_BADCHAR},
      {"letter in a trailing comment", "1 2\n3 4\nspectrum A\n", E_BADCHAR},
      {"letter before an odd count", "1 2 3 x", E_BADCHAR},
      {"semicolon", "1;2\n", E_BADCHAR},
      {"hash", "1 2\n# 3 4\n", E_BADCHAR},
      {"slash", "1/2 3\n", E_BADCHAR},
      {"lone sign", "1 2 - 3\n", E_BADCHAR},
      {"doubled sign", "1 --2\n", E_BADCHAR},
      {"sign at the end", "1 2+", E_BADCHAR},
      {"NUL byte", std::string("1 2\n\0 3 4\n", 10), E_BADCHAR},
      {"byte order mark",
       "\xEF\xBB\xBF"
       "1 2\n",
       E_BADCHAR},
      {"byte above 127", "1 2 \xE9\n", E_BADCHAR},
      {"all-zero row", "1 2\n0 0\n5 6\n", E_ZEROROW},
      {"signed zeros", "1 2\n+0 +0\n", E_ZEROROW},
      {"negative count", "-5 10\n6 1\n", E_BADCHAR},
      {"minus zero", "1 2\n-0 3\n", E_BADCHAR},
      {"minus after a number", "5-3 2\n", E_BADCHAR},
      {"NUL byte alone", std::string("\0", 1), E_BADCHAR},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(readboth(c.text), c.code) << c.name;
  }
}

TEST_F(DataFileTest, PlusSignsAreAllowed) {
  EXPECT_EQ(readboth("+4 +1\n2 3\n"), E_OK);
  EXPECT_EQ(cells, (std::vector<double>{4, 1, 2, 3}));
  EXPECT_EQ(readboth("5+3 2+1\n"), E_OK);  // a sign starts the next number
  EXPECT_EQ(cells, (std::vector<double>{5, 3, 2, 1}));
}

TEST_F(DataFileTest, MissingOrUnreadableFileIsNotFound) {
  sp.files.clear();
  EXPECT_EQ(readall(), E_NOFILE);
  EXPECT_EQ(in.fault, DF_OPEN);
  sp.files[kDataFileName] = "1 2\n";
  sp.unreadable.insert(kDataFileName);
  EXPECT_EQ(readall(), E_NOFILE);
  EXPECT_EQ(in.fault, DF_READ);
}

TEST_F(DataFileTest, EmptyFileHasNoRows) {
  EXPECT_EQ(readboth(""), E_OK);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(readboth(" \n\n\t"), E_OK);
  EXPECT_EQ(rows, 0);
}

// A file with no number in it: the classic code (0, no rows) stays, and
// the reading says why.
TEST_F(DataFileTest, NoNumbersIsToldApart) {
  const std::string texts[] = {"",
                               " \n\n\t",
                               "\r\r\r",
                               "\r\n\r\n",
                               "\x1a",
                               "\x1a"
                               "1 2\n",
                               "  \x1a 3 4"};
  for (const std::string& text : texts) {
    EXPECT_EQ(readboth(text), E_OK) << text;
    EXPECT_EQ(rows, 0) << text;
    EXPECT_EQ(in.fault, DF_NONUMBERS) << text;
  }
  EXPECT_EQ(readboth("0 1\n"), E_OK);
  EXPECT_EQ(in.fault, DF_NONE);
  EXPECT_EQ(readboth("x"), E_BADCHAR);  // a wrong character is still that
  EXPECT_EQ(in.fault, DF_NONE);
}

// The system's failures keep their reason, and a read error is told from
// a missing file and from a short one, in either reading and on standard
// input.
TEST_F(DataFileTest, ReadAndOpenErrorsKeepTheirReason) {
  std::string table = "1 2\n3 4\n5 6\n";
  sp.files[kDataFileName] = table;
  sp.openfaults[kDataFileName] = "Too many open files";
  EXPECT_EQ(readall(), E_NOFILE);
  EXPECT_EQ(in.fault, DF_OPEN);
  EXPECT_EQ(sp.filereason(), "Too many open files");
  sp.openfaults.clear();

  struct {
    size_t at;
    int reading;
    int16_t code;
  } cases[] = {
      {0, 0, E_NOFILE},  // at once: the character check
      {5, 0, E_NOFILE},  // within it
      {3, 1, E_NOFILE},  // in the count, after the first rewind
      {5, 2, E_SHORT},   // in the second reading: the classic code 10
      {0, 2, E_SHORT},
  };
  for (const auto& c : cases) {
    sp.reason.clear();
    sp.readfaults[kDataFileName] = {c.at, "Input/output error", c.reading};
    EXPECT_EQ(readall(), c.code) << c.at << " " << c.reading;
    EXPECT_EQ(in.fault, DF_READ) << c.at << " " << c.reading;
    EXPECT_EQ(sp.filereason(), "Input/output error");
  }
  sp.readfaults.clear();
  EXPECT_EQ(readall(), E_OK);  // the same file, read through
  EXPECT_EQ(in.fault, DF_NONE);

  // A short file is still that, not a read error.
  sp.files[kDataFileName] = "08 09\n";
  EXPECT_EQ(readall(), E_SHORT);
  EXPECT_EQ(in.fault, DF_NONE);

  // Standard input.
  sp.stdindata = table;
  sp.readfaults["-"] = {4, "Is a directory", 0};
  in = textin{};
  uint16_t got = 0;
  EXPECT_EQ(readfirst(&in, "-", &got), E_NOFILE);
  EXPECT_EQ(in.fault, DF_READ);
  EXPECT_EQ(sp.filereason(), "Is a directory");
}

TEST_F(DataFileTest, LongNumbersReadWithoutOverflow) {
  EXPECT_EQ(readboth("12345678901234567890 98765432109876543210\n"), E_OK);
  EXPECT_EQ(cells[0], 12345678901234567890.0);
  EXPECT_EQ(cells[1], 98765432109876543210.0);
  EXPECT_EQ(readboth("00000000000000000000000000000000000007 1\n"), E_OK);
  EXPECT_EQ(cells[0], 7);
  EXPECT_EQ(readboth(std::string(500, '9') + " 1\n"), E_OK);
  EXPECT_EQ(cells[0], HUGE_VAL);
}

// More rows than the storage can index end before any storage exists.
TEST_F(DataFileTest, TooManyRows) {
  std::string rowsok;
  for (long i = 0; i < kMaxRows; i++) rowsok += "1 1\n";
  EXPECT_EQ(readboth(rowsok), E_OK);
  EXPECT_EQ(rows, kMaxRows);
  EXPECT_EQ(readboth(rowsok + "1 1\n"), E_TOOMANY);
  std::string many;
  for (long i = 0; i < 70000; i++) many += "1 2\n";
  EXPECT_EQ(readboth(many), E_TOOMANY);
}

}  // namespace
