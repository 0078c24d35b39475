// Util::TString, the host's reference-counted, copy-on-write narrow string.
// Include it through host/utilitieslib.h, which completes it.
//
// The buffer layout is shared by every library of the host process: strings
// made by the host are shared, changed and released by the module and the
// other way round, so the members below are inline and work on the layout
// directly, while allocation, release, formatting, comparison, search,
// trimming and string-table lookup are UtilitiesLib's.
//
// A string object is one pointer to the first character of its buffer.  The
// block holds, in this order: a 16-bit reference count, an 8-bit flags field,
// an 8-bit overhead (always 20), the used size (length + 1), the block size,
// a 32-bit guard, the text with its terminator and free room, and a closing
// guard in the last four bytes.  A null pointer counts as the empty string.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/platform.h"

namespace Util {

class TString;
class Status;

// How two texts are compared: 0 compares them exactly, 1 ignores the case of
// ASCII letters.
enum CaseSensitivity { kCaseSensitive = 0, kCaseInsensitive = 1 };

// Takes a block of at least `size` bytes for a string buffer; may enlarge
// `size` to what it granted.  Returns null when no memory is left.
void* TStringAllocatorMemAllocate(std::uint32_t& size);
// Gives back a block that TStringAllocatorMemAllocate (or the memory
// manager's reallocation of it) made, with its granted size.
void TStringAllocatorMemRelease(void* block, std::uint32_t size);

// The process's memory manager: the blocks of formatted texts, converted
// texts and string buffers being grown.
class IMemoryManager {
 public:
  virtual ~IMemoryManager() = default;
  virtual void* Allocate(std::size_t size) = 0;
  // Grows or shrinks `block` to `size` bytes keeping its contents; returns the
  // (possibly moved) block, or null (the old block then stays valid).
  virtual void* Reallocate(void* block, std::size_t size) = 0;
  virtual void Release(void* block) = 0;
};
IMemoryManager* GetMemoryManager();

// printf-style formatting into a block of the memory manager, which the
// caller releases through GetMemoryManager()->Release.  Null on failure.
char* FormatStringV(const char* format, va_list args);
// Returns 0 when the texts are equal under `sensitivity`, less than 0 when
// `a` sorts first, more than 0 otherwise.  Null counts as "".
int CompareStrings(const char* a, const char* b, CaseSensitivity sensitivity);
// Position of the first occurrence of `find` in `text` at or after `start`,
// or -1.  An empty `find` is never found.
int FindString(const char* text, const char* find, int start, CaseSensitivity sensitivity);
// Remove white space from the start (end) of the text in place.
void TrimLeft(char* text);
void TrimRight(char* text);
// A BSTR converted to the ANSI code page, in a block of the memory manager;
// null for a null or empty BSTR.
char* AllocStringFromBSTR(BSTR text);

// Loads a string-table entry of a library's resources.
class IResourceManager {
 public:
  virtual ~IResourceManager() = default;
  // Stores the text of entry `stringId` of table `tableId` of `instance`'s
  // resources of `resourceType` into `out`.  Fails when the library, the table
  // or the entry does not exist; `out` is then unchanged.
  virtual Status LoadString(HINSTANCE instance, short tableId, short stringId, TString& out, int resourceType) = 0;
};
IResourceManager* GetResourceManager();

namespace LocalOps {
// Logs `status` when it failed, with `context` naming the caller's area.
void ReportStatus(const Status& status, int context);
}  // namespace LocalOps

// Counters of the string allocator, for tests that watch buffer growth.
struct TStringAllocatorCounters {
  std::uint64_t allocations = 0;
  std::uint64_t releases = 0;
  std::uint64_t reallocations = 0;
  std::uint64_t bytesRequested = 0;
};
TStringAllocatorCounters GetTStringAllocatorCounters();

class TString {
 public:
  enum : std::uint8_t { kFlagMade = 0x01, kFlagStatic = 0x08 };
  enum : std::uint32_t { kOverhead = 20, kGuard = 0xFDFDFDFDu };
  enum : std::uint16_t { kMaxShares = 0xFFFF };

  struct Header {
    std::uint16_t refs;
    std::uint8_t flags;
    std::uint8_t overhead;
    std::uint32_t used;
    std::uint32_t blockSize;
    std::uint32_t guard;
  };
  static_assert(sizeof(Header) == 16, "the buffer header is 16 bytes");

  TString() : m_p(EmptyText()) {}
  TString(const char* text) : m_p(EmptyText()) { SetExact(text, text ? std::strlen(text) : 0); }
  TString(const char* text, int count) : m_p(EmptyText()) { Assign(text, count); }
  TString(const TString& other) : m_p(EmptyText()) { Share(other); }
  TString(TString&& other) noexcept : m_p(other.m_p) { other.m_p = EmptyText(); }
  explicit TString(char c) : m_p(EmptyText()) {
    if (c != 0) SetExact(&c, 1);
  }
  TString(const wchar_t* wide) : m_p(EmptyText()) { AssignWide(wide); }
  TString(HINSTANCE instance, short table, short id) : m_p(EmptyText()) { LoadStringA(instance, table, id); }
  ~TString() { Release(); }

  TString& operator=(const TString& other) {
    if (other.m_p != m_p || m_p == nullptr) {
      Release();
      Share(other);
    }
    return *this;
  }
  TString& operator=(TString&& other) noexcept {
    if (&other != this) {
      Release();
      m_p = other.m_p;
      other.m_p = EmptyText();
    }
    return *this;
  }
  TString& operator=(const char* text) {
    if (text != nullptr && text == m_p) return *this;
    if (text == nullptr || *text == 0) {
      Release();
      return *this;
    }
    if (Inside(text)) {
      // The source lies in this very buffer, which others may share.
      TString copy(text);
      return *this = copy;
    }
    std::size_t len = std::strlen(text);
    char* buf = GetBuffer(true, static_cast<std::uint32_t>(len + 1));
    if (buf == nullptr) return *this;
    std::memcpy(buf, text, len + 1);
    Head()->used = static_cast<std::uint32_t>(len + 1);
    return *this;
  }
  TString& operator=(char c) {
    char text[2] = {c, 0};
    return *this = text;
  }

  // Copies at most `count` characters of `text`, fewer when it ends first.
  void Assign(const char* text, int count) {
    if (text == nullptr || *text == 0 || count <= 0) {
      Empty();
      return;
    }
    const void* end = std::memchr(text, 0, static_cast<std::size_t>(count));
    std::size_t len = end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - text)
                                     : static_cast<std::size_t>(count);
    if (Inside(text)) {
      TString copy(text, static_cast<int>(len));
      *this = copy;
      return;
    }
    char* buf = GetBuffer(true, static_cast<std::uint32_t>(len + 1));
    if (buf == nullptr) return;
    std::memcpy(buf, text, len);
    buf[len] = 0;
    Head()->used = static_cast<std::uint32_t>(len + 1);
  }

  void AssignBSTR(BSTR text) {
    char* converted = (text != nullptr && text[0] != 0) ? AllocStringFromBSTR(text) : nullptr;
    if (converted == nullptr) {
      Empty();
      return;
    }
    *this = converted;
    GetMemoryManager()->Release(converted);
  }

  // Drops this object's reference and points it at the shared empty string.
  void Release() {
    if (m_p != nullptr) {
      Header* h = Head();
      if (!(h->flags & kFlagStatic)) {
        if (h->refs >= 2) {
          --h->refs;
        } else {
          TStringAllocatorMemRelease(h, h->blockSize);
        }
      }
    }
    m_p = EmptyText();
  }

  void Empty() {
    if (m_p == nullptr) m_p = EmptyText();
    if (m_p == nullptr) return;
    Header* h = Head();
    if (h->used <= 1) return;
    char* buf = GetBuffer(true, 1);
    if (buf == nullptr) return;
    buf[0] = 0;
    Head()->used = 1;
  }

  const char* c_str() const { return m_p ? m_p : ""; }
  operator const char*() const { return c_str(); }
  int GetLength() const { return m_p ? static_cast<int>(Head()->used) - 1 : 0; }
  bool IsEmpty() const { return GetLength() == 0; }
  char GetAt(int i) const { return (i >= 0 && i < GetLength()) ? m_p[i] : 0; }
  char operator[](int i) const { return GetAt(i); }

  bool operator==(const TString& other) const { return CompareStrings(c_str(), other.c_str(), kCaseSensitive) == 0; }
  bool operator==(const char* other) const { return CompareStrings(c_str(), other, kCaseSensitive) == 0; }
  bool operator!=(const TString& other) const { return !(*this == other); }
  bool operator!=(const char* other) const { return !(*this == other); }
  bool operator<(const TString& other) const { return CompareStrings(c_str(), other.c_str(), kCaseSensitive) < 0; }

  TString& operator+=(const TString& other) {
    if (other.IsEmpty()) return *this;
    if (IsEmpty()) return *this = other;
    TString keep(other);  // shares, so `other` survives a grown buffer even when it is *this
    AppendBytes(keep.c_str(), static_cast<std::size_t>(keep.GetLength()));
    return *this;
  }
  TString& operator+=(const char* text) {
    if (text == nullptr || *text == 0) return *this;
    if (Inside(text)) {
      TString copy(text);
      return *this += copy;
    }
    AppendBytes(text, std::strlen(text));
    return *this;
  }
  TString& operator+=(char c) {
    if (c != 0) AppendBytes(&c, 1);
    return *this;
  }

  // printf conventions; when no text comes back the string is unchanged.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
  }
  void FormatV(const char* format, va_list args) {
    char* text = FormatStringV(format, args);
    if (text == nullptr) return;
    *this = text;
    GetMemoryManager()->Release(text);
  }

  // Replaces the placeholders %1 to %9 of `format` by the texts given, which
  // are `const char*` or `TString`.  A placeholder whose argument is null, or
  // that has no argument, stays as it is; an inserted text is not searched
  // again; only one digit is read, so "%12" is "%1" followed by "2".
  template <class... Args>
  void FormatPositional(const TString& format, const Args&... args) {
    const char* argv[] = {ArgText(args)..., nullptr};
    FormatPositionalArray(format, argv, sizeof...(Args));
  }
  // The format and the arguments may be this string or texts inside it (or
  // inside each other): the text is made in a string of its own, and this
  // string takes it only at the end, so each stays valid while it is read.
  void FormatPositionalArray(const TString& format, const char* const* argv, int argc) {
    TString text(format);
    int pos = FindString(text.c_str(), "%", 0, kCaseInsensitive);
    while (pos >= 0) {
      char next = text.GetAt(pos + 1);
      int advance = 1;
      if (next >= '1' && next <= '9') {
        int index = next - '1';
        const char* arg = index < argc ? argv[index] : nullptr;
        if (arg != nullptr) {
          advance = static_cast<int>(std::strlen(arg));
          text.Replace(pos, 2, arg);
        }
      }
      pos = FindString(text.c_str(), "%", pos + advance, kCaseInsensitive);
    }
    *this = text;
  }

  // Text of a string-table entry of `instance`'s resources; on failure the
  // string is unchanged.  The failure is reported (and logged) by the host.
  void LoadStringA(HINSTANCE instance, short table, short id);

  TString Mid(int start, int count) const {
    int len = GetLength();
    if (len == 0 || start < 0 || start >= len) return TString();
    if (count == -1) count = len - start;
    if (count <= 0) return TString();
    if (count > len - start) count = len - start;
    return TString(c_str() + start, count);
  }
  TString Mid(int start) const { return Mid(start, GetLength() - start); }
  TString Left(int n) const { return Mid(0, n); }
  TString Right(int n) const { return Mid(GetLength() - n, n); }

  // Removes `count` characters at `pos` (a negative count: through the end);
  // returns the new length.
  int Delete(int pos, int count) {
    int len = GetLength();
    if (pos < 0 || pos >= len || count == 0) return len;
    char* buf = GetBuffer(false, static_cast<std::uint32_t>(len + 1));
    if (buf == nullptr) return 0;
    if (count < 0 || count >= len - pos) {
      buf[pos] = 0;
      len = pos;
    } else {
      std::memmove(buf + pos, buf + pos + count, static_cast<std::size_t>(len - pos - count + 1));
      len -= count;
    }
    Head()->used = static_cast<std::uint32_t>(len + 1);
    return len;
  }

  // Replaces `count` characters at `pos` by `text`; a count reaching past the
  // end replaces through the end.  Returns the new length.
  int Replace(int pos, int count, const char* text) {
    int len = GetLength();
    if (text == nullptr || pos < 0 || pos >= len || count <= 0) return len;
    if (count > len - pos) count = len - pos;
    if (Inside(text)) {
      TString copy(text);
      return Replace(pos, count, copy.c_str());
    }
    int add = static_cast<int>(std::strlen(text));
    int newLen = len - count + add;
    char* buf = GetBuffer(false, static_cast<std::uint32_t>(newLen + 1));
    if (buf == nullptr) return 0;
    std::memmove(buf + pos + add, buf + pos + count, static_cast<std::size_t>(len - pos - count + 1));
    std::memcpy(buf + pos, text, static_cast<std::size_t>(add));
    Head()->used = static_cast<std::uint32_t>(newLen + 1);
    return newLen;
  }

  // Replaces every occurrence of `find`; returns the number of replacements.
  // A replacement that holds `find` is not searched again.
  int ReplaceAll(const char* find, const char* with, CaseSensitivity sensitivity) {
    if (find == nullptr || *find == 0) return 0;
    TString findCopy(find), withCopy(with ? with : "");
    int findLen = findCopy.GetLength();
    int count = 0;
    int pos = FindString(c_str(), findCopy.c_str(), 0, sensitivity);
    while (pos >= 0) {
      Replace(pos, findLen, withCopy.c_str());
      ++count;
      pos = FindString(c_str(), findCopy.c_str(), pos + withCopy.GetLength(), sensitivity);
    }
    return count;
  }

  void TrimLeft() {
    if (!IsSpace(GetAt(0))) return;
    char* buf = GetBuffer(false, static_cast<std::uint32_t>(GetLength() + 1));
    if (buf == nullptr) return;
    Util::TrimLeft(buf);
    Head()->used = static_cast<std::uint32_t>(std::strlen(buf) + 1);
  }
  void TrimRight() {
    int len = GetLength();
    if (len == 0 || !IsSpace(GetAt(len - 1))) return;
    char* buf = GetBuffer(false, static_cast<std::uint32_t>(len + 1));
    if (buf == nullptr) return;
    Util::TrimRight(buf);
    Head()->used = static_cast<std::uint32_t>(std::strlen(buf) + 1);
  }

  // Clears `out`, then appends each run of characters between delimiters;
  // returns the number of tokens.
  int Tokenize(const char* delimiters, std::vector<TString>& out) const {
    out.clear();
    const char* s = c_str();
    const char* d = delimiters ? delimiters : "";
    while (*s) {
      s += std::strspn(s, d);
      if (*s == 0) break;
      std::size_t run = std::strcspn(s, d);
      out.emplace_back(s, static_cast<int>(run));
      s += run;
    }
    return static_cast<int>(out.size());
  }

  void CopyTo(char* buffer) const {
    if (buffer != nullptr) std::memcpy(buffer, c_str(), static_cast<std::size_t>(GetLength() + 1));
  }

  // The buffer header, for the host's allocator and for tests; null when the
  // string points at nothing after a failed allocation.
  const Header* GetHeader() const { return m_p ? Head() : nullptr; }

  // Capacity class of a need of `n` bytes.
  static std::uint32_t CapacityClass(std::uint32_t n) {
    if (n <= 32) return 32;
    if (n <= 4096) {
      std::uint32_t c = 32;
      while (c < n) c <<= 1;
      return c;
    }
    return (n / 4096) * 4096 + 4096;
  }

 private:
  Header* Head() const { return reinterpret_cast<Header*>(m_p - sizeof(Header)); }
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
  bool Inside(const char* text) const {
    if (m_p == nullptr || text == nullptr) return false;
    const char* begin = reinterpret_cast<const char*>(Head());
    return text >= begin && text < begin + Head()->blockSize;
  }

  static const char* ArgText(const char* text) { return text; }
  static const char* ArgText(const TString& text) { return text.c_str(); }

  // The module's shared empty string: a static buffer made on first use and
  // never released.
  static char* EmptyText() {
    static char* empty = MakeEmptyText();
    return empty;
  }
  static char* MakeEmptyText() {
    std::uint32_t size = 22;
    void* block = TStringAllocatorMemAllocate(size);
    if (block == nullptr) return nullptr;
    Header* h = static_cast<Header*>(block);
    h->refs = 1;
    h->flags = kFlagMade | kFlagStatic;
    h->overhead = kOverhead;
    h->used = 1;
    h->blockSize = size;
    h->guard = kGuard;
    char* text = reinterpret_cast<char*>(h + 1);
    text[0] = 0;
    WriteClosingGuard(h);
    return text;
  }
  static void WriteClosingGuard(Header* h) {
    std::uint32_t guard = kGuard;
    std::memcpy(reinterpret_cast<char*>(h) + h->blockSize - 4, &guard, 4);
  }

  // A fresh buffer for exactly `n` bytes (terminator included) holding the
  // empty text; null when the allocator has no block.
  static char* NewExact(std::uint32_t n) {
    if (n == 0) n = 1;
    std::uint32_t size = n + 21;
    if (size & 1) --size;
    return NewBlock(size);
  }
  static char* NewBlock(std::uint32_t size) {
    void* block = TStringAllocatorMemAllocate(size);
    if (block == nullptr) return nullptr;
    Header* h = static_cast<Header*>(block);
    h->refs = 1;
    h->flags = kFlagMade;
    h->overhead = kOverhead;
    h->used = 1;
    h->blockSize = size;
    h->guard = kGuard;
    char* text = reinterpret_cast<char*>(h + 1);
    text[0] = 0;
    WriteClosingGuard(h);
    return text;
  }

  // Makes the buffer writable for a need of `n` bytes (terminator included):
  // unshared and big enough.  With `discard` the old contents may go.
  // Returns the writable text, or null (the string then points at nothing).
  char* GetBuffer(bool discard, std::uint32_t n) {
    if (m_p == nullptr) m_p = EmptyText();
    if (m_p == nullptr) return nullptr;
    Header* h = Head();
    bool isStatic = (h->flags & kFlagStatic) != 0;
    if (h->refs < 2 && !isStatic) {
      if (n > h->blockSize - h->overhead) {
        std::uint32_t size = h->overhead + CapacityClass(n);
        void* grown = GetMemoryManager()->Reallocate(h, size);
        if (grown == nullptr) {
          TStringAllocatorMemRelease(h, h->blockSize);
          m_p = nullptr;
          return nullptr;
        }
        h = static_cast<Header*>(grown);
        h->blockSize = size;
        WriteClosingGuard(h);
        m_p = reinterpret_cast<char*>(h + 1);
      }
      return m_p;
    }
    if (!discard && !isStatic) {
      if (n < h->used) n = h->used;
      std::uint32_t size = CapacityClass(n) + kOverhead;
      if (size < h->blockSize) size = h->blockSize;
      char* text = NewBlock(size);
      if (text == nullptr) {
        --h->refs;
        m_p = nullptr;
        return nullptr;
      }
      Header* nh = reinterpret_cast<Header*>(text - sizeof(Header));
      std::uint32_t granted = nh->blockSize;
      std::memcpy(nh, h, sizeof(Header) + h->used);
      nh->flags = static_cast<std::uint8_t>(nh->flags & ~kFlagStatic);
      nh->refs = 1;
      nh->blockSize = granted;
      WriteClosingGuard(nh);
      --h->refs;
      m_p = text;
      return m_p;
    }
    char* text = NewExact(n);
    if (!isStatic) --h->refs;
    m_p = text;
    return m_p;
  }

  void SetExact(const char* text, std::size_t len) {
    if (len == 0) return;
    char* buf = NewExact(static_cast<std::uint32_t>(len + 1));
    m_p = buf;
    if (buf == nullptr) return;
    std::memcpy(buf, text, len);
    buf[len] = 0;
    Head()->used = static_cast<std::uint32_t>(len + 1);
  }

  // Shares the other string's buffer; a static buffer is shared uncounted, and
  // a buffer whose count is saturated is copied instead of shared.
  void Share(const TString& other) {
    if (other.m_p == nullptr) {
      m_p = EmptyText();
      return;
    }
    Header* h = other.Head();
    if (h->flags & kFlagStatic) {
      m_p = other.m_p;
    } else if (h->refs >= kMaxShares) {
      SetExact(other.m_p, h->used - 1);
    } else {
      ++h->refs;
      m_p = other.m_p;
    }
  }

  void AppendBytes(const char* text, std::size_t add) {
    int len = GetLength();
    char* buf = GetBuffer(false, static_cast<std::uint32_t>(len + add + 1));
    if (buf == nullptr) return;
    std::memcpy(buf + len, text, add);
    buf[len + add] = 0;
    Head()->used = static_cast<std::uint32_t>(len + add + 1);
  }

  void AssignWide(const wchar_t* wide) {
    if (wide == nullptr || *wide == 0) return;
    int need = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (need <= 1) return;
    char* buf = GetBuffer(true, static_cast<std::uint32_t>(need));
    if (buf == nullptr) return;
    int got = WideCharToMultiByte(CP_ACP, 0, wide, -1, buf, need, nullptr, nullptr);
    if (got <= 1) {
      buf[0] = 0;
      Head()->used = 1;
      return;
    }
    Head()->used = static_cast<std::uint32_t>(std::strlen(buf) + 1);
  }

  char* m_p;
};

inline TString operator+(const TString& a, const TString& b) {
  TString r(a);
  r += b;
  return r;
}
inline TString operator+(const TString& a, const char* b) {
  TString r(a);
  r += b;
  return r;
}
inline TString operator+(const char* a, const TString& b) {
  TString r(a);
  r += b;
  return r;
}
inline bool operator==(const char* a, const TString& b) {
  return b == a;
}

}  // namespace Util
