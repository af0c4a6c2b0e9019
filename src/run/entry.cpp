#include "run/entry.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/errcodes.h"
#include "core/errors.h"
#include "core/version.h"
#include "input/labelled.h"
#include "platform/platform.h"
#include "run/batch.h"
#include "run/compare/merge.h"
#include "run/options/options.h"
#include "run/output/json.h"
#include "run/prompt.h"

// The usage text of -h (run/options.h).
const char kUsage[] =
    "Usage: mcspectra [OPTION]... [Position | PositionAndType]\n"
    "  or:  mcspectra merge FILE...   (the shards of --compare --shard K/N)\n"
    "Tests whether mutational spectra differ: a Monte Carlo chi-square test\n"
    "on a table of counts, c5ne491g.d8t in the current folder (in batch\n"
    "mode also a labelled table: a CSV or TSV with labels, two or more\n"
    "spectra, any number of mutants).\n"
    "\n"
    "Without -n the program asks for the number of iterations and shows its\n"
    "result on the screen; with -n it runs without asking (batch mode).\n"
    "\n"
    "  -f, --file FILE        read the table from FILE instead (\"-\": "
    "standard\n"
    "                         input, with -n only)\n"
    "  -n, --iterations N     run N iterations without asking (0 to "
    "4294967295)\n"
    "  -s, --seed SEED        seed the random numbers with SEED (0 to "
    "942377567,\n"
    "                         each its own stream), not from the clock\n"
    "      --format FORMAT    text (the default), json, or tsv (the table of\n"
    "                         --categories, or the lines of --compare); all\n"
    "                         with -n only\n"
    "      --categories[=all] the figures of each category: residuals, exact\n"
    "                         tests, adjusted p values (text: the first 20)\n"
    "      --columns A,B[,C]  the spectra to compare, by header name or "
    "column\n"
    "                         number, in a labelled table (with -n only)\n"
    "      --groups SHEET     samples as the units: SHEET (CSV or TSV) names "
    "each\n"
    "                         sample's group (and stratum); the group test\n"
    "      --long[=S,C,N]     the table is long: a line a sample, category "
    "and\n"
    "                         count (or the columns S, C and N)\n"
    "      --model dm         with --groups: the Dirichlet-multinomial "
    "model's\n"
    "                         test, -n its bootstrap tables (default 999)\n"
    "      --report FILE.html write a report to look at: the spectra side by\n"
    "                         side, the null distribution, the categories\n"
    "      --compare HOW      many two-spectrum tests: pairs, rest (each\n"
    "                         against the others pooled), vs=NAME, or a FILE\n"
    "                         of lines a,b; BH and Holm over them, the cosine\n"
    "                         and the total-variation distance\n"
    "      --shard K/N        with --compare and -s: the K-th of N parts, for\n"
    "                         mcspectra merge\n"
    "      --effect-intervals with --compare: 95% intervals of the cosine and\n"
    "                         the distance\n"
    "      --statistic S      what orders the random tables (with -n): chisq\n"
    "                         (the default), g (the likelihood ratio) or\n"
    "                         cosine (the distance; of three or more spectra\n"
    "                         the mean over their pairs)\n"
    "      --exact            also the exact p value: every table counted, or\n"
    "                         certain bounds on it when they are too many\n"
    "      --exact-seconds S  the time the exact p value may take (default "
    "10);\n"
    "                         implies --exact\n"
    "      --alpha A          decide whether p <= A: draw tables until the\n"
    "                         decision is certain, -n the most (with -n)\n"
    "      --risk E           the chance of a wrong decision (default 1e-3)\n"
    "      --reference GENOME.fa  variant calls (-f VCF, BCF or MAF; several "
    "-f):\n"
    "                         the genome they were made on, with its .fai\n"
    "      --file-list LIST   more files of calls, their names one a line\n"
    "      --mutation-types T sbs96 (the default), sbs6, or position with\n"
    "      --region CHR:START-END  the categories built from the calls\n"
    "      --all-filters      keep calls of every FILTER (not PASS or . "
    "only)\n"
    "      --unique           count a sample's repeated call once\n"
    "      --write-table FILE.tsv  write the table built from the calls\n"
    "  -j, --jobs N           worker threads (batch mode: the processors it\n"
    "                         may use; the prompt: 1); the result is the same\n"
    "                         for every N\n"
    "  -h, --help             show this text and exit\n"
    "  -V, --version          show the version and exit\n"
    "\n"
    "The word Position or PositionAndType names what the categories are.\n"
    "Exit status: 0 success; 1 to 12 the code of a reported error; 64 a "
    "usage\n"
    "error; 65 a table or calls that cannot be read; 74 a write error; 1\n"
    "also when the program cannot go on. See man mcspectra.\n";

namespace {

bool sameword(const char* a, const char* b) {
  for (; *a && *b; a++, b++) {
    char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
    char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (ca != cb) return false;
  }
  return *a == *b;
}

// Batch mode's ending of a failure: one line on standard error naming the
// file, with the system's reason when the file could not be opened.
void classicfailure(const runopts& o, int16_t errorValue) {
  std::string why = errorValue == E_NOFILE ? plat()->filereason() : "";
  if (!why.empty()) why = " (" + why + ")";
  // A classic file of more mutants than its phases hold has a way out.
  if (errorValue == E_TOOMANY)
    why =
        " (a classic data file holds at most 1000 mutants: --columns 1,2 "
        "reads it as a labelled table, of any size)";
  err_printf("mcspectra: %s: %s%s\n", o.file, ptrError[errorValue],
             why.c_str());
  if (o.format == kFormatJson) {
    std::string m = ptrError[errorValue];
    if (errorValue == E_TOOMANY) m += why;
    jsonerror(errorValue, m.c_str(), o.file);
  }
}

// What a file of wrong characters is, when it is a table batch mode reads:
// the way to read it, on the line below the message; else empty.
std::string spreadsheethint(const char* file) {
  // Only a file that could be a spreadsheet is read for it: text (no NUL
  // byte) of at most kHintBytes, so that the message of a huge or binary
  // file still comes at once.
  constexpr size_t kHintBytes = size_t{16} << 20;
  pfile* f = plat()->fileopen(file);
  if (f == nullptr) return "";
  std::string bytes;
  std::vector<unsigned char> chunk(65536);
  bool text = true;
  for (;;) {
    long got =
        plat()->fileread(f, chunk.data(), static_cast<long>(chunk.size()));
    if (got <= 0) break;
    size_t n = static_cast<size_t>(got);
    if (std::memchr(chunk.data(), 0, n) != nullptr ||
        bytes.size() + n > kHintBytes) {
      text = false;
      break;
    }
    bytes.append(reinterpret_cast<const char*>(chunk.data()), n);
  }
  plat()->fileclose(f);
  status terr;
  labelled lt;
  if (!text || !parselabelled(bytes, nullptr, &lt, &terr)) return "";
  return " It reads as a spreadsheet's table (" + std::to_string(lt.rows) +
         " categories, " + std::to_string(lt.cols) +
         " spectra): spreadsheets are read\n with -n, as in: mcspectra -n "
         "10000 -f " +
         printable(file) + "\n";
}

// The prompt's ending: the alert, the message, and a key. A spreadsheet
// given where a classic data file belongs is told the way to read it.
void promptfailure(int16_t errorValue, const char* file) {
  alert();
  con_printf("\n\n %s\n", ptrError[errorValue]);
  if (errorValue == E_BADCHAR) con_printf("%s", spreadsheethint(file).c_str());
  plat()->discardtyped();
  con_printf("Hit any key to continue...");
  plat()->waitkey();
}

// A word after the options that names no spectra type is ignored; in
// batch mode a warning says so, since it may be a file name given without
// -f.
void unknownword(const runopts& o) {
  err_printf(
      "mcspectra: warning: '%s' is not a spectra type (Position or "
      "PositionAndType) and is ignored; the table is read from %s%s\n",
      o.word, o.file, o.fileset ? "" : " (name another file with -f)");
}

// A failure of batch mode's own, with its place in the file when it has
// one: "mcspectra: FILE:LINE:COLUMN: MESSAGE".
void placedfailure(const runopts& o, const status& f) {
  std::string place;
  if (f.line > 0) {
    place = ":" + std::to_string(f.line);
    if (f.column > 0) place += ":" + std::to_string(f.column);
  }
  const char* file = f.file != nullptr ? f.file : o.file;
  err_printf("mcspectra: %s%s: %s\n", file, place.c_str(), f.message.c_str());
  if (o.format == kFormatJson) {
    jsonerror(f.code, f.message.c_str(), file, f.line, f.column);
  }
}

// Whether --report names the table being compared, however spelt (a
// link to it, a hard link, another path): the page would take its place.
// Told before anything is read, as a usage error.
bool reportovertable(const runopts& o) {
  if (o.report == nullptr || std::strcmp(o.file, "-") == 0) return false;
  if (std::strcmp(o.report, o.file) != 0 &&
      !plat()->samefile(o.report, o.file)) {
    return false;
  }
  std::string problem = std::string(
                            "the report would replace the table "
                            "being compared (") +
                        o.file + "); name another file for the page";
  err_printf("mcspectra: %s: %s\n", o.report, problem.c_str());
  if (o.format == kFormatJson) jsonerror(64, problem.c_str(), o.report);
  return true;
}

// The run, with an allocation that fails anywhere below reported as the
// lack of memory it is.
int runorfail(int16_t type, const runopts& o, status* fail) {
  try {
    return o.batch ? batchrun(type, &o, fail) : montab(type, &o);
  } catch (const std::bad_alloc&) {
    *fail = status();
    return E_MEMORY;
  }
}

}  // namespace

int16_t spectratype(const char* word) {
  if (word == nullptr) return 0;
  if (sameword(word, "PositionAndType")) return 1;
  if (sameword(word, "Position")) return 2;
  return 0;
}

int mcspectra(int argc, const char* const* argv) {
  // The command word "merge" first: the shards of --compare put together.
  if (argc >= 2 && std::strcmp(argv[1], "merge") == 0)
    return mergemain(argc - 2, argv + 2);
  runopts o;
  std::string problem;
  switch (parseoptions(argc, argv, &o, &problem)) {
    case OPT_HELP:
      con_printf("%s", kUsage);
      return 0;
    case OPT_VERSION:
      con_printf("%s", kVersionLine);
      return 0;
    case OPT_USAGE:
      err_printf("mcspectra: %s; try 'mcspectra --help'\n", problem.c_str());
      if (jsonasked(argc, argv)) jsonerror(64, problem.c_str(), nullptr);
      return 64;
    case OPT_RUN:
      break;
  }
  // "merge" elsewhere than first is a misplaced command word, not a
  // spectra type.
  if (o.word != nullptr && std::strcmp(o.word, "merge") == 0) {
    problem =
        "merge is a command word of its own, first: mcspectra merge FILE...";
    err_printf("mcspectra: %s\n", problem.c_str());
    if (jsonasked(argc, argv)) jsonerror(64, problem.c_str(), nullptr);
    return 64;
  }
  if (reportovertable(o)) return 64;
  int16_t type = spectratype(o.word);
  if (o.batch && o.word != nullptr && type == 0) unknownword(o);
  // errorValue: what the run returns, 0 or the code of its failure (the
  // classic codes 1 to 12, or batch mode's own statuses with fail set),
  // which is also the exit status.
  status fail;
  int errorValue = runorfail(type, o, &fail);
  if (errorValue == E_OK) return 0;
  if (fail.failed()) {
    placedfailure(o, fail);
  } else if (o.batch) {
    classicfailure(o, static_cast<int16_t>(errorValue));
  } else {
    promptfailure(static_cast<int16_t>(errorValue), o.file);
  }
  return errorValue;
}
