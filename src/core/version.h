// The program's version, as --version prints it and the report shows it.
#ifndef MCSPECTRA_CORE_VERSION_H_
#define MCSPECTRA_CORE_VERSION_H_

// "mcspectra 1.1.0\n": the project's version, set by the build.
extern const char kVersionLine[];

#endif  // MCSPECTRA_CORE_VERSION_H_
