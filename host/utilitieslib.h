// UtilitiesLib: the host's basic services as the module calls them: the
// string type and its allocator, statuses, logging and assertion functors,
// private-profile (INI) files, system folders and small text helpers.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "host/platform.h"
#include "host/tstring.h"

namespace Util {

// The success or failure of a company-file, preference, file-system or query
// call.  A negative code is a failure; 0 and positive codes are successes.
class Status {
 public:
  Status() : m_code(0) {}
  explicit Status(std::int32_t code) : m_code(code) {}
  static Status OK() { return Status(0); }
  static Status Fail(std::int32_t code = kGeneralFailure) { return Status(code); }

  bool Succeeded() const { return m_code >= 0; }
  bool Failed() const { return m_code < 0; }
  std::int32_t GetCode() const { return m_code; }
  bool operator==(const Status& other) const { return m_code == other.m_code; }

  enum : std::int32_t {
    kGeneralFailure = -1,
    kNotFound = -2,
    kBadArgument = -3,
    kIOError = -4,
    kNoCompanyFile = -5,
    kPrefNotFound = -6018,
  };

 private:
  std::int32_t m_code;
};

namespace Ops {

// One entry of the host log: level, event type (the category), the source
// file, line, short function name and full signature, then the text.
class MessageFunctor {
 public:
  MessageFunctor(int level, int eventType, const char* file, int line, const char* function, const char* signature)
      : m_level(level),
        m_eventType(eventType),
        m_file(file),
        m_line(line),
        m_function(function),
        m_signature(signature) {}
  // Logs the printf-formatted text.
  void operator()(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  void LogV(const char* format, va_list args) const;
  // Logs `text` as it stands, never as a format.
  void Text(const char* text) const;

 private:
  int m_level;
  int m_eventType;
  const char* m_file;
  int m_line;
  const char* m_function;
  const char* m_signature;
};

// The host's assertion: a failed condition is logged with its message and
// where it happened; the caller then returns a safe value.
class AssertFunctor {
 public:
  AssertFunctor(const char* file, int line, const char* function, const char* signature)
      : m_file(file), m_line(line), m_function(function), m_signature(signature) {}
  // Logs the message when `failed` is true; returns `failed`.
  bool ProcessAssertMessage(bool failed, const char* format, ...) const __attribute__((format(printf, 3, 4)));
  bool ProcessAssertMessageV(bool failed, const char* format, va_list args) const;

 private:
  const char* m_file;
  int m_line;
  const char* m_function;
  const char* m_signature;
};

// The host's verify call: logs "Cannot Continue--check for <condition>
// failed." when `condition` is false; returns `condition`.
bool Verify(bool condition, const char* conditionText, const char* file, int line, const char* function,
            const char* signature);

// Levels and event types the host knows.  Callers pass the numbers their
// rules name; these names only make the common ones readable.
enum Level { kLevelTrace = 0, kLevelDebug = 1, kLevelInfo = 2, kLevelWarning = 3, kLevelError = 4, kLevelCritical = 5 };
enum EventType { kEventGeneral = 0, kEventDocMan = 5, kEventCloud = 6 };

}  // namespace Ops

// Passes the negated condition and the message to the functor; returns the
// condition.
bool AssertHelper(const Ops::AssertFunctor& functor, bool condition, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Text conversions.  The ANSI code page of this platform is UTF-8, so the
// conversion to UTF-8 copies the text.
TString ConvertToUTF8(const TString& text);

// System folders by the host's path type: 11 the user's application data
// folder, 21 the user's temporary folder.  Each ends with the separator.
enum SystemDirectoryPathType { kSystemDirAppData = 11, kSystemDirTemp = 21 };
TString GetSystemDirectoryPath(int pathType);

// Private-profile (INI) files: sections in brackets, "key=value" lines.
// Copies the value (or `defaultValue` when the file, section or key does not
// exist) into `buffer` of `size` bytes, cut to fit; returns its length.
DWORD _UtilGetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                   DWORD size, const char* file, const char* sourceFile, int sourceLine);
// Writes (creating the file and section as needed) or, for a null `value`,
// removes the key; a null `key` removes the section.  Returns FALSE when the
// file cannot be written.
BOOL _UtilWritePrivateProfileString(const char* section, const char* key, const char* value, const char* file,
                                    const char* sourceFile, int sourceLine);

// ---- Text encodings (XML, URI) ------------------------------------------
// The text with "&", "<", ">", "\"" and "'" replaced by their XML entities,
// so that it can stand as element text or as an attribute value in double
// or single quotes; every other byte is copied.
TString XMLEncode(const TString& text);
// The text with every byte outside A-Z, a-z, 0-9 and "-_.!~*'()" written as
// "%" and two upper-case hex digits; each byte of a UTF-8 character is
// written on its own.  Rules
// 0 are the only rules the host knows; other values encode the same way.
TString EncodeURIComponent(const TString& text, int rules);
// Replaces in place every "%" followed by two hex digits by the byte they
// name.  A "%" not followed by two hex digits stays as it is, and so does
// "%00", which would end the text.  Option 0 is the only option the host
// knows ("+" stays "+"); other values decode the same way.
void DecodeURIComponent(TString& text, int option);

// ---- File system ---------------------------------------------------------
namespace FileSystem {
// Reads the text file at `path` into `lines`, one entry a line without its
// line end ("\n" or "\r\n"); a last line without a line end counts too.
// Fails with kNotFound when there is no such file and kIOError when it
// cannot be read; `lines` is empty then.
Status ReadListFile(const TString& path, std::vector<TString>& lines);
// Makes every missing folder of `path` up to its last separator (what
// follows it is a file name and is not made).  Succeeds when they all exist
// afterwards; fails with kIOError (the last error set by the failing call)
// when one cannot be made or a file stands in the way.
Status MakeDirectory(const TString& path);
}  // namespace FileSystem

// ---- Redirected folders --------------------------------------------------
// The host's folders by base directory id.  The one id the module uses is
// kCompanyFileFolder.
class ReDirectFile {
 public:
  // The folder of the open company file.
  static constexpr int kCompanyFileFolder = 6;

  // The service; never null.
  static ReDirectFile* GetReDirectFileInstance();
  // The folder of base directory `id`, without a final separator; empty
  // for an id the host does not know, and for the company file's folder
  // while no company file is open.
  TString GetDirectoryFromId(int id) const;
};

}  // namespace Util

// Logging and assertion helpers that fill in the source position.
#define KX_MESSAGE(level, eventType) \
  ::Util::Ops::MessageFunctor((level), (eventType), __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__)
#define KX_ASSERT_FUNCTOR() ::Util::Ops::AssertFunctor(__FILE__, __LINE__, __func__, __PRETTY_FUNCTION__)
#define KX_ASSERT(condition, ...) ::Util::AssertHelper(KX_ASSERT_FUNCTOR(), (condition), __VA_ARGS__)
#define KX_VERIFY(condition) \
  ::Util::Ops::Verify(static_cast<bool>(condition), #condition, __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__)

// Defined here, where the resource manager and statuses are declared.
inline void Util::TString::LoadStringA(HINSTANCE instance, short table, short id) {
  TString text;
  Status status = GetResourceManager()->LoadString(instance, table, id, text, 319);
  if (status.Succeeded()) *this = text;
  LocalOps::ReportStatus(status, 1038);
}

namespace Util {
// Where a message or log entry comes from: the source file, line, short
// function name and full signature.
struct SourceContext {
  const char* file = "";
  int line = 0;
  const char* function = "";
  const char* signature = "";
};
}  // namespace Util

#define KX_SOURCE_CONTEXT() (::Util::SourceContext{__FILE__, __LINE__, __func__, __PRETTY_FUNCTION__})
