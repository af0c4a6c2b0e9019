/*
 * Wraps the shared loop under its own name for FMA.
 */
#include "bare_loop.h"

double bareloop_fma(barestate* g, long n) { return bareloop(g, n); }
