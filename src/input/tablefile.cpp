#include "input/tablefile.h"

#include <cstring>
#include <vector>

#include "core/errcodes.h"
#include "input/classicshape.h"
#include "input/labelled.h"
#include "platform/platform.h"

void tablescan::feed(const unsigned char* p, size_t n) {
  for (size_t k = 0; k < n && ok; k++) {
    int c = p[k];
    if (c == '\n' || c == '\r') {
      if (!(c == '\n' && cr)) line++;  // CR LF ends one line
      linelen = 0;
    } else if (++linelen > kMaxTableLine) {
      ok = false;
      why = "a line longer than 1 MiB: no table has one";
    }
    cr = c == '\r';
    if (c == '\t' || c == ',' || c == ';' || c == ' ') separated = true;
    if (ok && ++seen >= kMaxTableLine && !separated) {
      ok = false;
      line = 0;  // no one line is at fault
      why =
          "1 MiB without a tab, comma, semicolon or blank: no line of it "
          "holds a label and a count, so this is no table";
    }
  }
}

int16_t opentable(const char* name, bool labelled, tablefile* tf) {
  bool fromstdin = name[0] == '-' && name[1] == '\0';
  tf->f = fromstdin ? plat()->stdinopen() : plat()->fileopen(name);
  tf->classic = false;
  tf->bytesheld = true;
  tf->toolarge = false;
  tf->readfailed = false;
  tf->nul = false;
  tf->nulat = std::string::npos;
  tf->notable = false;
  tf->why.clear();
  tf->whyline = 0;
  tf->bytes.clear();
  if (tf->f == nullptr) return E_NOFILE;
  classicscan scan;
  tablescan shape;  // consulted only once the file is no classic one
  std::vector<unsigned char> chunk(65536);  // off the stack
  unsigned char* buf = chunk.data();
  for (;;) {
    long got = plat()->fileread(tf->f, buf, static_cast<long>(chunk.size()));
    if (got < 0) {
      closetable(tf);
      tf->readfailed = true;
      return E_NOFILE;
    }
    if (got == 0) break;
    size_t n = static_cast<size_t>(got);
    // A NUL byte has no place in a text of either kind: the file is not
    // text, and the reading ends at once. In what is no classic file so
    // far it is a labelled table's fault, with its place.
    const void* nul = std::memchr(buf, 0, n);
    if (nul != nullptr && !(scan.ended && !labelled)) {
      size_t at =
          static_cast<size_t>(static_cast<const unsigned char*>(nul) - buf);
      classicscan before = scan;
      if (!labelled) before.feed(buf, at);
      if (labelled || !before.ok) {
        tf->nul = true;
        if (tf->bytesheld) {
          tf->nulat = tf->bytes.size() + at;
          tf->bytes.append(reinterpret_cast<const char*>(buf), at);
        }
      }
      closetable(tf);
      return E_BADCHAR;
    }
    if (!labelled) scan.feed(buf, n);
    shape.feed(buf, n);
    if (!labelled && scan.classic()) {
      // A classic file's bytes are kept only while few: the classic reader
      // reads the file itself.
      if (tf->bytesheld && tf->bytes.size() + n <= kShapeBytes) {
        tf->bytes.append(reinterpret_cast<const char*>(buf), n);
      } else {
        tf->bytesheld = false;
        std::string().swap(tf->bytes);
      }
      continue;
    }
    labelled = true;
    if (!tf->bytesheld) {
      // A file that looked classic until its bytes were let go: read again
      // from its start, keeping them all.
      if (!plat()->filerewind(tf->f)) {
        closetable(tf);
        return E_NOFILE;
      }
      tf->bytesheld = true;
      shape = tablescan();
      continue;
    }
    if (!shape.ok) {
      closetable(tf);
      tf->notable = true;
      tf->why = shape.why;
      tf->whyline = shape.line;
      return E_NOFILE;
    }
    if (tf->bytes.size() + n > kMaxTableBytes) {
      closetable(tf);
      tf->toolarge = true;
      return E_NOFILE;
    }
    tf->bytes.append(reinterpret_cast<const char*>(buf), n);
  }
  tf->classic = !labelled && scan.classic();
  if (tf->classic && !plat()->filerewind(tf->f)) {
    closetable(tf);
    return E_NOFILE;
  }
  return E_OK;
}

void closetable(tablefile* tf) {
  if (tf->f != nullptr) plat()->fileclose(tf->f);
  tf->f = nullptr;
}
