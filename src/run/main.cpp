#include "platform/platform.h"
#include "run/entry.h"

int main(int argc, char** argv) { endprocess(mcspectra(argc, argv)); }
