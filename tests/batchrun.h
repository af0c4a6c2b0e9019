// What the tests of batch mode's options share: the built program run on
// one file of a scratch folder, its JSON object read back, and a search
// in its text.
#ifndef MCSPECTRA_TESTS_BATCHRUN_H_
#define MCSPECTRA_TESTS_BATCHRUN_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jsonread.h"
#include "program.h"

inline bool has(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// The object on standard output (a failure of the test when it is none).
inline JValue json(const Outcome& o) {
  JValue v;
  EXPECT_TRUE(JReader::parse(o.out, &v)) << o.out << o.err;
  return v;
}

// The program on one file of a fresh scratch folder, named with -f.
inline Outcome runfile(const std::string& name, const std::string& bytes,
                       std::vector<std::string> args) {
  Scratch s;
  s.put(name, bytes);
  args.push_back("-f");
  args.push_back(name);
  return runprogram(s.dir(), args, "");
}

#endif  // MCSPECTRA_TESTS_BATCHRUN_H_
