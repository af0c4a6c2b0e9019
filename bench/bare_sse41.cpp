/*
 * Wraps the shared loop under its own name for SSE4.1.
 */
#include "bare_loop.h"

double bareloop_sse41(barestate* g, long n) { return bareloop(g, n); }
