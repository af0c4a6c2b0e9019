#include "platform/platform.h"
#include "run/entry.h"

// errorValue: 0, or the code of the run's failure, already reported; the
// process ends with it as its status.
int main(int argc, char** argv) {
  int errorValue = mcspectra(argc, argv);
  endprocess(errorValue);
}
