// The platform's C run-time calls over POSIX.
#include "host/crt.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

// Offers two platform calls, file status and path splitting, on top of POSIX. They report failure
// differently: _stat32 returns -1 and leaves the reason in errno, while _splitpath_s returns the
// error code itself and empties the caller's buffers.
extern "C" int _stat32(const char* path, struct _stat32* buffer) {
  if (path == nullptr || buffer == nullptr) {
    errno = EINVAL;
    return -1;
  }
  struct stat st {};
  if (::stat(path, &st) != 0) return -1;
  // The size field has 32 bits, so a file above 2147483647 bytes is refused rather than reported
  // with a wrapped size.
  if (st.st_size < 0 || st.st_size > INT32_MAX) {
    errno = EOVERFLOW;
    return -1;
  }
  buffer->st_mode = static_cast<unsigned short>(st.st_mode & 0xFFFF);
  buffer->st_size = static_cast<std::int32_t>(st.st_size);
  return 0;
}

namespace {

struct PathPart {
  char* buffer;
  std::size_t size;
  const char* begin;
  const char* end;
};

// Null with size 0 skips the part; a null with a size, or a buffer of size
// 0, is a misuse.
bool Agrees(const PathPart& part) {
  return (part.buffer == nullptr) == (part.size == 0);
}

}  // namespace

extern "C" int _splitpath_s(const char* path, char* drive, std::size_t driveSize, char* dir, std::size_t dirSize,
                            char* fname, std::size_t fnameSize, char* ext, std::size_t extSize) {
  PathPart parts[4] = {{drive, driveSize, nullptr, nullptr},
                       {dir, dirSize, nullptr, nullptr},
                       {fname, fnameSize, nullptr, nullptr},
                       {ext, extSize, nullptr, nullptr}};
  auto clear = [&parts]() {
    for (PathPart& part : parts) {
      if (part.buffer != nullptr && part.size > 0) part.buffer[0] = 0;
    }
  };
  bool agree = true;
  for (const PathPart& part : parts) agree = agree && Agrees(part);
  // Checked after the loop has seen the four parts, so clear() empties whichever buffers are
  // usable before the error is returned.
  if (path == nullptr || !agree) {
    clear();
    return EINVAL;
  }

  const char* end = path + std::strlen(path);
  const char* slash = std::strrchr(path, '/');
  const char* nameBegin = slash ? slash + 1 : path;
  // The search starts at the name, so a dot in a directory is not taken for an extension.
  // "a.b/c.tar.gz" gives "a.b/", "c.tar" and ".gz"; ".profile" gives an empty name and the
  // extension ".profile".
  const char* dot = std::strrchr(nameBegin, '.');
  const char* nameEnd = dot ? dot : end;
  // These paths carry no drive, so that part is an empty range.
  parts[0].begin = parts[0].end = path;
  parts[1].begin = path;
  parts[1].end = nameBegin;
  parts[2].begin = nameBegin;
  parts[2].end = nameEnd;
  parts[3].begin = nameEnd;
  parts[3].end = end;

  for (const PathPart& part : parts) {
    // The comparison is >= because the terminator needs a byte: ".gz" needs a size of 4. Sizes are
    // checked before anything is copied, so no partial split is left behind.
    if (part.buffer != nullptr && static_cast<std::size_t>(part.end - part.begin) >= part.size) {
      clear();
      return ERANGE;
    }
  }
  for (PathPart& part : parts) {
    if (part.buffer == nullptr) continue;
    std::size_t n = static_cast<std::size_t>(part.end - part.begin);
    std::memcpy(part.buffer, part.begin, n);
    part.buffer[n] = 0;
  }
  return 0;
}
