#include "run/promptscreen.h"

#include "core/ticks.h"
#include "platform/platform.h"
#include "run/output/textout.h"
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
void showresult(const Run* r, const std::string& shape) {
  textbanners(r->nSpectraType, true);

  // A file read otherwise than its lines suggest: said before the result
  // that may rest on it.
  if (!shape.empty()) {
    con_printf("\nNote: in the data file %s.\n", shape.c_str());
  }

  con_printf("\n");
  rule('*', 69);
  con_printf("\n");
  if (r->NUMSIMS == 0) {
    // No table was drawn, so there is no share of tables to show.
    con_printf(
        "The probability that the two spectra are the same is: "
        "not estimated, no iteration was run.\n");
  } else {
    con_printf("The probability that the two spectra are the same is: %f  \n",
               r->x.axrat);
  }
  rule('*', 69);
  con_printf("\n");

  if (r->NUMSIMS != 0 && r->x.axrat != 0 && r->x.axrat != 1) {
    con_printf(
        "\nThe 95%% confidence limits on the p value range from %f - %f\n",
        r->x.lowerConfid, r->x.upperConfid);
  }
  if (r->exactdone) {
    if (r->ex.exact) {
      con_printf("\nThe exact p value is: %.6g\n", r->ex.p);
    } else {
      con_printf("\nThe exact p value lies between %.6g and %.6g\n",
                 r->ex.lower, r->ex.upper);
    }
  }

  con_printf("\nA p value of <= 0.05 means that the spectra are different.\n");
  con_printf("Please write the p value down, it is not recorded.\n");
  con_printf("\nYour value is based on %u iterations.\n",
             static_cast<unsigned>(r->NUMSIMS));
  if (r->NUMSIMS < 1700) {
    con_printf("REMINDER - 1700 iterations are recommended for accurracy.\n");
  }
  con_printf("\nTime to execute %u iterations with %i mutants = \n",
             static_cast<unsigned>(r->NUMSIMS), static_cast<int>(a_1.ntotal));
  int32_t ticks = elapsedticks(r->time1, r->time2);
  double seconds = elapsedseconds(r->time1, r->time2);
  double minutes = static_cast<long double>(ticks) / 1092.0;
  con_printf("  %.1lf seconds = %.1lf minutes\n", seconds, minutes);
}

}  // namespace

int16_t report(Run* r, const std::string& shape) {
  plat()->clearscreen();
  showresult(r, shape);
  plat()->discardtyped();
  con_printf("  Hit any key to continue ...");
  plat()->waitkey();
  freestorage(r);
  return 0;
}
