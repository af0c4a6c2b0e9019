#include "platform/platform.h"
#include "run/montab.h"

int main(int argc, char** argv) { endprocess(mcspectra(argc, argv)); }
