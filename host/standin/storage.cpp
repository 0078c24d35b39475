// Structured storage: the host's storages, the storage files they are
// committed to, and reading such a file back.
//
// A storage file holds one storage: the eight bytes "KXSTG1\0\0", then the
// storage as its streams and then its sub-storages, each list a 32-bit
// count followed by its entries in name order; an entry is a 32-bit name
// length and the name's bytes, then a stream's 64-bit length and bytes, or
// a sub-storage written the same way.  Numbers are little-endian.
#include "host/standin/storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "host/oleauto.h"
#include "host/utilitieslib.h"

namespace korvex::standin {
namespace {

// Turns a tree of named streams and sub-storages into the bytes of a storage file and back, and
// provides the reference-counted object through which callers copy and commit such a tree.
// Creating a storage writes an empty file at once and returns an object tied to that path; later
// commits rewrite the whole file from memory. Copying merges one tree into another in memory and
// touches no file until the target is committed. Reading checks the magic, walks the tree
// recursively with a bounds check before each read, and hands over the result only if the bytes
// are used up exactly.
constexpr char kMagic[8] = {'K', 'X', 'S', 'T', 'G', '1', 0, 0};
// Deeper trees than this are not read (a file made to exhaust the stack).
constexpr int kMaxDepth = 64;

// Shifts out the lowest byte first, so the layout does not depend on the machine: 0x01020304
// becomes 04 03 02 01.
void Put32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void Put64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Must write fields in exactly the order that Reader::Storage takes them. An empty storage is just
// two zero counts, eight bytes.
void PutStorage(std::string& out, const sim::StorageContents& contents) {
  Put32(out, static_cast<std::uint32_t>(contents.streams.size()));
  for (const auto& [name, bytes] : contents.streams) {
    Put32(out, static_cast<std::uint32_t>(name.size()));
    out += name;
    Put64(out, bytes.size());
    out += bytes;
  }
  Put32(out, static_cast<std::uint32_t>(contents.storages.size()));
  for (const auto& [name, storage] : contents.storages) {
    Put32(out, static_cast<std::uint32_t>(name.size()));
    out += name;
    PutStorage(out, storage);
  }
}

class Reader {
 public:
  // Keeps a reference, not a copy, so the string must outlive the reader. It must also be at least
  // as long as the magic, because reading starts behind it and Left() would wrap around on a
  // shorter string.
  explicit Reader(const std::string& bytes) : m_bytes(bytes) {}

  bool Storage(sim::StorageContents& contents, int depth, std::string& error) {
    // The outermost storage has depth 0, so depth 64 is still read and depth 65 is refused.
    if (depth > kMaxDepth) return Fail(error, "storages nested too deep");
    std::uint32_t streams = 0;
    if (!Get32(streams)) return Fail(error, "the file ends inside a storage");
    // The count comes from the file and nothing is reserved for it, so an overstated count simply
    // fails at the first entry that is not there.
    for (std::uint32_t i = 0; i < streams; ++i) {
      std::string name;
      std::uint64_t size = 0;
      // Comparing the size with Left() before use keeps `m_at` within the string and makes the
      // narrowing to size_t below lossless.
      if (!Name(name) || !Get64(size) || size > Left()) return Fail(error, "a stream runs past the end of the file");
      contents.streams[name] = m_bytes.substr(m_at, static_cast<std::size_t>(size));
      m_at += static_cast<std::size_t>(size);
    }
    std::uint32_t storages = 0;
    if (!Get32(storages)) return Fail(error, "the file ends inside a storage");
    for (std::uint32_t i = 0; i < storages; ++i) {
      std::string name;
      if (!Name(name)) return Fail(error, "a storage's name runs past the end of the file");
      // A repeated sub-storage name is read into the same entry, while a repeated stream name
      // replaces the earlier bytes.
      if (!Storage(contents.storages[name], depth + 1, error)) return false;
    }
    return true;
  }

  bool AtEnd() const { return m_at == m_bytes.size(); }

 private:
  static bool Fail(std::string& error, const char* why) {
    // Keeps the first reason, so `error` has to be empty when reading starts.
    if (error.empty()) error = why;
    return false;
  }
  std::size_t Left() const { return m_bytes.size() - m_at; }
  bool Get32(std::uint32_t& value) {
    if (Left() < 4) return false;
    value = 0;
    // The step through unsigned char matters: a byte such as 0xFF could otherwise be sign-extended
    // and set all the higher bits.
    for (int i = 0; i < 4; ++i)
      value |= static_cast<std::uint32_t>(static_cast<unsigned char>(m_bytes[m_at + i])) << (8 * i);
    m_at += 4;
    return true;
  }
  bool Get64(std::uint64_t& value) {
    if (Left() < 8) return false;
    value = 0;
    for (int i = 0; i < 8; ++i)
      value |= static_cast<std::uint64_t>(static_cast<unsigned char>(m_bytes[m_at + i])) << (8 * i);
    m_at += 8;
    return true;
  }
  bool Name(std::string& name) {
    std::uint32_t length = 0;
    if (!Get32(length) || length > Left()) return false;
    name = m_bytes.substr(m_at, length);
    m_at += length;
    return true;
  }

  const std::string& m_bytes;
  std::size_t m_at = sizeof kMagic;
};

// Streams of the same name are replaced, sub-storages of the same name are merged in turn, and
// whatever only `into` holds stays. Indexing creates missing sub-storages, so empty ones are
// carried over too.
void Merge(sim::StorageContents& into, const sim::StorageContents& from) {
  for (const auto& [name, bytes] : from.streams) into.streams[name] = bytes;
  for (const auto& [name, storage] : from.storages) Merge(into.storages[name], storage);
}

// Maps an errno from making a file to a storage result; ELOOP counts as access denied because
// WriteStorageFile refuses to open a link.
HRESULT StorageError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
    case EROFS:
      return STG_E_ACCESSDENIED;
    case ENOSPC:
    case EDQUOT:
      return STG_E_MEDIUMFULL;
    default:
      return STG_E_WRITEFAULT;
  }
}

}  // namespace

std::string StorageFileBytes(const sim::StorageContents& contents) {
  std::string bytes(kMagic, sizeof kMagic);
  PutStorage(bytes, contents);
  return bytes;
}

bool WriteStorageFile(const std::string& path, const sim::StorageContents& contents) {
  const std::string bytes = StorageFileBytes(contents);
  // An existing file is emptied here, before the first byte is written. O_NOFOLLOW makes the open
  // fail when the last part of the path is a symbolic link.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  // write may take only part of the bytes, so the loop goes on from `done`; a call interrupted by
  // a signal is repeated.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing sets no errno, so it is reported as a full disk. The value is
      // saved because the clean-up calls can overwrite errno before the caller reads it.
      int error = n < 0 ? errno : ENOSPC;
      // A file written in part holds nothing of the storage.
      [[maybe_unused]] int cleared = ::ftruncate(fd, 0);
      ::close(fd);
      errno = error;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts.
  return ::close(fd) == 0;
}

HostStorage::HostStorage(sim::StorageContents contents, std::string file, bool copyFails)
    : m_contents(std::move(contents)), m_file(std::move(file)), m_copyFails(copyFails) {}

HRESULT HostStorage::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IStorage) {
    AddRef();
    *object = static_cast<IStorage*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG HostStorage::AddRef() {
  return ++m_refs;
}

ULONG HostStorage::Release() {
  // The count is kept in a local because the members are gone after `delete this`.
  ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

HRESULT HostStorage::CopyTo(DWORD excludeCount, const IID* excluded, SNB excludedNames, IStorage* destination) {
  // Exclusions are refused rather than ignored, so a caller never gets more copied than it asked
  // for.
  if (excludeCount != 0 || excluded != nullptr || excludedNames != nullptr) return STG_E_INVALIDPARAMETER;
  // The cast gives null both for a null destination and for another implementation of IStorage,
  // whose contents could not be reached here.
  auto* target = dynamic_cast<HostStorage*>(destination);
  if (target == nullptr) return STG_E_INVALIDPOINTER;
  if (m_copyFails) {
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventGeneral)("A storage refused to be copied.");
    return STG_E_ACCESSDENIED;
  }
  if (target != this) Merge(target->m_contents, m_contents);
  return S_OK;
}

HRESULT HostStorage::Commit(DWORD flags) {
  if (flags != STGC_DEFAULT) return STG_E_INVALIDFLAG;
  // A storage without a file lives only in memory, so committing it succeeds with nothing to do.
  if (m_file.empty()) return S_OK;
  if (!WriteStorageFile(m_file, m_contents)) {
    // Copied before logging, which may change errno.
    int error = errno;
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventGeneral)
    ("The storage file %s cannot be written: %s.", m_file.c_str(), std::strerror(error));
    return error == ENOSPC || error == EDQUOT ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
  }
  return S_OK;
}

}  // namespace korvex::standin

HRESULT StgCreateStorageEx(const OLECHAR* path, DWORD mode, DWORD format, DWORD attributes, void* options,
                           void* security, REFIID iid, void** storage) {
  if (storage == nullptr) return STG_E_INVALIDPOINTER;
  *storage = nullptr;
  if (path == nullptr || format != STGFMT_STORAGE || attributes != 0 || options != nullptr || security != nullptr ||
      iid != IID_IStorage) {
    return STG_E_INVALIDPARAMETER;
  }
  // Accepts no flags beyond these three and insists on both read-write and exclusive access;
  // STGM_CREATE alone is optional.
  if ((mode & ~(STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE)) != 0 || (mode & STGM_READWRITE) == 0 ||
      (mode & STGM_SHARE_EXCLUSIVE) == 0) {
    return STG_E_INVALIDFLAG;
  }
  // The length includes the terminating null: "a.stg" gives 6, and the string is cut back to 5
  // below. A result of 1 is an empty path and 0 a failed conversion.
  int bytes = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return STG_E_INVALIDPARAMETER;
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path, -1, narrow.data(), bytes, nullptr, nullptr);
  narrow.resize(static_cast<std::size_t>(bytes - 1));

  struct stat st {};
  // lstat looks at a link itself, so even a dangling link counts as an existing file.
  if ((mode & STGM_CREATE) == 0 && ::lstat(narrow.c_str(), &st) == 0) return STG_E_FILEALREADYEXISTS;
  // Writing the empty storage now, 16 bytes in all, reports an unusable path here instead of at
  // the first commit. With STGM_CREATE this replaces an existing file's contents.
  if (!korvex::standin::WriteStorageFile(narrow, {})) {
    int error = errno;
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventGeneral)
    ("StgCreateStorageEx: %s cannot be made: %s.", narrow.c_str(), std::strerror(error));
    return korvex::standin::StorageError(error);
  }
  *storage = static_cast<IStorage*>(new korvex::standin::HostStorage({}, narrow));
  return S_OK;
}

namespace korvex::sim {

bool ReadStorageFile(const std::filesystem::path& path, StorageContents& contents, std::string* error) {
  std::string why;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot be read";
    return false;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < sizeof standin::kMagic ||
      std::memcmp(bytes.data(), standin::kMagic, sizeof standin::kMagic) != 0) {
    if (error) *error = "not a storage file";
    return false;
  }
  // Filled separately, so that `contents` stays untouched when the file turns out to be damaged.
  StorageContents read;
  standin::Reader reader(bytes);
  if (!reader.Storage(read, 0, why)) {
    if (error) *error = why;
    return false;
  }
  if (!reader.AtEnd()) {
    if (error) *error = "bytes after the storage";
    return false;
  }
  contents = std::move(read);
  return true;
}

}  // namespace korvex::sim
