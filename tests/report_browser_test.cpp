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
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "program.h"
#include "reportparse.h"
#include "run/output/reportout.h"
#include "run/report/htmlreport.h"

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
                 reinterpret_cast<const Bytef*>(idat.data()),
                 idat.size()) != Z_OK ||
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
        case 0:
          break;
        case 1:
          x += a;
          break;
        case 2:
          x += up;
          break;
        case 3:
          x += (a + up) / 2;
          break;
        case 4:
          x += paeth;
          break;
        default:
          return false;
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
    if (c == '&')
      o += "&amp;";
    else if (c == '<')
      o += "&lt;";
    else if (c == '>')
      o += "&gt;";
    else
      o += c;
  }
  return o;
}

// What measure() adds to a page: the window's width, the page's (wider
// than the window when something widens it), the widest right edge of
// any element outside the boxes that scroll, and for the spectra's SVG,
// its box, the table and the table's box: left, right, scroll width,
// client width, and whether it scrolls (1 for overflow-x auto or scroll).
const char kMeasure[] =
    "(function(){var r=[],de=document.documentElement;"
    "r.push('window='+de.clientWidth);r.push('page='+de.scrollWidth);"
    "function box(n,s){var e=document.querySelector(s);if(!e)return;"
    "var b=e.getBoundingClientRect(),o=getComputedStyle(e).overflowX;"
    "r.push(n+'='+b.left+','+b.right+','+e.scrollWidth+','+e.clientWidth+','+"
    "(o==='auto'||o==='scroll'?1:0));}"
    "box('chart','#spectrachart');box('chartbox','.scroll');"
    "box('table','#cats');box('tablebox','.tablewrap');"
    "var w=0;document.querySelectorAll('body *').forEach(function(e){"
    "if(e.closest('.scroll,.tablewrap')&&!e.matches('.scroll,.tablewrap'))"
    "return;w=Math.max(w,e.getBoundingClientRect().right);});"
    "r.push('widest='+w);var m=document.createElement('div');"
    "m.id='measured';m.setAttribute('data-m',r.join(';'));"
    "document.body.appendChild(m);})();";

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
        browser_,
        "--headless",
        "--disable-gpu",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--hide-scrollbars",
        "--mute-audio",
        "--user-data-dir=" + scratch_.dir() + "/" + profile};
    if (geteuid() == 0) a.push_back("--no-sandbox");  // root has no sandbox
    return a;
  }

  // The DOM of the page at path after load; offline: no name resolves and
  // the proxy leads nowhere.
  std::string dom(const std::string& path, bool offline = false,
                  int width = 0) {
    std::vector<std::string> a = base("dom" + std::to_string(runs_++));
    if (width > 0) {
      a.push_back("--window-size=" + std::to_string(width) + ",900");
    }
    if (offline) {
      a.push_back("--host-resolver-rules=MAP * ~NOTFOUND");
      a.push_back("--proxy-server=http://127.0.0.1:9");
      a.push_back("--proxy-bypass-list=<-loopback>");
    }
    a.push_back("--dump-dom");
    a.push_back("file://" + path);
    std::string out = scratch_.dir() + "/dom.out",
                err = scratch_.dir() + "/dom.err";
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
    std::string out = scratch_.dir() + "/shot.out",
                err = scratch_.dir() + "/shot.err";
    int status = run(a, out, err, scratch_.dir());
    EXPECT_EQ(status, 0) << slurp(err);
    image img;
    EXPECT_TRUE(decodepng(slurp(png), &img)) << "no PNG: " << slurp(err);
    return img;
  }

  // The page at path laid out in a window `width` wide, as measured by a
  // script added to a copy of it (the page's policy, which lets no other
  // script run, left out of the copy): the widths and edges in CSS pixels,
  // by name (see kMeasure).
  std::map<std::string, std::vector<double>> measure(const std::string& path,
                                                     int width) {
    std::string page = slurp(path);
    size_t csp = page.find("<meta http-equiv=\"Content-Security-Policy\"");
    EXPECT_NE(csp, std::string::npos);
    if (csp != std::string::npos)
      page.erase(csp, page.find('>', csp) + 1 - csp);
    size_t end = page.rfind("</body>");
    EXPECT_NE(end, std::string::npos);
    if (end != std::string::npos) {
      page.insert(end, std::string("<script>") + kMeasure + "</script>");
    }
    std::string copy = path + ".measured.html";
    std::ofstream(copy, std::ios::binary) << page;
    std::string d = dom(copy, false, width);
    std::string m = attr(tagwithid(d, "measured"), "data-m");
    std::map<std::string, std::vector<double>> out;
    size_t at = 0;
    while (at < m.size()) {
      size_t semi = m.find(';', at);
      if (semi == std::string::npos) semi = m.size();
      std::string item = m.substr(at, semi - at);
      size_t eq = item.find('=');
      if (eq != std::string::npos) {
        std::string v = item.substr(eq + 1);
        for (char& c : v) c = c == ',' ? ' ' : c;
        out[item.substr(0, eq)] = numbers(v);
      }
      at = semi + 1;
    }
    EXPECT_FALSE(out.empty()) << "the measuring script did not run";
    return out;
  }

  std::string browser_;
  Scratch scratch_;
  int runs_ = 0;
};

std::vector<catrow> positions(int n) {
  std::vector<catrow> v;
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
          static_cast<double>(
              in.categories[static_cast<size_t>(order[c])].counts[j]) /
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
  std::vector<catrow> cats = positions(6);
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
  EXPECT_NE(
      page.find("<title>Spectra compared: " + domtext(in.file) + "</title>"),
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
  EXPECT_EQ(occurrences(bytes, "http://") + occurrences(bytes, "https://"), 2u);
  EXPECT_EQ(occurrences(bytes, "http://www.w3.org/2000/svg"), 2u);
  for (const char* fetch :
       {" src=", " href=", "url(", "@import", "@font-face"}) {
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
  std::vector<catrow> cats;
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
  std::vector<catrow> cats;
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

reportinput spectra(size_t n, size_t k, bool contexts);

// Each SVG of the page, cut out as written, is a well-formed XML document.
TEST_F(ReportBrowserTest, SvgIsWellFormedXml) {
  std::vector<catrow> cats = positions(20);
  cats[0].label = "<&>\"'\x01\xFF";
  std::vector<std::string> all = contexts96();
  std::vector<catrow> ctx;
  for (size_t i = 0; i < all.size(); i++) {
    ctx.push_back(
        category(all[i], 1 + static_cast<int64_t>(i % 4), 2, 0.1, 0.2));
  }
  ctx[5].pmaxt = 0.001;  // a marked column
  // Panels, a spectrum's name in each.
  reportinput panels = spectra(96, 10, true);
  panels.spectra[3] = "<&>\"'\x01\xFF";
  for (const reportinput& in : {sampleinput(cats), sampleinput(ctx), panels}) {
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
      EXPECT_EQ(
          run({"/usr/bin/xmllint", "--noout", file}, out, err, scratch_.dir()),
          0)
          << slurp(err);
      EXPECT_EQ(slurp(err), "");
      found++;
    }
    EXPECT_EQ(found, 2);
  }
}

// The section of samples as the units: its two SVGs well-formed, a long
// sample name and 96 contexts widening nothing at 1100 or 700 px, and
// the chart drawn in the DOM with a line for every sample.
TEST_F(ReportBrowserTest, GroupSectionFitsAndIsWellFormed) {
  reportinput in = groupedinput(std::string(200, 'z') + "<&>\"'\x01\xFF");
  std::string path = write("groups.html", in);
  std::string bytes = slurp(path);
  for (const char* id : {"groupchart", "groupnull"}) {
    size_t at = bytes.rfind("<svg", bytes.find("id=\"" + std::string(id)));
    size_t end = bytes.find("</svg>", at);
    ASSERT_NE(end, std::string::npos) << id;
    std::string file = scratch_.dir() + "/group.svg";
    std::ofstream(file, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << bytes.substr(at, end + 6 - at) << "\n";
    std::string out = scratch_.dir() + "/xmllint.out",
                err = scratch_.dir() + "/xmllint.err";
    EXPECT_EQ(
        run({"/usr/bin/xmllint", "--noout", file}, out, err, scratch_.dir()), 0)
        << slurp(err);
    EXPECT_EQ(slurp(err), "") << id;
  }
  std::string page = dom(path);
  EXPECT_EQ(occurrences(page, "class=\"samplelines\""), 6u);
  EXPECT_EQ(occurrences(page, "class=\"groupbars\""), 2u);
  for (int width : {1100, 700}) {
    SCOPED_TRACE(width);
    auto m = measure(path, width);
    ASSERT_EQ(m["window"].size(), 1u);
    EXPECT_LE(m["page"][0], m["window"][0]);
    EXPECT_LE(m["widest"][0], m["window"][0] + 0.5);
  }
}

// Categories of k spectra: the 96 contexts, in the file 5 steps apart
// round the 96 (the chart puts them back in order), or positions; each
// spectrum has its peak in a class of its own, so that every bar differs.
reportinput spectra(size_t n, size_t k, bool contexts) {
  std::vector<std::string> all = contexts96();
  std::vector<catrow> cats;
  for (size_t i = 0; i < n; i++) {
    size_t at = contexts ? (i * 5) % 96 : i;
    catrow c = category(contexts ? all[at] : "pos" + std::to_string(at), 1, 1,
                        0, at % 17 == 3 ? 0.001 : 0.5);
    c.counts.clear();
    c.expected.clear();
    c.residual.clear();
    for (size_t j = 0; j < k; j++) {
      int64_t v = static_cast<int64_t>((at * 7 + j * 13) % 23 +
                                       (at / 16 == j % 6 ? 30 : 1));
      c.counts.push_back(v);
      c.expected.push_back(static_cast<double>(v) * 0.9);
      c.residual.push_back((static_cast<double>((at * 3 + j * 5) % 11) - 5) *
                           0.7);
    }
    cats.push_back(c);
  }
  reportinput in = sampleinput(cats);  // two spectra's totals, remade:
  in.spectra.clear();
  in.totals.assign(k, 0);
  for (size_t j = 0; j < k; j++) {
    in.spectra.push_back("sample " + std::to_string(j + 1));
    for (const auto& c : in.categories) in.totals[j] += c.counts[j];
  }
  return in;
}

// An attribute's value as written, whichever of < > the serializer
// escaped.
std::string unescaped(std::string v) {
  for (const char* e : {"&gt;", "&lt;"}) {
    for (size_t at = v.find(e); at != std::string::npos; at = v.find(e, at)) {
      v.replace(at, 4, e[1] == 'g' ? ">" : "<");
    }
  }
  return v;
}

// The start tags in page that begin with `start`, in order.
std::vector<std::string> tags(const std::string& page,
                              const std::string& start) {
  std::vector<std::string> v;
  for (size_t at = page.find(start); at != std::string::npos;
       at = page.find(start, at + 1)) {
    v.push_back(page.substr(at, page.find('>', at) + 1 - at));
  }
  return v;
}

// The fill of the first path and the start (x, y) of its first bar in the
// group whose start tag holds marker.
struct firstbar {
  std::string fill;
  double x, y;
};
firstbar firstin(const std::string& page, const std::string& marker) {
  firstbar f{"", NAN, NAN};
  size_t at = page.find(marker);
  if (at == std::string::npos) return f;
  size_t path = page.find("<path", at);
  std::string tag = page.substr(path, page.find('>', path) + 1 - path);
  f.fill = attr(tag, "fill");
  const char* d = tag.c_str() + tag.find(" d=\"M") + 5;
  char* e;
  f.x = std::strtod(d, &e);
  f.y = std::strtod(e, nullptr);
  return f;
}

// An sRGB colour "#rrggbb" in CIELAB (D65), as seen through m, a matrix
// on linear RGB: Machado, Oliveira and Fernandes's model of colour-vision
// deficiency ("A physiologically-based model for simulation of color
// vision deficiency", IEEE TVCG 2009, severity 1.0), or the identity.
struct labcolour {
  double L, a, b;
};
labcolour seen(const std::string& hex, const double m[3][3]) {
  double lin[3];
  for (int i = 0; i < 3; i++) {
    double c =
        std::strtol(hex.substr(1 + 2 * i, 2).c_str(), nullptr, 16) / 255.0;
    lin[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  }
  double v[3];
  for (int i = 0; i < 3; i++) {
    v[i] = m[i][0] * lin[0] + m[i][1] * lin[1] + m[i][2] * lin[2];
    v[i] = std::min(1.0, std::max(0.0, v[i]));
  }
  double X = 0.4124 * v[0] + 0.3576 * v[1] + 0.1805 * v[2];
  double Y = 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
  double Z = 0.0193 * v[0] + 0.1192 * v[1] + 0.9505 * v[2];
  auto f = [](double t) {
    const double d = 6.0 / 29;
    return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29;
  };
  double fx = f(X / 0.95047), fy = f(Y), fz = f(Z / 1.08883);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}
double distance(const labcolour& p, const labcolour& q) {
  return std::sqrt((p.L - q.L) * (p.L - q.L) + (p.a - q.a) * (p.a - q.a) +
                   (p.b - q.b) * (p.b - q.b));
}
const double kVisions[4][3][3] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{0.152286, 1.052583, -0.204868},  // protanopia
     {0.114503, 0.786281, 0.099216},
     {-0.003882, -0.048116, 1.051998}},
    {{0.367322, 0.860646, -0.227968},  // deuteranopia
     {0.280085, 0.672501, 0.047413},
     {-0.011820, 0.042940, 0.968881}},
    {{1.255528, -0.076749, -0.178779},  // tritanopia
     {-0.078411, 0.930809, 0.147602},
     {0.004733, 0.691367, 0.303900}}};

// Three or more spectra: each its own colour, in the legend as on its
// bars, and every two told apart (15 CIELAB units at least) in common
// vision and in the three kinds of dichromacy, each far from the page's
// white; in panels, each spectrum's colour is its panel's, top to bottom
// in the spectra's order on the screen.
TEST_F(ReportBrowserTest, EachSpectrumItsOwnColourInEveryVision) {
  struct {
    size_t n, k;
    bool contexts;
    const char* kind;
  } cases[] = {{32, 10, false, "grouped"},
               {96, 3, true, "grouped"},
               {96, 10, true, "panels"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " x " + std::to_string(c.k));
    std::string path = write("colours.html", spectra(c.n, c.k, c.contexts));
    std::string page = dom(path);
    ASSERT_EQ(attr(tagwithid(page, "spectrachart"), "data-kind"), c.kind);
    std::vector<std::string> colours;
    for (size_t j = 0; j < c.k; j++) {
      colours.push_back(firstin(page, "class=\"bars\" data-spectrum=\"" +
                                          std::to_string(j) + "\"")
                            .fill);
      ASSERT_EQ(colours[j].size(), 7u) << colours[j];
      // Its residuals in its colour too.
      EXPECT_EQ(firstin(page, "class=\"residuals\" data-spectrum=\"" +
                                  std::to_string(j) + "\"")
                    .fill,
                colours[j]);
    }
    for (const auto& m : kVisions) {
      for (size_t i = 0; i < c.k; i++) {
        EXPECT_GE(distance(seen(colours[i], m), seen("#ffffff", m)), 25)
            << colours[i];
        for (size_t j = i + 1; j < c.k; j++) {
          EXPECT_GE(distance(seen(colours[i], m), seen(colours[j], m)), 15)
              << colours[i] << " " << colours[j];
        }
      }
    }
    if (std::string(c.kind) == "grouped") {
      size_t legend = page.find("class=\"legend\"");
      for (size_t j = 0; j < c.k; j++) {
        legend = page.find("background:", legend);
        ASSERT_NE(legend, std::string::npos);
        legend += 11;
        EXPECT_EQ(page.substr(legend, 7), colours[j]) << j;
      }
      continue;
    }
    image img = screenshot(path, 1100, 2800);
    uint32_t above = 0;
    for (size_t j = 0; j < c.k; j++) {
      int rgb[3];
      for (int i = 0; i < 3; i++) {
        rgb[i] = static_cast<int>(
            std::strtol(colours[j].substr(1 + 2 * i, 2).c_str(), nullptr, 16));
      }
      std::vector<uint32_t> rows = rowsof(img, rgb[0], rgb[1], rgb[2]);
      EXPECT_GT(rows.size(), 2000u) << colours[j];
      EXPECT_GT(median(rows), above) << colours[j];
      above = median(rows);
    }
  }
}

// With contexts, three or more spectra have the substitution classes in a
// band under each axis: over each column, its label's class; above the
// residuals.
TEST_F(ReportBrowserTest, ClassBandUnderTheAxisNamesEachColumnsClass) {
  for (size_t k : {3, 10}) {
    SCOPED_TRACE(k);
    reportinput in = spectra(96, k, true);
    std::string page = dom(write("band.html", in));
    std::string svg = tagwithid(page, "spectrachart");
    std::vector<double> order = numbers(attr(svg, "data-order"));
    ASSERT_EQ(order.size(), 96u);
    bool panels = attr(svg, "data-kind") == "panels";
    EXPECT_EQ(panels, k == 10);
    std::vector<std::string> bands = tags(page, "<rect class=\"band\"");
    size_t strips = panels ? k : 1;
    ASSERT_EQ(bands.size(), 6 * strips);
    for (size_t j = 0; j < k; j++) {
      std::string spectrum = "data-spectrum=\"" + std::to_string(j) + "\"";
      double axis = firstin(page, "class=\"bars\" " + spectrum).y;
      double rzero = firstin(page, "class=\"residuals\" " + spectrum).y;
      std::vector<drawnbar> bars = barsin(page, "class=\"bars\" " + spectrum);
      ASSERT_EQ(bars.size(), 96u);
      size_t first = panels ? 6 * j : 0;
      for (size_t col = 0; col < 96; col++) {
        std::string label =
            in.categories[static_cast<size_t>(order[col])].label;
        int found = 0;
        for (size_t b = first; b < first + 6; b++) {
          double x = std::atof(attr(bands[b], "x").c_str());
          double w = std::atof(attr(bands[b], "width").c_str());
          double y = std::atof(attr(bands[b], "y").c_str());
          if (bars[col].x < x || bars[col].x >= x + w) continue;
          found++;
          EXPECT_EQ(unescaped(attr(bands[b], "data-class")), label.substr(2, 3))
              << label;
          EXPECT_GE(y, axis);   // under the bars' axis
          EXPECT_LT(y, rzero);  // above the residuals
        }
        EXPECT_EQ(found, 1) << label;
      }
    }
  }
}

// Nothing widens the page, in a wide window or a narrow one: a chart that
// can fit is drawn within its box (no scrolling), a wider one scrolls in
// its own box, the table scrolls in its own, and long names without
// spaces (a category, a spectrum, a category left out) wrap.
TEST_F(ReportBrowserTest, NothingWidensThePage) {
  struct {
    size_t n, k;
    bool contexts;
    const char* kind;
    bool fits;
  } cases[] = {{96, 3, true, "grouped", true},
               {96, 10, true, "panels", true},
               {32, 10, false, "grouped", true},
               {1536, 2, false, "mirror", false},
               {1536, 10, false, "panels", false}};
  std::string longname(300, 'x');
  for (const auto& c : cases) {
    reportinput in = spectra(c.n, c.k, c.contexts);
    in.categories[1].label = longname;
    in.spectra[0] = std::string(120, 'y');
    in.leftout = {"gone", longname};
    std::string path = write("wide.html", in);
    ASSERT_EQ(attr(tagwithid(slurp(path), "spectrachart"), "data-kind"),
              c.kind);
    for (int width : {1100, 700}) {
      SCOPED_TRACE(std::to_string(c.n) + " x " + std::to_string(c.k) + " in " +
                   std::to_string(width));
      auto m = measure(path, width);
      ASSERT_EQ(m["window"].size(), 1u);
      double window = m["window"][0];
      EXPECT_EQ(window, width);
      EXPECT_LE(m["page"][0], window);
      EXPECT_LE(m["widest"][0], window + 0.5);
      const auto& chart = m["chart"];
      const auto& chartbox = m["chartbox"];
      const auto& tablebox = m["tablebox"];
      ASSERT_EQ(chart.size(), 5u);
      ASSERT_EQ(chartbox.size(), 5u);
      ASSERT_EQ(tablebox.size(), 5u);
      EXPECT_LE(chartbox[1], window);
      EXPECT_LE(tablebox[1], window);
      EXPECT_EQ(tablebox[4], 1);  // scrolls when it must
      EXPECT_EQ(chartbox[4], 1);
      if (c.fits) {
        EXPECT_LE(chart[1], chartbox[1] + 0.5);
        EXPECT_LE(chartbox[2], chartbox[3]);  // nothing to scroll
      } else {
        EXPECT_GT(chartbox[2], chartbox[3] + 1000);  // scrolls in its box
      }
    }
  }
}

// Half a unit in the third significant digit of x, the page's rounding,
// and half a unit in the sixth decimal, the text's.
double rounding(double x) {
  return 0.5 * std::pow(10.0, std::floor(std::log10(x)) - 2) + 5e-7;
}

std::string between(const std::string& s, const std::string& from,
                    const std::string& to) {
  size_t at = s.find(from);
  if (at == std::string::npos) return "";
  at += from.size();
  return s.substr(at, s.find(to, at) - at);
}

// The page's headline says what the text output of the same run says:
// the bound when no random table reached the statistic, no p with no
// iteration, and else the same p and limits (the page's three digits
// within rounding of the text's six decimals), with no limits where the
// text gives none.
TEST_F(ReportBrowserTest, HeadlineSaysWhatTheTextSays) {
  enum { kBound, kNone, kValue, kOne };
  struct {
    const char* table;
    const char* n;
    int kind;
  } cases[] = {{"c,a,b\nx,100,0\ny,0,100\n", "100", kBound},
               {"c,a,b\nx,100,0\ny,0,100\n", "30", kBound},
               {"c,a,b\nx,100,0\ny,0,100\n", "0", kNone},
               {"c,a,b\nx,12,7\ny,9,14\n", "2000", kValue},
               {"c,a,b\nx,10,10\ny,10,10\n", "100", kOne}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " -n " + c.n);
    Scratch s;
    s.put("t.csv", c.table);
    Outcome o = runprogram(
        s.dir(), {"-n", c.n, "-s", "7", "-f", "t.csv", "--report", "r.html"},
        "");
    ASSERT_EQ(o.status, 0) << o.err;
    std::string page = slurp(s.dir() + "/r.html");
    std::string head = between(page, "id=\"pvalue\">", "</p>");
    std::string bound = between(o.out, "observed statistic: p is below ",
                                " with 95% confidence");
    EXPECT_EQ(!bound.empty(), c.kind == kBound) << o.out;
    if (c.kind == kBound) {
      EXPECT_EQ(head, "p below " + bound + " (95% confidence)");
      // And so in the browser.
      EXPECT_NE(
          dom(s.dir() + "/r.html")
              .find("id=\"pvalue\">p below " + bound + " (95% confidence)</p>"),
          std::string::npos);
      continue;
    }
    if (c.kind == kNone) {
      EXPECT_NE(o.out.find("not estimated, no iteration was run"),
                std::string::npos)
          << o.out;
      EXPECT_EQ(head, "p not estimated: no iteration was run");
      continue;
    }
    double p = std::atof(between(o.out, "are the same is: ", "\n").c_str());
    ASSERT_EQ(head.rfind("p = ", 0), 0u) << head;
    double shown = std::atof(head.c_str() + 4);
    EXPECT_NEAR(shown, p, rounding(p)) << head;
    std::string limits = between(o.out, "range from ", "\n");
    EXPECT_EQ(limits.empty(), c.kind == kOne) << o.out;
    EXPECT_EQ(head.find("(95% limits") == std::string::npos, limits.empty())
        << head;
    if (!limits.empty()) {
      double lo = std::atof(limits.c_str());
      double hi = std::atof(limits.c_str() + limits.find(" - ") + 3);
      std::string pair = between(head, "(95% limits ", ")");
      size_t to = pair.find(" to ");
      ASSERT_NE(to, std::string::npos) << head;
      std::vector<double> got = numbers(pair.replace(to, 4, " "));
      ASSERT_EQ(got.size(), 2u) << head;
      EXPECT_NEAR(got[0], lo, rounding(lo));
      EXPECT_NEAR(got[1], hi, rounding(hi));
    }
  }
}

}  // namespace
