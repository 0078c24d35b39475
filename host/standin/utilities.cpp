// The string allocator, memory manager, text helpers and system calls of
// UtilitiesLib and the platform.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "host/sim.h"
#include "host/standin/hoststate.h"
#include "host/utilitieslib.h"

namespace Util {
namespace {

// Totals since the program started; nothing here resets them. The string allocator moves the first
// two and the byte count, the memory manager only the reallocations.
std::atomic<std::uint64_t> g_allocations{0};
std::atomic<std::uint64_t> g_releases{0};
std::atomic<std::uint64_t> g_reallocations{0};
std::atomic<std::uint64_t> g_bytesRequested{0};

// The observer of released memory (korvex::sim::SetReleasedMemoryObserver).
std::atomic<bool> g_releaseObserved{false};
std::mutex g_releaseObserverMutex;
std::function<void(const void*, std::size_t)> g_releaseObserver;
// Per thread, so an observer at work on one thread does not hide what other threads release.
thread_local bool t_inReleaseObserver = false;

// Shows a block about to be freed to the observer, if one is installed.
void ObserveRelease(const void* block, std::size_t size) {
  // The flag spares the usual case the mutex. The thread's own mark must be tested before locking:
  // a release made inside the observer would otherwise lock a mutex its thread already holds.
  if (!g_releaseObserved.load(std::memory_order_acquire) || t_inReleaseObserver) return;
  std::lock_guard<std::mutex> lock(g_releaseObserverMutex);
  // Asked again under the lock, since the observer may have been taken away after the flag was
  // read.
  if (!g_releaseObserver) return;
  t_inReleaseObserver = true;  // what the observer itself frees is not shown to it
  g_releaseObserver(block, size);
  t_inReleaseObserver = false;
}

// The live blocks (korvex::sim::TrackLiveStringBuffers): each string buffer
// and memory-manager block made while tracking is on, with its size, until
// it is freed.  A block leaves the table before it is freed, under the lock
// a scan holds, so a scan never reads freed memory.
std::atomic<bool> g_tracking{false};
std::mutex g_liveMutex;
std::unordered_map<const void*, std::size_t> g_live;

// Enters a block in the table. The flag is read again under the lock because
// TrackLiveStringBuffers may have switched tracking off and cleared the table in between; without
// that, an entry could stay behind after the clear.
void NoteMade(void* block, std::size_t size) {
  if (block == nullptr || !g_tracking.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(g_liveMutex);
  if (g_tracking.load(std::memory_order_relaxed)) g_live[block] = size;
}

// Must run before the block is freed. Erasing a block that was made before tracking began does
// nothing.
void NoteFreed(const void* block) {
  if (block == nullptr || !g_tracking.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(g_liveMutex);
  g_live.erase(block);
}

// Memory manager over malloc. Each path that frees a block first takes it out of the live table
// and, when an observer is set, shows it its bytes.
class MallocMemoryManager : public IMemoryManager {
 public:
  void* Allocate(std::size_t size) override {
    // A request for 0 bytes takes 1, so a null result means failure and nothing else.
    void* block = std::malloc(size ? size : 1);
    NoteMade(block, size);
    return block;
  }
  void* Reallocate(void* block, std::size_t size) override {
    ++g_reallocations;
    // Done before the block can move. Once realloc has freed the old address, another thread may
    // be given it and enter it in the table, and a late erase would remove that entry.
    NoteFreed(block);
    void* grown = nullptr;
    if (block == nullptr || !g_releaseObserved.load(std::memory_order_acquire)) {
      grown = std::realloc(block, size ? size : 1);
    } else {
      // Observed: the old block is released visibly rather than inside realloc.
      std::size_t old = malloc_usable_size(block);
      grown = std::malloc(size ? size : 1);
      if (grown != nullptr) {
        // Copies the smaller of the two sizes: shrinking from 64 to 16 bytes copies 16, and
        // growing does not read past the old block.
        std::memcpy(grown, block, std::min(old, size));
        ObserveRelease(block, old);
        std::free(block);
      }
    }
    // A failed reallocation leaves the old block as it was.
    if (grown == nullptr) {
      // The block left the table above and is still live, so it goes back in. The size first asked
      // for is not known here, so the usable size stands in; a null block is ignored by NoteMade.
      NoteMade(block, malloc_usable_size(block));
    } else {
      NoteMade(grown, size);
    }
    return grown;
  }
  void Release(void* block) override {
    NoteFreed(block);
    if (block != nullptr) ObserveRelease(block, malloc_usable_size(block));
    std::free(block);
  }
};

// Folds A to Z only and ignores the locale. Bytes of 0x80 and above pass unchanged, so the parts
// of a multi-byte UTF-8 character compare exactly.
int LowerAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

// size is both input and output: a request for 5 comes back as 8, while the byte counter adds the
// 5 asked for. On failure size and the counters keep their values.
void* TStringAllocatorMemAllocate(std::uint32_t& size) {
  // Blocks are granted in multiples of 4 bytes, which keeps the closing guard
  // aligned; the buffer code reads the granted size back.
  std::uint32_t granted = (size + 3u) & ~3u;
  if (korvex::standin::ConsumeFault(korvex::standin::FaultKind::kStringAllocation)) return nullptr;
  void* block = std::malloc(granted);
  if (block == nullptr) return nullptr;
  NoteMade(block, granted);
  ++g_allocations;
  g_bytesRequested += size;
  size = granted;
  return block;
}

// The size goes only to the observer, which may read that many bytes, so it must not exceed what
// was granted.
void TStringAllocatorMemRelease(void* block, std::uint32_t size) {
  if (block == nullptr) return;
  ++g_releases;
  NoteFreed(block);
  ObserveRelease(block, size);
  std::free(block);
}

// Each counter is read on its own, so with other threads at work the set may mix slightly
// different moments.
TStringAllocatorCounters GetTStringAllocatorCounters() {
  TStringAllocatorCounters c;
  c.allocations = g_allocations;
  c.releases = g_releases;
  c.reallocations = g_reallocations;
  c.bytesRequested = g_bytesRequested;
  return c;
}

IMemoryManager* GetMemoryManager() {
  static MallocMemoryManager manager;
  return &manager;
}

// Measures first, then writes: for "abc" the first pass returns 3 and 4 bytes are allocated. The
// caller owns the result and gives it back through GetMemoryManager()->Release. A null format, a
// format error or a failed allocation returns null.
char* FormatStringV(const char* format, va_list args) {
  if (format == nullptr) return nullptr;
  va_list copy;
  // The measuring pass uses up its argument list, so it runs on a copy and leaves args for the
  // pass that writes.
  va_copy(copy, args);
  int need = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (need < 0) return nullptr;
  char* out = static_cast<char*>(GetMemoryManager()->Allocate(static_cast<std::size_t>(need) + 1));
  if (out == nullptr) return nullptr;
  std::vsnprintf(out, static_cast<std::size_t>(need) + 1, format, args);
  return out;
}

// A null string compares as an empty one. The sign of the result gives the order; its size means
// nothing to callers.
int CompareStrings(const char* a, const char* b, CaseSensitivity sensitivity) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a ? a : "");
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b ? b : "");
  if (sensitivity == kCaseSensitive)
    return std::strcmp(reinterpret_cast<const char*>(x), reinterpret_cast<const char*>(y));
  // Testing *x alone is enough: if y ends first, its 0 differs from the character in x and the
  // loop stops. "Ab" against "aC" stops at b and c and returns -1.
  while (*x && LowerAscii(*x) == LowerAscii(*y)) {
    ++x;
    ++y;
  }
  return LowerAscii(*x) - LowerAscii(*y);
}

// The index returned counts from the beginning of text, not from start: finding "a" in "banana"
// from 2 gives 3. An empty search string, a null or a start outside the text gives -1.
int FindString(const char* text, const char* find, int start, CaseSensitivity sensitivity) {
  if (text == nullptr || find == nullptr || *find == 0 || start < 0) return -1;
  std::size_t len = std::strlen(text);
  std::size_t flen = std::strlen(find);
  if (static_cast<std::size_t>(start) > len || flen > len) return -1;
  for (std::size_t i = static_cast<std::size_t>(start); i + flen <= len; ++i) {
    bool match = true;
    for (std::size_t j = 0; j < flen && match; ++j) {
      unsigned char c = static_cast<unsigned char>(text[i + j]);
      unsigned char f = static_cast<unsigned char>(find[j]);
      match = sensitivity == kCaseSensitive ? c == f : LowerAscii(c) == LowerAscii(f);
    }
    if (match) return static_cast<int>(i);
  }
  return -1;
}

void TrimLeft(char* text) {
  if (text == nullptr) return;
  char* p = text;
  while (IsBlank(*p)) ++p;
  // The move includes the terminator, and the ranges may overlap, which rules out memcpy.
  if (p != text) std::memmove(text, p, std::strlen(p) + 1);
}

void TrimRight(char* text) {
  if (text == nullptr) return;
  std::size_t len = std::strlen(text);
  while (len > 0 && IsBlank(text[len - 1])) text[--len] = 0;
}

namespace {

// Writes one code point as one to four bytes: the first carries the length mark and the top bits,
// each later one six bits. U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
// Callers screen out surrogates and values above 0x10FFFF first.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

// Turns UTF-16 into a UTF-8 block that the caller releases through the memory manager. Null means
// an empty or null input as well as a failed allocation.
char* AllocStringFromBSTR(BSTR text) {
  if (text == nullptr || text[0] == 0) return nullptr;
  std::string out;
  for (const char16_t* p = text; *p; ++p) {
    std::uint32_t cp = *p;
    // Looking at p[1] stays inside the string, because at worst it is the terminator, which is no
    // low surrogate.
    if (cp >= 0xD800 && cp <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
      // extra step of p skips the low half.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A surrogate without its partner becomes the replacement character, so the output stays
      // valid UTF-8.
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  char* block = static_cast<char*>(GetMemoryManager()->Allocate(out.size() + 1));
  if (block == nullptr) return nullptr;
  std::memcpy(block, out.c_str(), out.size() + 1);
  return block;
}

// Returns the text as it is, with no conversion.
TString ConvertToUTF8(const TString& text) {
  return text;
}

}  // namespace Util

// The flag and the function change under one lock. An empty function turns observing off. The call
// waits for an observer that is running, so it must not be made from inside one, where this mutex
// is already held.
void korvex::sim::SetReleasedMemoryObserver(std::function<void(const void* bytes, std::size_t size)> observer) {
  std::lock_guard<std::mutex> lock(Util::g_releaseObserverMutex);
  Util::g_releaseObserved.store(static_cast<bool>(observer), std::memory_order_release);
  Util::g_releaseObserver = std::move(observer);
}

// Clears the table on either call, so switching on starts with no blocks, even if tracking was on
// already.
void korvex::sim::TrackLiveStringBuffers(bool on) {
  std::lock_guard<std::mutex> lock(Util::g_liveMutex);
  Util::g_tracking.store(on, std::memory_order_release);
  Util::g_live.clear();
}

// Counts blocks, not occurrences: a block that holds the bytes twice counts once. Holding the lock
// for the whole scan keeps NoteFreed waiting, and with it the free that follows.
int korvex::sim::LiveStringBuffersHolding(std::string_view bytes) {
  if (bytes.empty()) return 0;
  std::lock_guard<std::mutex> lock(Util::g_liveMutex);
  int found = 0;
  for (const auto& [block, size] : Util::g_live) {
    if (memmem(block, size, bytes.data(), bytes.size()) != nullptr) ++found;
  }
  return found;
}

namespace {
// Per thread, as on the platform, so a failure on one thread does not disturb another's error.
thread_local DWORD t_lastError = 0;
}

namespace {

// Appends the decimal digits of `value` (at least `width` of them, with
// leading zeros) at `out`; returns the end.
char* AppendDigits(char* out, std::uint64_t value, int width = 1) {
  // The largest 64-bit value has 20 digits, so 24 places are enough; width must not exceed 24.
  // Digits come out last first and are then copied in reverse.
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n < width) digits[n++] = '0';
  while (n > 0) *out++ = digits[--n];
  return out;
}

// Writes no terminator; the caller ends the string itself.
char* AppendText(char* out, const char* text) {
  while (*text != 0) *out++ = *text++;
  return out;
}

}  // namespace

extern "C" {

DWORD GetLastError() {
  return t_lastError;
}
void SetLastError(DWORD error) {
  t_lastError = error;
}

// Produces UTF-8 whatever code page is asked for. With outSize 0 it returns the bytes needed and
// writes nothing; a buffer that is too small gives 0 and stays untouched.
int WideCharToMultiByte(UINT /*codePage*/, DWORD /*flags*/, const wchar_t* wide, int wideCount, char* out, int outSize,
                        const char* /*defaultChar*/, BOOL* usedDefault) {
  if (usedDefault) *usedDefault = FALSE;
  if (wide == nullptr) return 0;
  // A negative count takes in the terminator, so the result is then terminated and the returned
  // size includes it. With an explicit count there is a terminator only if the counted characters
  // contain one.
  std::size_t count = wideCount < 0 ? std::wcslen(wide) + 1 : static_cast<std::size_t>(wideCount);
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t cp = static_cast<std::uint32_t>(wide[i]);
    // Here wchar_t holds whole code points, so a surrogate is an error rather than half a pair. It
    // becomes '?' and is reported through usedDefault.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      cp = '?';
      if (usedDefault) *usedDefault = TRUE;
    }
    if (cp == 0) {
      text += '\0';
    } else {
      Util::AppendUtf8(text, cp);
    }
  }
  if (outSize == 0) return static_cast<int>(text.size());
  if (out == nullptr || text.size() > static_cast<std::size_t>(outSize)) return 0;
  std::memcpy(out, text.data(), text.size());
  return static_cast<int>(text.size());
}

HWND GetActiveWindow() {
  return korvex::standin::HostFrameWindow();
}

// Builds the text in a local array first, so a buffer that is too small returns null with nothing
// written to it.
char* StrFormatByteSize64A(LONGLONG bytes, char* buffer, UINT size) {
  if (buffer == nullptr || size == 0) return nullptr;
  char text[64];
  char* end = text;
  if (bytes < 1024) {
    if (bytes < 0) *end++ = '-';
    // Negating as an unsigned number also works for the lowest LONGLONG, whose positive value does
    // not fit the signed type.
    end = AppendDigits(end, bytes < 0 ? 0 - static_cast<std::uint64_t>(bytes) : static_cast<std::uint64_t>(bytes));
    end = AppendText(end, " bytes");
  } else {
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    // Changes unit at 1000, not 1024, so that at most three digits stand before the point: 1024000
    // bytes are 1000 KB and come out as 0.97 MB. The limit of 5 keeps unit inside kUnits.
    while (value >= 1000.0 && unit < 5) {
      value /= 1024.0;
      ++unit;
    }
    // Three significant digits, cut rather than rounded, as the host shows
    // sizes: 1.52 KB, 15.2 KB, 152 KB.  The digits kept are counted in whole
    // hundredths or tenths and written as such.
    if (value < 10.0) {
      std::uint64_t hundredths = static_cast<std::uint64_t>(value * 100.0);
      end = AppendDigits(end, hundredths / 100);
      *end++ = '.';
      // The width of 2 keeps the leading zero: 1080 bytes are 1.054 KB, 105 hundredths, and print
      // as 1.05 rather than 1.5.
      end = AppendDigits(end, hundredths % 100, 2);
    } else if (value < 100.0) {
      std::uint64_t tenths = static_cast<std::uint64_t>(value * 10.0);
      end = AppendDigits(end, tenths / 10);
      *end++ = '.';
      end = AppendDigits(end, tenths % 10);
    } else {
      end = AppendDigits(end, static_cast<std::uint64_t>(value));
    }
    *end++ = ' ';
    end = AppendText(end, kUnits[unit]);
  }
  *end = 0;
  std::size_t len = static_cast<std::size_t>(end - text);
  if (len + 1 > size) return nullptr;
  std::memcpy(buffer, text, len + 1);
  return buffer;
}

char* StrFormatByteSizeA(DWORD bytes, char* buffer, UINT size) {
  return StrFormatByteSize64A(static_cast<LONGLONG>(bytes), buffer, size);
}

}  // extern "C"
