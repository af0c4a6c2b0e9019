// The Windows side of the platform: the console (or pipes) for text, _kbhit
// for the key test, Beep for the speaker, the local time of day for the
// tick clock.
#define _CRT_RAND_S  // rand_s(), the system's random source, from stdlib.h
#include <conio.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

// A data file: an open handle, or (h null) standard input, read as the
// reader asks for it, with the bytes taken kept so that a rewind can read
// them again.
struct pfile {
  HANDLE h;
  std::string bytes;
  size_t pos;
  bool ended;  // standard input has ended
};

namespace {

bool isconsole(HANDLE h) {
  DWORD mode;
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode);
}

// The progress line on standard error, as errinplace() last told: its
// width (0: none) and whether it is erased by blanks.
volatile LONG inplace_cols = 0;
volatile LONG inplace_dumb = 0;

// Ctrl-C, Ctrl-Break or a closed console window: the progress line is
// erased, then the default handler ends the process as it always has.
BOOL WINAPI onconsolectrl(DWORD) {
  LONG cols = inplace_cols;
  if (cols > 0) {
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    DWORD n;
    std::string erase = "\r\x1b[K";
    if (inplace_dumb) {
      erase = "\r" + std::string(static_cast<size_t>(cols), ' ') + "\r";
    }
    WriteFile(h, erase.data(), static_cast<DWORD>(erase.size()), &n, nullptr);
  }
  return FALSE;
}

class WindowsPlatform : public Platform {
 public:
  WindowsPlatform() {
    SetConsoleCtrlHandler(onconsolectrl, TRUE);
    in_ = GetStdHandle(STD_INPUT_HANDLE);
    out_ = GetStdHandle(STD_OUTPUT_HANDLE);
    // No standard output at all: every write is lost, a write error.
    outclosed_ = out_ == nullptr || out_ == INVALID_HANDLE_VALUE;
    // ANSI sequences where the console understands them (Windows 10 on).
    DWORD mode;
    if (isconsole(out_) && GetConsoleMode(out_, &mode)) {
      vt_ = SetConsoleMode(out_, mode | 0x0004 /* virtual terminal */) != 0;
    }
  }

  void write(const char* text, size_t len) override {
    if (outclosed_) {
      errno = EBADF;
      writefailed();
    }
    if (std::fwrite(text, 1, len, stdout) != len) writefailed();
  }

  bool readline(std::string* line) override {
    flush();
    discarded_ = false;
    return typed_.readline(line, [this] { fill(); });
  }

  // A console waits for a key press and takes it, then ends the line;
  // what was typed ahead of it went with discardtyped() before the text
  // that asks for the key, or, without that call, goes as the wait starts.
  // Piped or redirected input ends the wait once anything is pending or
  // nothing more can come.
  void waitkey() override {
    flush();
    if (isconsole(in_)) {
      if (!discarded_) {
        typed_.discard();
        dropkeys();
      }
      discarded_ = false;
      while (!_kbhit()) Sleep(10);
      int c = _getch();
      if (c == 0 || c == 0xE0) _getch();  // a function or arrow key
      write("\n", 1);
      flush();
      return;
    }
    if (!typed_.pending.empty() || typed_.at_end) return;
    if (GetFileType(in_) == FILE_TYPE_PIPE) {
      for (;;) {
        DWORD avail = 0;
        if (!PeekNamedPipe(in_, nullptr, 0, nullptr, &avail, nullptr)) return;
        if (avail > 0) return;
        Sleep(10);
      }
    }
  }

  // On a console: what was read ahead and what the console holds.
  void discardtyped() override {
    flush();
    if (!isconsole(in_)) return;
    typed_.discard();
    dropkeys();
    discarded_ = true;
  }

  void errwrite(const char* text, size_t len) override {
    std::fflush(stdout);  // what came before stays before
    std::fwrite(text, 1, len, stderr);
  }

  bool errterminal() override {
    return isconsole(GetStdHandle(STD_ERROR_HANDLE));
  }

  // The visible width of the console window on standard error.
  int errcolumns() override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    if (!isconsole(h) || !GetConsoleScreenBufferInfo(h, &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
  }

  // A console takes escape sequences once virtual-terminal processing is
  // on, which only Windows 10 and later allow.
  bool errdumb() override {
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode;
    if (!isconsole(h) || !GetConsoleMode(h, &mode)) return true;
    if (mode & 0x0004) return false;
    return SetConsoleMode(h, mode | 0x0004 /* virtual terminal */) == 0;
  }

  void errinplace(size_t columns, bool dumb) override {
    const size_t kMost = 1 << 20;  // wider than any console
    inplace_dumb = dumb ? 1 : 0;
    inplace_cols = static_cast<LONG>(columns < kMost ? columns : kMost);
  }

  void clearscreen() override {
    flush();
    if (!isconsole(out_)) return;
    if (vt_) {
      static const char kClear[] = "\x1b[2J\x1b[H";
      std::fwrite(kClear, 1, sizeof kClear - 1, stdout);
      std::fflush(stdout);
      return;
    }
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out_, &info)) return;
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * info.dwSize.Y, done;
    COORD home = {0, 0};
    FillConsoleOutputCharacterA(out_, ' ', cells, home, &done);
    FillConsoleOutputAttribute(out_, info.wAttributes, cells, home, &done);
    SetConsoleCursorPosition(out_, home);
  }

  // Beep sounds 37 Hz and up and waits the tone out; a lower tone cannot
  // be played, but its time is still waited.
  void tone(int hz, int ms) override {
    flush();
    if (!Beep(static_cast<DWORD>(hz), static_cast<DWORD>(ms))) Sleep(ms);
  }

  void delay(int ms) override {
    flush();
    Sleep(static_cast<DWORD>(ms));
  }

  int32_t ticks() override {
    SYSTEMTIME t;
    GetLocalTime(&t);
    int64_t ms = ((t.wHour * 60LL + t.wMinute) * 60 + t.wSecond) * 1000 +
                 t.wMilliseconds;
    return daytick(ms * 1000);
  }

  int32_t monoticks() override {
    int64_t ms = static_cast<int64_t>(GetTickCount64() % (86400ULL * 1000));
    return daytick(ms * 1000);
  }

  double monoseconds() override {
    LARGE_INTEGER count, freq;
    if (!QueryPerformanceFrequency(&freq) || !QueryPerformanceCounter(&count))
      return static_cast<double>(GetTickCount64()) / 1000;
    // Whole seconds and the rest apart, so that no precision is lost to a
    // large count.
    long long whole = count.QuadPart / freq.QuadPart;
    long long rest = count.QuadPart % freq.QuadPart;
    return static_cast<double>(whole) +
           static_cast<double>(rest) / static_cast<double>(freq.QuadPart);
  }

  int cpus() override {
    DWORD_PTR mine = 0, all = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &mine, &all) && mine) {
      int n = 0;
      for (; mine; mine &= mine - 1) n++;
      return n;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0
               ? static_cast<int>(info.dwNumberOfProcessors)
               : 1;
  }

  // rand_s (the system's random source) mixed with the performance
  // counter, the time of day and the process id.
  uint32_t entropy() override {
    unsigned int r = 0;
    if (rand_s(&r) != 0) r = 0;
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    uint64_t h = mixbits(r);
    h = mixbits(h ^ static_cast<uint64_t>(count.QuadPart));
    h = mixbits(h ^ ((static_cast<uint64_t>(ft.dwHighDateTime) << 32) |
                     ft.dwLowDateTime));
    h = mixbits(h ^ GetCurrentProcessId());
    return static_cast<uint32_t>(h ^ (h >> 32));
  }

  void* zalloc(size_t count, size_t size) override {
    return zeroblock(count, size);
  }

  void release(void* block) override { std::free(block); }

  // Only a file on disk is a data file; a folder does not open.
  pfile* fileopen(const char* name) override {
    HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return failed(GetLastError());
    if (GetFileType(h) != FILE_TYPE_DISK) {
      CloseHandle(h);
      reason_ = "Not a regular file";
      return nullptr;
    }
    pfile* f = new pfile;
    f->h = h;
    return f;
  }

  pfile* stdinopen() override {
    pfile* f = new pfile;
    f->h = nullptr;
    f->pos = 0;
    f->ended = in_ == nullptr || in_ == INVALID_HANDLE_VALUE;
    return f;
  }

  long fileread(pfile* f, unsigned char* buf, long len) override {
    if (f->h == nullptr && f->pos < f->bytes.size()) {
      size_t n = f->bytes.size() - f->pos;
      if (n > static_cast<size_t>(len)) n = static_cast<size_t>(len);
      f->bytes.copy(reinterpret_cast<char*>(buf), n, f->pos);
      f->pos += n;
      return static_cast<long>(n);
    }
    if (f->h == nullptr) {
      if (f->ended) return 0;
      DWORD got = 0;
      if (!ReadFile(in_, buf, static_cast<DWORD>(len), &got, nullptr)) {
        // A pipe whose writer has gone is the end of the data.
        DWORD err = GetLastError();
        if (err != ERROR_BROKEN_PIPE) {
          failed(err);
          return -1;
        }
        got = 0;
      }
      if (got == 0) {
        f->ended = true;
        return 0;
      }
      if (f->bytes.size() + got > kMaxStdinFile) {
        reason_ = "standard input holds more than 256 MiB";
        return -1;
      }
      f->bytes.append(reinterpret_cast<const char*>(buf), got);
      f->pos += got;
      return static_cast<long>(got);
    }
    DWORD got = 0;
    if (!ReadFile(f->h, buf, static_cast<DWORD>(len), &got, nullptr)) {
      failed(GetLastError());
      return -1;
    }
    return static_cast<long>(got);
  }

  bool filerewind(pfile* f) override {
    if (f->h == nullptr) {
      f->pos = 0;
      return true;
    }
    return SetFilePointer(f->h, 0, nullptr, FILE_BEGIN) !=
           INVALID_SET_FILE_POINTER;
  }

  void fileclose(pfile* f) override {
    if (f->h != nullptr) CloseHandle(f->h);
    delete f;
  }

  std::string filereason() override { return reason_; }

  // The bytes go to a file made new (never one that is there) in NAME's
  // folder, named ".mcs" and eight hexadecimal digits (short, so that any
  // name the folder allows can be replaced), reach the disk, and
  // MoveFileEx puts it in NAME's place in one step. Names are taken in the
  // system's code page, as fileopen takes them.
  bool filereplace(const char* name, const char* data, size_t len) override {
    static uint64_t serial = 0;
    std::string folder = name;
    size_t cut = folder.find_last_of("/\\");
    if (cut != std::string::npos) {
      folder.erase(cut + 1);
    } else if (folder.size() >= 2 && folder[1] == ':') {
      folder.erase(2);  // "C:page.html": the drive's current folder
    } else {
      folder.clear();
    }
    std::string temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int tries = 0; tries < 100 && h == INVALID_HANDLE_VALUE; tries++) {
      uint64_t bits = mixbits(entropy() ^ (++serial << 32));
      char hex[9];
      std::snprintf(hex, sizeof hex, "%08x",
                    static_cast<unsigned>(bits & 0xffffffffu));
      temp = folder + ".mcs" + hex;
      h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
        break;
      }
    }
    if (h == INVALID_HANDLE_VALUE) {
      failed(GetLastError());
      return false;
    }
    bool ok = true;
    DWORD err = 0;
    while (ok && len > 0) {
      DWORD part = len > (1u << 30) ? (1u << 30) : static_cast<DWORD>(len);
      DWORD put = 0;
      if (!WriteFile(h, data, part, &put, nullptr) || put == 0) {
        ok = false;
        err = GetLastError();
      } else {
        data += put;
        len -= put;
      }
    }
    if (ok && !FlushFileBuffers(h)) {
      ok = false;
      err = GetLastError();
    }
    if (!CloseHandle(h) && ok) {
      ok = false;
      err = GetLastError();
    }
    if (ok &&
        !MoveFileExA(temp.c_str(), name,
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      ok = false;
      err = GetLastError();
    }
    if (!ok) {
      DeleteFileA(temp.c_str());
      failed(err);
    }
    return ok;
  }

  // The volume's serial number and the file's index name a file whatever
  // the path; a folder opens too (for its identity only).
  bool samefile(const char* a, const char* b) override {
    BY_HANDLE_FILE_INFORMATION ia, ib;
    return fileid(a, &ia) && fileid(b, &ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
  }

  [[noreturn]] void quit(int status) override {
    flush();
    std::exit(status);
  }

 private:
  void flush() {
    if (std::fflush(stdout) != 0) writefailed();
  }

  // Standard output failed for good: the text cannot reach the user, and
  // a script must not take the run for a success.
  [[noreturn]] void writefailed() {
    std::fprintf(stderr, "mcspectra: write error: %s\n", std::strerror(errno));
    std::_Exit(74);
  }

  // The system's words for an error, for filereason().
  pfile* failed(DWORD err) {
    char text[256];
    DWORD n = FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        err, 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' ||
                     text[n - 1] == '.' || text[n - 1] == ' '))
      n--;
    reason_.assign(text, n);
    return nullptr;
  }

  static bool fileid(const char* name, BY_HANDLE_FILE_INFORMATION* info) {
    HANDLE h = CreateFileA(
        name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = GetFileInformationByHandle(h, info) != 0;
    CloseHandle(h);
    return ok;
  }

  std::string reason_;
  // Takes what standard input has into typed_; a closed or failing
  // input counts as its end.
  void fill() {
    char buf[4096];
    DWORD got = 0;
    if (in_ == nullptr || in_ == INVALID_HANDLE_VALUE ||
        !ReadFile(in_, buf, sizeof buf, &got, nullptr) || got == 0) {
      typed_.at_end = true;
      return;
    }
    typed_.pending.append(buf, got);
  }

  // The console's pending key events, and any key the C library holds.
  void dropkeys() {
    FlushConsoleInputBuffer(in_);
    while (_kbhit()) _getch();
  }

  HANDLE in_, out_;
  bool vt_ = false;
  bool outclosed_ = false;  // no standard output: every write fails
  bool discarded_ = false;  // discardtyped() ran since the last taking
  typedinput typed_;
};

}  // namespace

Platform* default_platform() {
  static WindowsPlatform* p = nullptr;
  if (p == nullptr) {
    ensure_extended_precision();
    p = new WindowsPlatform;
  }
  return p;
}

Platform* hosted_platform() { return default_platform(); }
