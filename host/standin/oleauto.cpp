// BSTRs, VARIANTs and the UTF conversions behind them.
#include "host/oleauto.h"

#include <pthread.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/standin/xmldom_text.h"

namespace korvex::standin {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// A BSTR's block: its room in units (for reuse), the text's length in bytes,
// the units, the terminator.  Blocks of short texts are kept per thread for
// reuse, as the platform's own BSTR cache does: a reply's walk makes and
// frees a few texts a node.
struct BlockHeader {
  std::uint32_t room;
  std::uint32_t bytes;
};
// SysStringByteLen (oleauto.h) reads the length right before the text.
static_assert(sizeof(BlockHeader) == 8 && offsetof(BlockHeader, bytes) == 4);

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCacheBlocks = false;  // so that the sanitizer sees every use after free
#else
constexpr bool kCacheBlocks = true;
#endif
constexpr std::uint32_t kRoomStep = 16;  // rooms of cached blocks: 16, 32, ... 256 units
constexpr std::uint32_t kRoomClasses = 16;
constexpr std::uint8_t kBlocksPerClass = 16;

// Plain data, so that reaching it costs no guard or initialisation call;
// the blocks a thread kept are freed when it ends (FreeCache).  The kept
// blocks of a room form a list through their first text units.
struct BlockCache {
  BlockHeader* heads[kRoomClasses];
  std::uint8_t counts[kRoomClasses];
  bool registered;
};
// The stand-in's library is loaded with the process, so its thread-local
// data can sit in the initial block, which makes each access cheap.
thread_local BlockCache t_cache __attribute__((tls_model("initial-exec")));

BlockHeader* NextKept(BlockHeader* block) {
  BlockHeader* next;
  std::memcpy(&next, block + 1, sizeof next);
  return next;
}

void SetNextKept(BlockHeader* block, BlockHeader* next) {
  std::memcpy(block + 1, &next, sizeof next);
}

pthread_key_t g_cacheKey;
pthread_once_t g_cacheKeyOnce = PTHREAD_ONCE_INIT;

void FreeCache(void* data) {
  BlockCache* cache = static_cast<BlockCache*>(data);
  for (std::uint32_t c = 0; c < kRoomClasses; ++c) {
    while (BlockHeader* block = cache->heads[c]) {
      cache->heads[c] = NextKept(block);
      std::free(block);
    }
    cache->counts[c] = 0;
  }
  cache->registered = false;  // a block freed later in the thread's end registers again
}

void MakeCacheKey() {
  if (pthread_key_create(&g_cacheKey, FreeCache) != 0) g_cacheKey = static_cast<pthread_key_t>(-1);
}

// Arranges for the thread's kept blocks to be freed when it ends; false
// when that cannot be arranged (blocks are then not kept).
__attribute__((noinline)) bool RegisterCache() {
  if (!t_cache.registered) {
    pthread_once(&g_cacheKeyOnce, MakeCacheKey);
    if (g_cacheKey == static_cast<pthread_key_t>(-1) || pthread_setspecific(g_cacheKey, &t_cache) != 0) return false;
    t_cache.registered = true;
  }
  return true;
}

// The process's main thread ends without the key's destructor: its blocks
// are freed when the library is unloaded.
__attribute__((destructor)) void FreeMainThreadCache() {
  FreeCache(&t_cache);
}

BlockHeader* HeaderOf(BSTR text) {
  return reinterpret_cast<BlockHeader*>(text) - 1;
}

BSTR AllocateBstr(std::size_t units) {
  std::uint32_t room;
  BlockHeader* header;
  if (kCacheBlocks && units <= kRoomStep * kRoomClasses) {
    std::uint32_t c = units == 0 ? 0 : static_cast<std::uint32_t>((units - 1) / kRoomStep);
    header = t_cache.heads[c];
    if (header != nullptr) {
      t_cache.heads[c] = NextKept(header);
      --t_cache.counts[c];
      BSTR text = reinterpret_cast<BSTR>(header + 1);
      text[units] = 0;
      return text;
    }
    room = (c + 1) * kRoomStep;
  } else {
    if (units > 0x3FFFFFF0u) return nullptr;
    room = static_cast<std::uint32_t>(units);
  }
  header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + (room + 1) * sizeof(char16_t)));
  if (header == nullptr) return nullptr;
  header->room = room;
  BSTR text = reinterpret_cast<BSTR>(header + 1);
  text[units] = 0;
  return text;
}

void FreeBstr(BSTR text) {
  BlockHeader* header = HeaderOf(text);
  std::uint32_t room = header->room;
  if (kCacheBlocks && room % kRoomStep == 0 && room - 1 < kRoomStep * kRoomClasses) {
    std::uint32_t c = room / kRoomStep - 1;
    if (t_cache.counts[c] < kBlocksPerClass && (t_cache.registered || RegisterCache())) {
      SetNextKept(header, t_cache.heads[c]);
      t_cache.heads[c] = header;
      ++t_cache.counts[c];
      return;
    }
  }
  std::free(header);
}

void SetByteLength(BSTR text, std::size_t units) {
  HeaderOf(text)->bytes = static_cast<std::uint32_t>(units * sizeof(char16_t));
  text[units] = 0;
}

// The code point of the UTF-8 sequence at `p` (at most `left` bytes) and its
// length; a malformed sequence gives U+FFFD and length 1.
char32_t NextCodePoint(const unsigned char* p, std::size_t left, std::size_t& length) {
  unsigned char c = p[0];
  length = 1;
  if (c < 0x80) return c;
  std::size_t need;
  char32_t cp;
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    need = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    need = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    need = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return kReplacement;
  }
  if (left < need) return kReplacement;
  for (std::size_t i = 1; i < need; ++i) {
    if ((p[i] & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  length = need;
  return cp;
}

}  // namespace

// True when none of the 8 bytes at `p` has its high bit set.
bool EightAscii(const void* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return (v & 0x8080808080808080ull) == 0;
}

std::size_t DecodeUtf8(const char* text, std::size_t size, char16_t* out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  std::size_t i = 0, n = 0;
  while (i < size) {
#if defined(__SSE2__)
    // Runs of ASCII, the bulk of every reply, sixteen bytes at a time.
    while (i + 16 <= size) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      if (_mm_movemask_epi8(bytes) != 0) break;
      __m128i zero = _mm_setzero_si128();
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), _mm_unpacklo_epi8(bytes, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n + 8), _mm_unpackhi_epi8(bytes, zero));
      i += 16, n += 16;
    }
#endif
    while (i + 8 <= size && EightAscii(p + i)) {
      for (int k = 0; k < 8; ++k) out[n + k] = p[i + k];
      i += 8, n += 8;
    }
    if (i >= size) break;
    if (p[i] < 0x80) {
      out[n++] = p[i++];
      continue;
    }
    std::size_t length;
    char32_t cp = NextCodePoint(p + i, size - i, length);
    i += length;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out[n++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out[n++] = static_cast<char16_t>(cp);
    }
  }
  return n;
}

std::size_t EncodeUtf8(const char16_t* text, std::size_t count, char* out) {
  char* o = out;
  for (std::size_t i = 0; i < count; ++i) {
    // Runs of ASCII four units at a time.
    while (i + 4 <= count) {
      std::uint64_t v;
      std::memcpy(&v, text + i, sizeof v);
      if ((v & 0xFF80FF80FF80FF80ull) != 0) break;
      o[0] = static_cast<char>(text[i]);
      o[1] = static_cast<char>(text[i + 1]);
      o[2] = static_cast<char>(text[i + 2]);
      o[3] = static_cast<char>(text[i + 3]);
      o += 4, i += 4;
    }
    if (i >= count) break;
    char32_t cp = text[i];
    if (cp < 0x80) {
      *o++ = static_cast<char>(cp);
      continue;
    }
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    if (cp < 0x800) {
      *o++ = static_cast<char>(0xC0 | (cp >> 6));
      *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *o++ = static_cast<char>(0xE0 | (cp >> 12));
      *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *o++ = static_cast<char>(0xF0 | (cp >> 18));
      *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return static_cast<std::size_t>(o - out);
}

void AppendUtf8(std::string& out, const char16_t* text, std::size_t count) {
  std::size_t old = out.size();
  out.resize(old + count * 3);  // each unit takes at most 3 bytes (a pair takes 4)
  out.resize(old + EncodeUtf8(text, count, &out[old]));
}

#if defined(__SSE2__)
// Widens the 16 bytes at `text` into `out` when all of them are ASCII;
// false, with `out` in any state, otherwise.
inline bool WidenAscii16(const char* text, char16_t* out) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  if (_mm_movemask_epi8(bytes) != 0) return false;
  __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
  return true;
}
#endif

BSTR BstrFromUtf8(const char* text, std::size_t size) {
  BSTR b = AllocateBstr(size);
  if (b == nullptr) return nullptr;
  std::size_t units = size;
#if defined(__SSE2__)
  if (size >= 16) {
    // Sixteen bytes at a time while they are ASCII, the last sixteen
    // overlapping those before them.
    bool ascii = true;
    std::size_t i = 0;
    for (; ascii && i + 16 <= size; i += 16) ascii = WidenAscii16(text + i, b + i);
    if (ascii && i < size) ascii = WidenAscii16(text + size - 16, b + size - 16);
    if (!ascii) units = DecodeUtf8(text, size, b);
    SetByteLength(b, units);
    return b;
  }
#endif
  if (size < 16) {
    // Names, ids and short values: widened in one pass while they are ASCII.
    unsigned char seen = 0;
    for (std::size_t i = 0; i < size; ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      seen |= c;
      b[i] = c;
    }
    if (seen >= 0x80) units = DecodeUtf8(text, size, b);
  } else {
    units = DecodeUtf8(text, size, b);
  }
  SetByteLength(b, units);
  return b;
}

std::string Utf8FromBstr(BSTR text) {
  std::string out;
  if (text != nullptr) AppendUtf8(out, text, SysStringLen(text));
  return out;
}

bool BstrEqualsUtf8(BSTR bstr, const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
  UINT units = SysStringLen(bstr);
  UINT i = 0;
  while (*p) {
    if (*p < 0x80) {
      if (i >= units || bstr[i] != *p) return false;
      ++i, ++p;
      continue;
    }
    std::size_t length;
    char32_t cp = NextCodePoint(p, std::strlen(reinterpret_cast<const char*>(p)), length);
    p += length;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      if (i + 1 >= units || bstr[i] != 0xD800 + (cp >> 10) || bstr[i + 1] != 0xDC00 + (cp & 0x3FF)) return false;
      i += 2;
    } else {
      if (i >= units || bstr[i] != cp) return false;
      ++i;
    }
  }
  return i == units;
}

}  // namespace korvex::standin

using korvex::standin::AllocateBstr;
using korvex::standin::SetByteLength;

extern "C" {

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return SysAllocStringLen(text, static_cast<UINT>(n));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT count) {
  BSTR b = AllocateBstr(count);
  if (b == nullptr) return nullptr;
  if (text != nullptr) std::memcpy(b, text, count * sizeof(OLECHAR));
  SetByteLength(b, count);
  return b;
}

void SysFreeString(BSTR text) {
  if (text != nullptr) korvex::standin::FreeBstr(text);
}

HRESULT VarBstrCmp(BSTR left, BSTR right, LCID /*locale*/, ULONG flags) {
  if (flags != 0) return E_INVALIDARG;
  UINT a = SysStringLen(left), b = SysStringLen(right);
  UINT n = a < b ? a : b;
  for (UINT i = 0; i < n; ++i) {
    if (left[i] != right[i]) return left[i] < right[i] ? VARCMP_LT : VARCMP_GT;
  }
  if (a == b) return VARCMP_EQ;
  return a < b ? VARCMP_LT : VARCMP_GT;
}

void VariantInit(VARIANT* value) {
  if (value == nullptr) return;
  std::memset(value, 0, sizeof *value);
  value->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* value) {
  if (value == nullptr) return E_INVALIDARG;
  if (value->vt == VT_BSTR) SysFreeString(value->bstrVal);
  VariantInit(value);
  return S_OK;
}

int MultiByteToWideChar(UINT /*codePage*/, DWORD /*flags*/, const char* text, int count, OLECHAR* out, int outCount) {
  if (text == nullptr || outCount < 0) return 0;
  std::size_t size = count < 0 ? std::strlen(text) + 1 : static_cast<std::size_t>(count);
  if (outCount == 0) {
    // Count without writing: decode in pieces into a small buffer.
    char16_t piece[256];
    std::size_t units = 0, done = 0;
    while (done < size) {
      std::size_t take = size - done < 128 ? size - done : 128;
      // Never split a sequence: back off to the start of the last one.
      while (take < size - done && take > 0 && (static_cast<unsigned char>(text[done + take]) & 0xC0) == 0x80) --take;
      if (take == 0) take = size - done < 4 ? size - done : 4;
      units += korvex::standin::DecodeUtf8(text + done, take, piece);
      done += take;
    }
    return static_cast<int>(units);
  }
  if (static_cast<std::size_t>(outCount) >= size) {
    return static_cast<int>(korvex::standin::DecodeUtf8(text, size, out));
  }
  std::u16string all(size, u'\0');
  std::size_t units = korvex::standin::DecodeUtf8(text, size, all.data());
  if (units > static_cast<std::size_t>(outCount)) return 0;
  std::memcpy(out, all.data(), units * sizeof(OLECHAR));
  return static_cast<int>(units);
}

}  // extern "C"

int WideCharToMultiByte(UINT /*codePage*/, DWORD /*flags*/, const OLECHAR* text, int count, char* out, int outSize,
                        const char* /*defaultChar*/, BOOL* usedDefault) {
  if (usedDefault != nullptr) *usedDefault = FALSE;
  if (text == nullptr || outSize < 0) return 0;
  std::size_t units = 0;
  if (count < 0) {
    while (text[units] != 0) ++units;
    ++units;  // the terminator
  } else {
    units = static_cast<std::size_t>(count);
  }
  // When the output has room for the longest form, encode straight into it.
  if (out != nullptr && units * 3 <= static_cast<std::size_t>(outSize)) {
    return static_cast<int>(korvex::standin::EncodeUtf8(text, units, out));
  }
  std::string encoded;
  korvex::standin::AppendUtf8(encoded, text, units);
  const char* bytes = encoded.data();
  std::size_t size = encoded.size();
  if (outSize == 0) return static_cast<int>(size);
  if (out == nullptr || size > static_cast<std::size_t>(outSize)) return 0;
  std::memcpy(out, bytes, size);
  return static_cast<int>(size);
}
