// The HTML report in a real browser: Debian's Chromium, headless, opens
// pages that writereport() wrote and gives back the page's DOM once its
// script has run (--dump-dom) and a screenshot (--screenshot, a PNG read
// here with zlib). The DOM must hold every label, the p value as printed
// and every row of the table, with the bars' and the histogram's figures
// as given; hostile labels stay text; the network is never needed; the
// screenshot shows the bars and the histogram where they belong; and the
// SVG is well-formed XML (xmllint).
//
// Chromium missing fails these tests; MCSPECTRA_NO_BROWSER set skips them
// (a build that cannot run a browser). MCSPECTRA_CHROMIUM names another
// browser binary.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "program.h"
#include "reportparse.h"
#include "run/htmlreport.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The browser to run, or "" when there is none.
std::string chromium() {
  const char* named = std::getenv("MCSPECTRA_CHROMIUM");
  if (named != nullptr && *named) return access(named, X_OK) == 0 ? named : "";
  for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (access(p, X_OK) == 0) return p;
  }
  return "";
}

// Runs argv with standard output to out, standard error to err, in a
// process group of its own (the browser's helpers with it), killed after
// `seconds`. Returns the exit status, or -1 on a signal or the time out.
int run(const std::vector<std::string>& argv, const std::string& out,
        const std::string& err, const std::string& home, double seconds = 90) {
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    int in = open("/dev/null", O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || o < 0 || e < 0) _exit(127);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    // The browser's own files in the scratch folder, not the user's home.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    setenv("XDG_CACHE_HOME", home.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  if (pid < 0) return -1;
  setpgid(pid, pid);
  int status = 0;
  bool done = false;
  for (int waited = 0; waited < seconds * 20; waited++) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      done = true;
      break;
    }
    usleep(50000);
  }
  kill(-pid, SIGKILL);  // the group this run started: stray helpers too
  if (!done) {
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An image as 8-bit RGBA, row by row.
struct image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* at(uint32_t x, uint32_t y) const {
    return &rgba[(static_cast<size_t>(y) * width + x) * 4];
  }
};

uint32_t be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
         (uint32_t{p[2]} << 8) | p[3];
}

// A PNG of 8-bit RGB or RGBA, not interlaced (what Chromium writes), or
// false.
bool decodepng(const std::string& bytes, image* img) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < 8 || std::string(bytes, 0, 8) != "\x89PNG\r\n\x1a\n")
    return false;
  size_t at = 8;
  std::string idat;
  int colour = -1;
  while (at + 12 <= bytes.size()) {
    uint32_t len = be32(b + at);
    std::string type(bytes, at + 4, 4);
    if (at + 12 + len > bytes.size()) return false;
    const unsigned char* d = b + at + 8;
    if (type == "IHDR") {
      img->width = be32(d);
      img->height = be32(d + 4);
      if (d[8] != 8 || d[12] != 0) return false;
      colour = d[9];
    } else if (type == "IDAT") {
      idat.append(reinterpret_cast<const char*>(d), len);
    } else if (type == "IEND") {
      break;
    }
    at += 12 + len;
  }
  if (colour != 2 && colour != 6) return false;
  size_t bpp = colour == 6 ? 4 : 3;
  size_t stride = img->width * bpp;
  std::vector<uint8_t> raw((stride + 1) * img->height);
  uLongf rawlen = raw.size();
  if (uncompress(raw.data(), &rawlen,
                 reinterpret_cast<const Bytef*>(idat.data()), idat.size()) !=
          Z_OK ||
      rawlen != raw.size())
    return false;
  std::vector<uint8_t> prev(stride, 0), cur(stride);
  img->rgba.resize(static_cast<size_t>(img->width) * img->height * 4);
  for (uint32_t y = 0; y < img->height; y++) {
    const uint8_t* line = &raw[y * (stride + 1)];
    int filter = line[0];
    for (size_t i = 0; i < stride; i++) {
      int a = i >= bpp ? cur[i - bpp] : 0, up = prev[i],
          c = i >= bpp ? prev[i - bpp] : 0, x = line[1 + i];
      int p = a + up - c, pa = std::abs(p - a), pb = std::abs(p - up),
          pc = std::abs(p - c);
      int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? up : c;
      switch (filter) {
        case 0: break;
        case 1: x += a; break;
        case 2: x += up; break;
        case 3: x += (a + up) / 2; break;
        case 4: x += paeth; break;
        default: return false;
      }
      cur[i] = static_cast<uint8_t>(x);
    }
    for (uint32_t px = 0; px < img->width; px++) {
      uint8_t* o = &img->rgba[(static_cast<size_t>(y) * img->width + px) * 4];
      for (size_t k = 0; k < 3; k++) o[k] = cur[px * bpp + k];
      o[3] = bpp == 4 ? cur[px * bpp + 3] : 255;
    }
    prev.swap(cur);
  }
  return true;
}

// The rows (y) of the pixels of a colour (within 3 in each channel) whose
// neighbours left and right have it too: the inside of a shape, not the
// smoothed edge of another colour's.
std::vector<uint32_t> rowsof(const image& img, int r, int g, int b) {
  auto is = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = img.at(x, y);
    return std::abs(p[0] - r) <= 3 && std::abs(p[1] - g) <= 3 &&
           std::abs(p[2] - b) <= 3;
  };
  std::vector<uint32_t> rows;
  for (uint32_t y = 0; y < img.height; y++)
    for (uint32_t x = 1; x + 1 < img.width; x++) {
      if (is(x - 1, y) && is(x, y) && is(x + 1, y)) rows.push_back(y);
    }
  return rows;
}

// The row below which a share q of the rows lie.
uint32_t quantile(std::vector<uint32_t> v, double q) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[static_cast<size_t>(q * (v.size() - 1))];
}
uint32_t median(const std::vector<uint32_t>& v) { return quantile(v, 0.5); }

// Text as the DOM serializer writes a text node.
std::string domtext(const std::string& s) {
  std::string o;
  for (char c : s) {
    if (c == '&') o += "&amp;";
    else if (c == '<') o += "&lt;";
    else if (c == '>') o += "&gt;";
    else o += c;
  }
  return o;
}

class ReportBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("MCSPECTRA_NO_BROWSER") != nullptr) {
      GTEST_SKIP() << "MCSPECTRA_NO_BROWSER is set";
    }
    browser_ = chromium();
    ASSERT_FALSE(browser_.empty())
        << "no Chromium: install Debian's chromium (.ci/run does), or set "
           "MCSPECTRA_NO_BROWSER to skip the browser tests";
    setplat(nullptr);  // the native platform writes the pages
  }

  // Writes the page of in as name in the scratch folder; its path.
  std::string write(const std::string& name, const reportinput& in) {
    std::string path = scratch_.dir() + "/" + name;
    std::string why;
    EXPECT_TRUE(writereport(path.c_str(), in, &why)) << why;
    return path;
  }

  std::vector<std::string> base(const std::string& profile) {
    std::vector<std::string> a = {
        browser_, "--headless", "--disable-gpu", "--no-first-run",
        "--disable-background-networking", "--disable-component-update",
        "--disable-sync", "--hide-scrollbars", "--mute-audio",
        "--user-data-dir=" + scratch_.dir() + "/" + profile};
    if (geteuid() == 0) a.push_back("--no-sandbox");  // root has no sandbox
    return a;
  }

  // The DOM of the page at path after load; offline: no name resolves and
  // the proxy leads nowhere.
  std::string dom(const std::string& path, bool offline = false) {
    std::vector<std::string> a = base("dom" + std::to_string(runs_++));
    if (offline) {
      a.push_back("--host-resolver-rules=MAP * ~NOTFOUND");
      a.push_back("--proxy-server=http://127.0.0.1:9");
      a.push_back("--proxy-bypass-list=<-loopback>");
    }
    a.push_back("--dump-dom");
    a.push_back("file://" + path);
    std::string out = scratch_.dir() + "/dom.out", err = scratch_.dir() + "/dom.err";
    int status = run(a, out, err, scratch_.dir());
    EXPECT_EQ(status, 0) << slurp(err);
    return slurp(out);
  }

  image screenshot(const std::string& path, int w, int h) {
    std::vector<std::string> a = base("shot" + std::to_string(runs_++));
    std::string png = scratch_.dir() + "/shot.png";
    std::remove(png.c_str());
    a.push_back("--screenshot=" + png);
    a.push_back("--window-size=" + std::to_string(w) + "," + std::to_string(h));
    a.push_back("file://" + path);
    std::string out = scratch_.dir() + "/shot.out", err = scratch_.dir() + "/shot.err";
    int status = run(a, out, err, scratch_.dir());
    EXPECT_EQ(status, 0) << slurp(err);
    image img;
    EXPECT_TRUE(decodepng(slurp(png), &img)) << "no PNG: " << slurp(err);
    return img;
  }

  std::string browser_;
  Scratch scratch_;
  int runs_ = 0;
};

std::vector<reportcategory> positions(int n) {
  std::vector<reportcategory> v;
  for (int i = 0; i < n; i++) {
    v.push_back(category("A" + std::to_string(120 + 3 * i) + "T",
                         (i * 7) % 13 + 1, (i * 5) % 11 + 1, (i % 9 - 4) * 0.8,
                         i == 3 ? 0.01 : 0.5));
  }
  return v;
}

TEST_F(ReportBrowserTest, DomHoldsLabelsPValueRowsAndFigures) {
  reportinput in = sampleinput(positions(32));
  std::string page = dom(write("report.html", in));
  ASSERT_FALSE(page.empty());
  // The sort script ran: the page's policy let its own script through.
  EXPECT_NE(page.find("data-sortable=\"1\""), std::string::npos);
  EXPECT_NE(page.find("id=\"pvalue\">p = 0.0488 (95% limits 0.0461 to "
                      "0.0521)</p>"),
            std::string::npos);
  size_t body = page.find("<tbody>");
  ASSERT_NE(body, std::string::npos);
  std::string rows = page.substr(body, page.find("</tbody>") - body);
  EXPECT_EQ(occurrences(rows, "<tr"), in.categories.size());
  for (const auto& c : in.categories) {
    EXPECT_NE(rows.find("<td class=\"l\">" + domtext(c.label) + "</td><td>" +
                        std::to_string(c.counts[0]) + "</td><td>" +
                        std::to_string(c.counts[1]) + "</td>"),
              std::string::npos)
        << c.label;
    EXPECT_NE(page.find(">" + domtext(c.label) + "</text>"), std::string::npos)
        << c.label;
  }
  // The bars' heights and the histogram's counts as the browser holds them.
  std::string svg = tagwithid(page, "spectrachart");
  double scale = std::strtod(attr(svg, "data-scale").c_str(), nullptr);
  std::vector<double> order = numbers(attr(svg, "data-order"));
  ASSERT_EQ(order.size(), in.categories.size());
  for (int j = 0; j < 2; j++) {
    std::vector<drawnbar> bars = barsin(
        page, "class=\"bars\" data-spectrum=\"" + std::to_string(j) + "\"");
    ASSERT_EQ(bars.size(), in.categories.size());
    for (size_t c = 0; c < bars.size(); c++) {
      double share =
          static_cast<double>(in.categories[static_cast<size_t>(order[c])].counts[j]) /
          static_cast<double>(in.totals[j]);
      EXPECT_NEAR(std::fabs(bars[c].h), share * scale, 6e-4);
      EXPECT_EQ(bars[c].h > 0, j == 1);  // the second spectrum below
    }
  }
  std::vector<double> counts =
      numbers(attr(tagwithid(page, "nullchart"), "data-counts"));
  ASSERT_EQ(counts.size(), static_cast<size_t>(kHistBins));
  for (int k = 0; k < kHistBins; k++) EXPECT_EQ(counts[k], in.hist.count[k]);
}

TEST_F(ReportBrowserTest, HostileLabelsShowAsText) {
  std::vector<reportcategory> cats = positions(6);
  cats[0].label = "<script>alert(1)</script>";
  cats[1].label = "\"><img src=x onerror=alert(1)>";
  cats[2].label = "</svg></table><svg onload=alert(1)>";
  cats[3].label = "<iframe src=\"https://example.invalid/\">";
  reportinput in = sampleinput(cats);
  in.file = "\"><img src=x onerror=alert(2)>";
  in.spectra = {"<b>one</b>", "<style>*{display:none}</style>"};
  std::string page = dom(write("hostile.html", in));
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(occurrences(page, "<script"), 1u);  // the page's own
  EXPECT_EQ(occurrences(page, "<img"), 0u);
  EXPECT_EQ(occurrences(page, "<iframe"), 0u);
  EXPECT_EQ(occurrences(page, "<b>"), 0u);
  EXPECT_EQ(occurrences(page, "<style"), 1u);  // the page's own
  EXPECT_EQ(occurrences(page, "<svg"), 2u);
  EXPECT_EQ(occurrences(page, "onload=\""), 0u);
  EXPECT_EQ(occurrences(page, "onerror=\""), 0u);
  for (const auto& c : in.categories) {
    EXPECT_NE(page.find("<td class=\"l\">" + domtext(c.label) + "</td>"),
              std::string::npos)
        << c.label;
  }
  EXPECT_NE(page.find("<title>Spectra compared: " + domtext(in.file) +
                      "</title>"),
            std::string::npos);
  // The table still has all its rows: no label closed it early.
  size_t body = page.find("<tbody>");
  EXPECT_EQ(occurrences(page.substr(body, page.find("</tbody>") - body), "<tr"),
            6u);
}

TEST_F(ReportBrowserTest, NeedsNoNetwork) {
  reportinput in = sampleinput(positions(32));
  std::string path = write("offline.html", in);
  std::string bytes = slurp(path);
  // Nothing in the page names a place to fetch: the only URLs are the
  // SVG namespace's, which is a name, not a fetch.
  EXPECT_EQ(occurrences(bytes, "http://") + occurrences(bytes, "https://"),
            2u);
  EXPECT_EQ(occurrences(bytes, "http://www.w3.org/2000/svg"), 2u);
  for (const char* fetch : {" src=", " href=", "url(", "@import", "@font-face"}) {
    EXPECT_EQ(occurrences(bytes, fetch), 0u) << fetch;
  }
  std::string online = dom(path), offline = dom(path, true);
  ASSERT_FALSE(online.empty());
  EXPECT_EQ(online, offline);
}

TEST_F(ReportBrowserTest, ScreenshotShowsTheBarsAndTheHistogram) {
  reportinput in = sampleinput(positions(32));
  image img = screenshot(write("shot.html", in), 1100, 2600);
  ASSERT_GT(img.width, 0u);
  std::vector<uint32_t> first = rowsof(img, 0x3a, 0x6f, 0xb0);
  std::vector<uint32_t> second = rowsof(img, 0xd9, 0x82, 0x2b);
  std::vector<uint32_t> residual = rowsof(img, 0x5b, 0x6b, 0x7d);
  std::vector<uint32_t> hist = rowsof(img, 0x9a, 0xa7, 0xb5);
  // The red bars at 0.8 opacity over white.
  std::vector<uint32_t> beyond = rowsof(img, 225, 117, 114);
  // Bars of 32 categories, each spectrum's shares adding to 1: thousands
  // of pixels each (a legend's key is a few hundred).
  EXPECT_GT(first.size(), 3000u);
  EXPECT_GT(second.size(), 3000u);
  EXPECT_GT(residual.size(), 1000u);
  EXPECT_GT(hist.size(), 5000u);
  EXPECT_GT(beyond.size(), 100u);
  // From the top: the first spectrum, the second below it, the residuals,
  // then the histogram (the ends of each set left aside: the smoothed
  // edges of one colour's bars can come near another colour).
  EXPECT_LT(median(first), median(second));
  EXPECT_LT(quantile(first, 0.98), quantile(second, 0.02));
  EXPECT_LT(median(second), median(residual));
  EXPECT_LT(quantile(residual, 0.98), quantile(hist, 0.02));
  EXPECT_LT(quantile(hist, 0.98), quantile(beyond, 0.98) + 1);
}

TEST_F(ReportBrowserTest, ContextsShowTheirClassColours) {
  std::vector<reportcategory> cats;
  std::vector<std::string> all = contexts96();
  for (size_t i = 0; i < all.size(); i++) {
    cats.push_back(category(all[i], static_cast<int64_t>(i % 9 + 1),
                            static_cast<int64_t>((i * 5) % 7 + 1), 0.5, 0.5));
  }
  image img = screenshot(write("contexts.html", sampleinput(cats)), 1200, 1400);
  const int colours[6][3] = {{0x1e, 0xbf, 0xf0}, {0x05, 0x07, 0x08},
                             {0xe6, 0x27, 0x25}, {0xcb, 0xca, 0xcb},
                             {0xa1, 0xcf, 0x64}, {0xed, 0xc8, 0xc5}};
  for (const auto& c : colours) {
    EXPECT_GT(rowsof(img, c[0], c[1], c[2]).size(), 1500u)
        << c[0] << "," << c[1] << "," << c[2];
  }
}

TEST_F(ReportBrowserTest, ManyCategoriesLoadWhole) {
  std::vector<reportcategory> cats;
  for (int i = 0; i < 1536; i++) {
    cats.push_back(category("pos" + std::to_string(i), i % 5 + 1, i % 3 + 1,
                            (i % 7 - 3) * 0.5, 0.5));
  }
  std::string page = dom(write("many.html", sampleinput(cats)));
  size_t body = page.find("<tbody>");
  ASSERT_NE(body, std::string::npos);
  EXPECT_EQ(occurrences(page.substr(body, page.find("</tbody>") - body), "<tr"),
            1536u);
  EXPECT_NE(page.find("data-sortable=\"1\""), std::string::npos);
}

// Each SVG of the page, cut out as written, is a well-formed XML document.
TEST_F(ReportBrowserTest, SvgIsWellFormedXml) {
  std::vector<reportcategory> cats = positions(20);
  cats[0].label = "<&>\"'\x01\xFF";
  std::vector<std::string> all = contexts96();
  std::vector<reportcategory> ctx;
  for (size_t i = 0; i < all.size(); i++) {
    ctx.push_back(category(all[i], 1 + static_cast<int64_t>(i % 4), 2, 0.1, 0.2));
  }
  ctx[5].p_maxt = 0.001;  // a marked column
  for (const reportinput& in : {sampleinput(cats), sampleinput(ctx)}) {
    std::string bytes = slurp(write("xml.html", in));
    int found = 0;
    for (size_t at = bytes.find("<svg"); at != std::string::npos;
         at = bytes.find("<svg", at + 1)) {
      size_t end = bytes.find("</svg>", at);
      ASSERT_NE(end, std::string::npos);
      std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
                        bytes.substr(at, end + 6 - at) + "\n";
      std::string file = scratch_.dir() + "/chart.svg";
      std::ofstream(file, std::ios::binary) << svg;
      std::string out = scratch_.dir() + "/xmllint.out",
                  err = scratch_.dir() + "/xmllint.err";
      EXPECT_EQ(run({"/usr/bin/xmllint", "--noout", file}, out, err,
                    scratch_.dir()),
                0)
          << slurp(err);
      EXPECT_EQ(slurp(err), "");
      found++;
    }
    EXPECT_EQ(found, 2);
  }
}

}  // namespace
