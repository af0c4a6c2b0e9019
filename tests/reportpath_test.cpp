// Where --report puts its page on disk: never over the table being
// compared, however the two are spelt; any name the file system allows;
// and a name that is a link followed only as the system's rules for links
// follow it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "batchrun.h"

namespace {

namespace fs = std::filesystem;

const char kTable[] = "k,a,b\nx,12,4\ny,3,6\nz,0,3\nw,8,10\nv,5,2\n";

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool ispage(const std::string& bytes) {
  return bytes.rfind("<!DOCTYPE html>", 0) == 0;
}

// The names in a folder, sorted.
std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(dir)) {
    v.push_back(e.path().filename().string());
  }
  std::sort(v.begin(), v.end());
  return v;
}

// A report path that is the table, spelt any way, is a usage error (64)
// told before anything is read or drawn: so many iterations that a run
// would not end within the test's time. One line on standard error, the
// JSON error object when asked for, and the table as it was. A name that
// is not there yet, or another file, is written.
TEST(ReportPathTest, ThePageNeverTakesTheTablesPlace) {
  Scratch s;
  s.put("t.csv", kTable);
  fs::create_directory(s.dir() + "/sub");
  std::string t = s.dir() + "/t.csv";
  ASSERT_EQ(symlink("t.csv", (s.dir() + "/l.csv").c_str()), 0);
  ASSERT_EQ(symlink("../l.csv", (s.dir() + "/sub/ll.csv").c_str()), 0);
  ASSERT_EQ(link(t.c_str(), (s.dir() + "/h.csv").c_str()), 0);
  std::string here = fs::path(s.dir()).filename().string();
  const struct {
    const char* table;
    std::string report;
  } cases[] = {
      {"t.csv", "t.csv"},
      {"t.csv", "./t.csv"},
      {"t.csv", t},
      {"t.csv", s.dir() + "/./sub/../t.csv"},
      {"t.csv", "sub/../t.csv"},
      {"t.csv", "../" + here + "/t.csv"},
      {"t.csv", "l.csv"},       // a link to it
      {"t.csv", "sub/ll.csv"},  // a link to a link to it
      {"t.csv", "h.csv"},       // a hard link
      {"l.csv", "t.csv"},       // the table read through a link
      {"h.csv", "./l.csv"},
  };
  for (const auto& c : cases) {
    for (bool asjson : {false, true}) {
      std::vector<std::string> args = {"-n",    "4000000000", "-f",
                                       c.table, "--report",   c.report};
      if (asjson) args.insert(args.end(), {"--format", "json"});
      Outcome o = runprogram(s.dir(), args, "", 30);
      std::string line = std::string(c.table) + " " + c.report;
      ASSERT_FALSE(o.timedout) << line << ": the run was started";
      EXPECT_EQ(o.status, 64) << line << o.err;
      EXPECT_EQ(o.err, "mcspectra: " + c.report +
                           ": the report would replace the table being "
                           "compared (" +
                           c.table + "); name another file for the page\n")
          << line;
      if (asjson) {
        JValue v = json(o);
        EXPECT_EQ(v["error"]["code"].num, 64) << line;
        EXPECT_EQ(v["error"]["file"].str, c.report) << line;
        EXPECT_TRUE(has(v["error"]["message"].str, "would replace the table"))
            << line;
      } else {
        EXPECT_EQ(o.out, "") << line;
      }
    }
  }
  EXPECT_EQ(slurp(t), kTable);
  EXPECT_TRUE(fs::is_symlink(s.dir() + "/l.csv"));
  // A page not there yet, and one beside the table under a name like it.
  for (const char* report : {"new.html", "sub/../new2.html", "sub/t.csv"}) {
    Outcome o = runprogram(
        s.dir(), {"-n", "10", "-s", "1", "-f", "t.csv", "--report", report},
        "");
    EXPECT_EQ(o.status, 0) << report << o.err;
    EXPECT_TRUE(ispage(slurp(s.dir() + "/" + report))) << report;
  }
  EXPECT_EQ(slurp(t), kTable);
  // The table from standard input has no file to take the place of.
  Outcome o = runprogram(
      s.dir(), {"-n", "10", "-s", "1", "-f", "-", "--report", "in.html"},
      kTable);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(ispage(slurp(s.dir() + "/in.html")));
}

// The temporary file is short: a name of the longest length the folder
// allows is written, and nothing is left beside it. One byte longer is
// the system's refusal, a write error.
TEST(ReportPathTest, TheLongestNameTheFolderAllowsIsWritten) {
  Scratch s;
  s.put("t.csv", kTable);
  long longest = pathconf(s.dir().c_str(), _PC_NAME_MAX);
  if (longest <= 0 || longest > 4096) {
    GTEST_SKIP() << "the folder's longest name is not known";
  }
  std::string name(static_cast<size_t>(longest) - 5, 'r');
  name += ".html";
  for (int round = 0; round < 2; round++) {  // new, then replaced
    Outcome o = runprogram(
        s.dir(), {"-n", "10", "-s", "1", "-f", "t.csv", "--report", name}, "");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(ispage(slurp(s.dir() + "/" + name)));
    EXPECT_EQ(names(s.dir()), (std::vector<std::string>{name, "t.csv"}));
  }
  Outcome o = runprogram(
      s.dir(), {"-n", "10", "-f", "t.csv", "--report", "x" + name}, "");
  EXPECT_EQ(o.status, 74);
  EXPECT_TRUE(has(o.err, "cannot write the report: File name too long"))
      << o.err;
  EXPECT_EQ(names(s.dir()), (std::vector<std::string>{name, "t.csv"}));
}

// Links that the system's rules follow are followed, from the folder that
// holds each link, and stay links; the page goes to the file at the end.
// A chain that never ends is refused.
TEST(ReportPathTest, LinksAreFollowedFromTheirOwnFolder) {
  Scratch s;
  s.put("t.csv", kTable);
  fs::create_directories(s.dir() + "/a/b");
  s.put("a/b/page.html", "old");
  // run/r.html -> ../a/x.html -> b/page.html, each relative to its folder.
  fs::create_directory(s.dir() + "/run");
  ASSERT_EQ(symlink("b/page.html", (s.dir() + "/a/x.html").c_str()), 0);
  ASSERT_EQ(symlink("../a/x.html", (s.dir() + "/run/r.html").c_str()), 0);
  // A link to a name not there yet: the file is made where it points.
  ASSERT_EQ(symlink("made.html", (s.dir() + "/a/new.html").c_str()), 0);
  // A loop.
  ASSERT_EQ(symlink("loop2", (s.dir() + "/loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", (s.dir() + "/loop2").c_str()), 0);
  Outcome o = runprogram(
      s.dir(), {"-n", "10", "-s", "1", "-f", "t.csv", "--report", "run/r.html"},
      "");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(ispage(slurp(s.dir() + "/a/b/page.html")));
  EXPECT_TRUE(fs::is_symlink(s.dir() + "/run/r.html"));
  EXPECT_TRUE(fs::is_symlink(s.dir() + "/a/x.html"));
  EXPECT_EQ(names(s.dir() + "/a/b"), std::vector<std::string>{"page.html"});
  EXPECT_EQ(names(s.dir() + "/run"), std::vector<std::string>{"r.html"});
  o = runprogram(
      s.dir(), {"-n", "10", "-s", "1", "-f", "t.csv", "--report", "a/new.html"},
      "");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(fs::is_symlink(s.dir() + "/a/new.html"));
  EXPECT_TRUE(ispage(slurp(s.dir() + "/a/made.html")));
  o = runprogram(s.dir(), {"-n", "10", "-f", "t.csv", "--report", "loop1"}, "");
  EXPECT_EQ(o.status, 74);
  EXPECT_TRUE(has(o.err, "mcspectra: loop1: cannot write the report: "))
      << o.err;
  EXPECT_TRUE(fs::is_symlink(s.dir() + "/loop1"));
  EXPECT_EQ(names(s.dir()),
            (std::vector<std::string>{"a", "loop1", "loop2", "run", "t.csv"}));
}

// A link in a world-writable sticky folder (a /tmp) is followed only when
// it is the folder owner's or this process's own, as the system's
// fs.protected_symlinks has it: another user's link there could point the
// page of a run as root at any file. Refused, the run is a write error
// (74), and the file the link points to, the link and the folder are as
// they were. Needs root, to own files as other users.
TEST(ReportPathTest, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root: the folders and links belong to other "
                    "users";
  }
  const uid_t kRoot = 0, kOther = 65534, kThird = 65533;
  const struct {
    uid_t folder;  // the folder's owner
    mode_t mode;   // its mode
    uid_t link;    // the link's owner
    bool followed;
  } cases[] = {
      {kRoot, 01777, kOther, false},   // a /tmp, someone else's link
      {kOther, 01777, kThird, false},  // neither the folder's nor ours
      {kOther, 01777, kOther, true},   // the folder owner's own link
      {kOther, 01777, kRoot, true},    // this process's own link
      {kRoot, 0777, kOther, true},     // not sticky
      {kRoot, 01755, kOther, true},    // sticky, not world-writable
  };
  Scratch s;
  s.put("t.csv", kTable);
  int n = 0;
  for (const auto& c : cases) {
    std::string tag = "folder " + std::to_string(c.folder) + " mode " +
                      std::to_string(c.mode) + " link " +
                      std::to_string(c.link);
    std::string target = s.dir() + "/target" + std::to_string(n) + ".txt";
    std::string folder = s.dir() + "/shared" + std::to_string(n);
    std::string report = "shared" + std::to_string(n) + "/r.html";
    n++;
    s.put(fs::path(target).filename().string(), "precious");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(symlink(target.c_str(), (s.dir() + "/" + report).c_str()), 0);
    ASSERT_EQ(lchown((s.dir() + "/" + report).c_str(), c.link, c.link), 0);
    ASSERT_EQ(chown(folder.c_str(), c.folder, c.folder), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
    Outcome o = runprogram(s.dir(),
                           {"-n", "10", "-s", "1", "-f", "t.csv", "--report",
                            report, "--format", "json"},
                           "");
    struct stat st;
    ASSERT_EQ(lstat((s.dir() + "/" + report).c_str(), &st), 0) << tag;
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << tag;
    EXPECT_EQ(st.st_uid, c.link) << tag;
    EXPECT_EQ(names(folder), std::vector<std::string>{"r.html"}) << tag;
    if (c.followed) {
      EXPECT_EQ(o.status, 0) << tag << o.err;
      EXPECT_TRUE(ispage(slurp(target))) << tag;
      continue;
    }
    EXPECT_EQ(o.status, 74) << tag;
    EXPECT_TRUE(slurp(target) == "precious") << tag;
    EXPECT_EQ(json(o)["error"]["code"].num, 74) << tag;
    EXPECT_TRUE(has(o.err, "mcspectra: " + report +
                               ": cannot write the report: it is another "
                               "user's link in a world-writable sticky "
                               "folder"))
        << tag << o.err;
  }
}

}  // namespace
