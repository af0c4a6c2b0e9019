#include "run/promptscreen.h"

#include "core/ticks.h"
#include "platform/platform.h"
#include "run/output/result.h"
#include "run/output/textout.h"
#include "run/phases.h"
#include "run/run.h"
#include "run/storage.h"
#include "stats/tables/boyett.h"

namespace {
void rule(char c, int width) {
  char line[80];
  for (int i = 0; i < width; i++) line[i] = c;
  plat()->write(line, static_cast<size_t>(width));
}
}  // namespace

namespace {

// Everything the result screen shows before its key.
void showresult(const result& res, const std::string& shape) {
  textbanners(res.spectratype, true);

  // A file read otherwise than its lines suggest: said before the result
  // that may rest on it.
  if (!shape.empty()) {
    con_printf("\nNote: in the data file %s.\n", shape.c_str());
  }

  con_printf("\n");
  rule('*', 69);
  con_printf("\n");
  if (res.iterations == 0) {
    // No table was drawn, so there is no share of tables to show.
    con_printf(
        "The probability that the two spectra are the same is: "
        "not estimated, no iteration was run.\n");
  } else {
    con_printf("The probability that the two spectra are the same is: %f  \n",
               res.p);
  }
  rule('*', 69);
  con_printf("\n");

  textlimits(res);

  con_printf("\nA p value of <= 0.05 means that the spectra are different.\n");
  con_printf("Please write the p value down, it is not recorded.\n");
  con_printf("\nYour value is based on %u iterations.\n",
             static_cast<unsigned>(res.iterations));
  if (res.iterations < 1700) {
    con_printf("REMINDER - 1700 iterations are recommended for accurracy.\n");
  }
  con_printf("\nTime to execute %u iterations with %i mutants = \n",
             static_cast<unsigned>(res.iterations),
             static_cast<int>(res.ntotal));
  double minutes = static_cast<long double>(res.ticks) / 1092.0;
  con_printf("  %.1lf seconds = %.1lf minutes\n", res.seconds, minutes);
}

}  // namespace

int16_t report(Run* r, const runopts* o, const std::string& shape) {
  result res = {};
  classicresult(r, o, &res);
  // The screen's count of mutants is the table generator's (ntotal): 0
  // when no pass ran.
  res.ntotal = a_1.ntotal;
  plat()->clearscreen();
  showresult(res, shape);
  plat()->discardtyped();
  con_printf("  Hit any key to continue ...");
  plat()->waitkey();
  freestorage(r);
  return 0;
}
