// The multipart/form-data body of a new online record: the request's XML
// text as the part "vrxapi", then the record's file as the part
// "filename", between lines of a random boundary.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "host/crt.h"
#include "host/hostformslib.h"
#include "host/hostmainmodule.h"
#include "host/winbase.h"
#include "paperdeck/attachmentrecord.h"

namespace {

constexpr short kHostMessages = 2003;
constexpr short kCannotReadFile = 2201;
constexpr short kNotEnoughMemory = 46;
constexpr short kFileReadShort = 2255;
// The pieces in which a file is copied into a body file.
constexpr std::size_t kCopyPiece = 256 * 1024;

const char kBoundaryAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kBoundaryLength = 40;

// Host message `id` of table 2003 with %1 = `argument`, shown as a warning.
void WarnWithFile(short id, const Util::TString& argument) {
  Util::TString format;
  format.LoadStringA(GetKXWinInstance(), kHostMessages, id);
  Util::TString text;
  text.FormatPositional(format, argument);
  KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), text.c_str(), false);
}

// The file name as it stands between the quotes of a part's header line:
// a double quote, CR and LF are written as %22, %0D and %0A, as browsers
// write them, so that the name can neither end the quoted text nor the
// line.
Util::TString QuotedPartFileName(const Util::TString& name) {
  Util::TString out;
  for (int i = 0; i < name.GetLength(); ++i) {
    char c = name[i];
    if (c == '"') {
      out += "%22";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
  return out;
}

// The body up to the file's bytes: the XML part and the head of the file part.
// False (asserted) when the file's path cannot be split.
bool MultipartHead(const Util::TString& xml, const Util::TString& filePath, const Util::TString& boundary,
                   Util::TString& head) {
  char drive[_MAX_DRIVE] = {};
  char folder[_MAX_DIR] = {};
  char name[_MAX_FNAME] = {};
  char extension[_MAX_EXT] = {};
  int error = _splitpath_s(filePath.c_str(), drive, sizeof drive, folder, sizeof folder, name, sizeof name, extension,
                           sizeof extension);
  if (error != 0) {
    KX_ASSERT(false, "Error splitting the path. Error code %d.", error);
    return false;
  }
  Util::TString fileName = Util::ConvertToUTF8(Util::TString(name) + extension);
  head = "--" + boundary + "\r\n";
  head += "Content-Disposition: form-data; name=\"vrxapi\"\r\n";
  head += "Content-Type: application/xml\r\n\r\n";
  head += xml;
  head += "--" + boundary + "\r\n";
  head += "Content-Disposition: form-data; name=\"filename\"; filename=\"" + QuotedPartFileName(fileName) + "\"\r\n";
  head += "Content-Type: application/octet-stream\r\n\r\n";
  return true;
}

// The body after the file's bytes: its line end and the closing boundary line.
Util::TString MultipartTail(const Util::TString& boundary) {
  return "\r\n--" + boundary + "--\r\n";
}

// The size of the file at `path`; false after message 2201 when it cannot
// be had.
bool FileSize(const Util::TString& path, std::int32_t& size) {
  struct _stat32 status {};
  if (_stat32(path.c_str(), &status) != 0 || (status.st_mode & _S_IFMT) == _S_IFDIR) {
    WarnWithFile(kCannotReadFile, path);
    return false;
  }
  size = status.st_size;
  return true;
}

// Opens the file at `path` for reading, with its size; false after message
// 2201 when either cannot be had.
bool OpenDocumentFile(const Util::TString& path, std::int32_t& size, std::ifstream& in) {
  if (!FileSize(path, size)) return false;
  in.open(path.c_str(), std::ios::in | std::ios::binary);
  if (!in) {
    WarnWithFile(kCannotReadFile, path);
    return false;
  }
  return true;
}

// Reports a file that gave fewer bytes than its size.
void ReportShortRead(const Util::TString& path, std::int64_t size, std::int64_t read) {
  KX_ASSERT(false, "Didn't read entire file!  file size: %ld, bytes read: %ld", static_cast<long>(size),
            static_cast<long>(read));
  WarnWithFile(kFileReadShort, path);
}

}  // namespace

Util::TString AttachmentRecord::GenerateMultipartBoundary() {
  // Drawn from a generator seeded by the system's entropy, so that two
  // boundaries do not repeat across runs; every index lies in the alphabet.
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> index(0, static_cast<int>(sizeof kBoundaryAlphabet) - 2);
  char text[kBoundaryLength + 1] = {};
  for (int i = 0; i < kBoundaryLength; ++i) text[i] = kBoundaryAlphabet[index(generator)];
  return Util::TString(text);
}

bool AttachmentRecord::BuildMultipartAddRecordRequest(const Util::TString& xml, char*& body, unsigned int& length,
                                                      Util::TString& boundary) {
  const Util::TString& path = GetFileName();
  std::int32_t size = 0;
  std::ifstream in;
  if (!OpenDocumentFile(path, size, in)) return false;
  std::unique_ptr<char, decltype(&std::free)> file(static_cast<char*>(std::malloc(static_cast<std::size_t>(size) + 1)),
                                                   &std::free);
  if (file == nullptr) {
    KXWarnMsgO(0, KX_SOURCE_CONTEXT(), kNotEnoughMemory, false);
    return false;
  }
  in.read(file.get(), size);
  const std::streamsize read = in.gcount();
  in.close();
  if (read != size) {
    ReportShortRead(path, size, read);
    return false;
  }
  Util::TString newBoundary = GenerateMultipartBoundary();
  Util::TString head;
  if (!MultipartHead(xml, path, newBoundary, head)) return false;
  Util::TString tail = MultipartTail(newBoundary);
  const std::size_t total = static_cast<std::size_t>(head.GetLength()) + static_cast<std::size_t>(size) +
                            static_cast<std::size_t>(tail.GetLength());
  char* block = static_cast<char*>(std::malloc(total + 1));
  if (block == nullptr) {
    KXWarnMsgO(0, KX_SOURCE_CONTEXT(), kNotEnoughMemory, false);
    return false;
  }
  std::memcpy(block, head.c_str(), static_cast<std::size_t>(head.GetLength()));
  std::memcpy(block + head.GetLength(), file.get(), static_cast<std::size_t>(size));
  std::memcpy(block + head.GetLength() + size, tail.c_str(), static_cast<std::size_t>(tail.GetLength()) + 1);
  body = block;
  length = static_cast<unsigned int>(total);
  boundary = newBoundary;
  return true;
}

bool AttachmentRecord::WriteMultipartAddRecordRequest(const Util::TString& xml, Util::TString& bodyFile,
                                                      std::uint64_t& length, Util::TString& boundary) {
  const Util::TString& path = GetFileName();
  std::int32_t size = 0;
  std::ifstream in;
  if (!OpenDocumentFile(path, size, in)) return false;
  Util::TString newBoundary = GenerateMultipartBoundary();
  Util::TString head;
  if (!MultipartHead(xml, path, newBoundary, head)) return false;
  Util::TString tail = MultipartTail(newBoundary);

  // The body file is made, empty and of a name no other file has, in the
  // user's own temporary folder.
  Util::TString folder = Util::GetSystemDirectoryPath(Util::kSystemDirTemp);
  char made[MAX_PATH] = {};
  if (folder.IsEmpty() || GetTempFileNameA(folder.c_str(), "kxu", 0, made) == 0) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocMan- No body file can be made for the upload (error %u).", static_cast<unsigned>(GetLastError()));
    KXWarnMsgO(0, KX_SOURCE_CONTEXT(), kNotEnoughMemory, false);
    return false;
  }
  Util::TString made_path(made);
  auto fail = [&made_path] {
    DeleteFileA(made_path.c_str());
    return false;
  };
  std::ofstream out(made, std::ios::out | std::ios::binary | std::ios::trunc);
  out.write(head.c_str(), head.GetLength());
  std::vector<char> piece(kCopyPiece);
  std::int64_t copied = 0;
  while (out && copied < size) {
    std::streamsize want = static_cast<std::streamsize>(std::min<std::int64_t>(kCopyPiece, size - copied));
    in.read(piece.data(), want);
    std::streamsize got = in.gcount();
    if (got <= 0) break;
    out.write(piece.data(), got);
    copied += got;
  }
  if (copied != size) {
    ReportShortRead(path, size, copied);
    return fail();
  }
  out.write(tail.c_str(), tail.GetLength());
  out.close();
  if (!out) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocMan- The upload's body file %s could not be written.", made);
    KXWarnMsgO(0, KX_SOURCE_CONTEXT(), kNotEnoughMemory, false);
    return fail();
  }
  bodyFile = made_path;
  length = static_cast<std::uint64_t>(head.GetLength()) + static_cast<std::uint64_t>(size) +
           static_cast<std::uint64_t>(tail.GetLength());
  boundary = newBoundary;
  return true;
}
