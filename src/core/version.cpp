/*
 * Joins the version line at compile time, "unknown" where MCSPECTRA_VERSION is undefined.
 */
#include "core/version.h"

#ifndef MCSPECTRA_VERSION
#define MCSPECTRA_VERSION "unknown"
#endif

const char kVersionLine[] = "mcspectra " MCSPECTRA_VERSION "\n";
