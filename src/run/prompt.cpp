#include "run/prompt.h"

#include <string>

#include "core/errcodes.h"
#include "input/classicshape.h"
#include "input/datafile.h"
#include "platform/platform.h"
#include "run/count.h"
#include "run/options/options.h"
#include "run/phases.h"
#include "run/promptscreen.h"
#include "run/run.h"
#include "stats/montecarlo/mcparallel.h"

namespace {

void stars() {
  char line[63];
  for (int i = 0; i < 62; i++) line[i] = '*';
  line[62] = '\n';
  plat()->write(line, sizeof line);
}

// The prompt and the count typed at it. Text that is no whole number is
// asked for again; when nothing more can be typed the run cannot go on. A
// number past 65535 is kept modulo 65536, as the count always has been,
// and the screen says so before the run.
uint16_t askcount() {
  con_printf("\n\n\n");
  stars();
  con_printf("*  1700 iterations ARE RECOMMENDED for statistical accuracy. *");
  con_printf("\n");
  stars();
  con_printf(
      "However, you can perform less iterations, to have a quick look at the "
      "data.\n");
  con_printf("\n\nEnter number of iterations: ");
  std::string line;
  for (;;) {
    if (!plat()->readline(&line)) {
      con_printf("\nNo number of iterations was entered, exiting ....\n");
      endprocess(1);
    }
    uint16_t count;
    CountTyped typed;
    // A line longer than any count (cut by readline) is no whole number.
    CountResult got =
        line.size() > kMaxTypedLine
            ? COUNT_NOTINT
            : parsecount(line.data(), line.size(), &count, &typed);
    switch (got) {
      case COUNT_NUMBER:
        if (typed.over) {
          con_printf("%s is more than 65535: %u iterations will be run\n",
                     line.substr(typed.start, typed.end - typed.start).c_str(),
                     static_cast<unsigned>(count));
        }
        return count;
      case COUNT_BLANK:
        break;
      case COUNT_NOTINT:
        con_printf("The number of iterations must be a whole number.\n");
        con_printf("Enter number of iterations: ");
        break;
    }
  }
}

// A progress line every 25 passes, before the pass's table is drawn.
void onpass(void* ctx, uint32_t m) {
  Run* r = static_cast<Run*>(ctx);
  r->m = m;
  if (m % 25 == 0) {
    con_printf("Iterations remaining: %u\n",
               static_cast<unsigned>(r->NUMSIMS - m));
  }
}

}  // namespace

int16_t montab(int16_t nSpectraType, const runopts* opts) {
  runopts plain = defaultopts();
  const runopts* o = opts != nullptr ? opts : &plain;

  Run* r = freshrun(nSpectraType);
  int16_t code = readtable(r, o->file);
  if (code != E_OK) return code;
  // Lines that do not hold one pair each are still read as pairs, as the
  // format has it; the result screen says so.
  std::string shape = classicwarningof(o->file);
  size_t way = shape.find("(with --columns");
  if (way != std::string::npos)
    shape.replace(way, 15, "(with -n and --columns");

  seedrun(r, o);

  r->NUMSIMS = askcount();
  con_printf("\nReading %u rows of data.\n", static_cast<unsigned>(r->t.rows));

  code = observetable(r);
  if (code != E_OK) return code;

  // The iterations are timed by the monotonic clock: a change of the time
  // of day during the run does not show in its time.
  r->time1 = plat()->monoticks();
  con_printf("\n\nIterations remaining: %u\n",
             static_cast<unsigned>(r->NUMSIMS));
  // One worker unless -j asks for more: the same tables either way.
  code = mcparallel(&r->t, &r->x, &r->rc, r->NUMSIMS, o->jobs, onpass, r);
  if (code != E_OK) return code;
  r->time2 = plat()->monoticks();

  code = afterpasses(r, o);
  if (code != E_OK) return code;
  return report(r, o, shape);
}
