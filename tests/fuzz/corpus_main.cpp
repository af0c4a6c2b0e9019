// Runs the fuzz target once on every file of the folders named on the
// command line: the seed corpus as a plain regression test, with any
// compiler.
#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  int files = 0;
  for (int a = 1; a < argc; a++) {
    DIR* d = opendir(argv[a]);
    if (d == nullptr) {
      std::fprintf(stderr, "cannot open %s\n", argv[a]);
      return 2;
    }
    while (struct dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::string path = std::string(argv[a]) + "/" + e->d_name;
      std::ifstream f(path, std::ios::binary);
      std::stringstream bytes;
      bytes << f.rdbuf();
      std::string s = bytes.str();
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()),
                             s.size());
      files++;
    }
    closedir(d);
  }
  std::printf("%d inputs ran cleanly\n", files);
  return files > 0 ? 0 : 1;
}
