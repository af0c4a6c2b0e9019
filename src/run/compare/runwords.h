// The words a comparison run gives back: its fingerprint (what makes its
// lines, hashed, so that merge knows the shards of one run), and the
// command lines that repeat one comparison or the whole run.
#ifndef MCSPECTRA_RUN_COMPARE_RUNWORDS_H_
#define MCSPECTRA_RUN_COMPARE_RUNWORDS_H_

#include <cstdint>
#include <string>

struct compareasked;

// " --alpha A --risk E" as the command line gives them back, exactly.
std::string alphawords(const compareasked* o);

// The run's fingerprint, 16 hex digits: the table's bytes (tablehash),
// the files of --groups and --compare (filehash), the options that decide
// the results, the seed and the program's version.
std::string fingerprint(const compareasked* o, uint64_t tablehash,
                        uint64_t filehash, int32_t seed);

// The start of the command that repeats one comparison alone (the seed
// and the columns follow), and the command that repeats the whole run.
std::string repeatstart(const compareasked* o);
std::string runline(const compareasked* o, int32_t seed);

#endif  // MCSPECTRA_RUN_COMPARE_RUNWORDS_H_
