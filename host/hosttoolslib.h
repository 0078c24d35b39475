// HostToolsLib: the host's tools as the module calls them: data queries on
// the company file, database transactions, the working display, paths and
// files, the debug and data INI file names, date formatting.
#pragma once

#include <cstdint>
#include <string>

#include "host/commdlg.h"
#include "host/hosttypes.h"
#include "host/platform.h"
#include "host/utilitieslib.h"

// ---- The debug and data INI files --------------------------------------
// Full paths of the host's debug INI file and data INI file.
Util::TString GetKXDebugIniFileName();
Util::TString GetKXDataIniFileName();

// ---- Data queries (DQEWrapper) -----------------------------------------
#include <memory>

#include "host/docquerylib.h"
#include "host/hostlistslib.h"

// The host's query helper: one query of the company file (DocQueryLib's
// DQEObject) with the calls the module makes.  Columns, statements and
// sortings name host field codes; see DQE::DQEObject for the rules.
class DQEWrapper {
 public:
  DQEWrapper();
  ~DQEWrapper();
  DQEWrapper(const DQEWrapper&) = delete;
  DQEWrapper& operator=(const DQEWrapper&) = delete;

  bool SetSelect(std::int32_t fieldCode);
  DQE::Statement* SetStatement(std::int32_t fieldCode, int op, int value);
  DQE::Statement* SetStatement(std::int32_t fieldCode, int op, unsigned value);
  DQE::Statement* SetStatement(std::int32_t fieldCode, int op, std::int64_t value);
  DQE::Statement* SetStatement(std::int32_t fieldCode, int op, bool value);
  DQE::Statement* SetStatement(std::int32_t fieldCode, int op, const char* value);
  DQE::Statement* SetStatement(std::int32_t fieldCode, int op, const Util::TString& value);
  DQE::Statement* SetStatement(DQE::Statement* left, int op, DQE::Statement* right);
  bool SetSort(std::int32_t fieldCode, int direction);

  // Runs the query; the result rows are then read with First and Next.
  Util::Status DoQuery();
  DQE::IDBResultSetRow* First();
  DQE::IDBResultSetRow* Next();

  std::int32_t GetInt(const DQE::IDBResultSetRow* row, int column) const;
  std::int16_t GetShort(const DQE::IDBResultSetRow* row, int column) const;
  std::uint32_t GetUnsigned(const DQE::IDBResultSetRow* row, int column) const;
  bool GetBoolean(const DQE::IDBResultSetRow* row, int column) const;
  Util::TString GetString(const DQE::IDBResultSetRow* row, int column) const;
  DateType32 GetDateType(const DQE::IDBResultSetRow* row, int column) const;
  TViewType GetTViewType(const DQE::IDBResultSetRow* row, int column) const;
  TransPtrType GetTransPtrType(const DQE::IDBResultSetRow* row, int column) const;
  ListElementIDType GetListElementIDType(const DQE::IDBResultSetRow* row, int column) const;

 private:
  std::unique_ptr<DQE::DQEObject> m_query;
};

// The host's database transactions on the company file.  Everything written
// between BeginTransaction and EndTransaction lands together;
// AbortTransaction undoes it.  Transactions nest: an inner one ends or
// aborts only its own writes.  Each returns 0 on success, non-zero on
// failure (no company file open, no transaction to end, a database error).
class TransactionManager {
 public:
  static std::int32_t BeginTransaction();
  static std::int32_t EndTransaction();
  static std::int32_t AbortTransaction();
};

// ---- Working display ---------------------------------------------------
// The host's working display: a title, a progress bar and a cancel button
// that the host shows over its main window while the UI thread is busy.

// Starts the display for a piece of work of `total` units; `table` and
// `textId` name the entry of `instance`'s string tables that the display
// shows, `flags` the host's display options.  The cancel button starts
// released.
void DoWorking(HINSTANCE instance, std::int32_t total, short table, short textId, int flags);
// Reports that `done` units of the total are finished.  `redrawNow` asks for
// the display to be drawn before the call returns.
void PercentValue(std::int32_t done, bool redrawNow);
// Reports `step` more finished units.
void Percent(std::int32_t step, bool redrawNow);
// True once the user has pressed the cancel button.
bool UserAborted();
// Presses (true) or releases (false) the cancel button.
void SetUserAborted(bool aborted);
// Replaces the display's title.
void SetWorkingClientTitleString(const char* title);
// Takes the display down.
void EndWorking();

// ---- Paths and files ---------------------------------------------------

// Splits `path` at its last separator into the folder part, which keeps
// that separator ("" when the path holds none), and the file-name part.
// Each goes into its buffer of MAX_PATH characters, cut to fit; a null
// buffer is skipped.
void GlueSplitIntoPathAndFilename(const char* path, char* folder, char* fileName);

// Makes `spec` name the file at `path` (`volume` and `folder` are 0: the
// path is whole): 0; ERROR_FILENAME_EXCED_RANGE when the path has MAX_PATH
// characters or more, which the host's file layer cannot hold (the spec is
// then left as it was); ERROR_INVALID_PARAMETER for a null path or spec.
int GlueMakeFSSpec(short volume, std::int32_t folder, const char* path, struct GlueFSSpecTag* spec);

// ---- File dialogs --------------------------------------------------------

// Sets the help id of the file dialogs shown from now on ("HAP_NO_HAP_ID":
// none).
void SetFileDialogHapID(const char* helpId);

// The host's set-up of the platform's file dialogs.
class CFileOpenDlgExtBase {
 public:
  // The dialog kinds the host knows.
  enum : int { kChooseSeveralFiles = 9 };

  // Fills in `dialog` for GetOpenFileNameA: the file buffer `file` of
  // `fileSize` characters (emptied, or holding `spec`'s path when it names
  // one), the title buffer, the owner window, `title`, one filter of
  // `filterName` and `pattern`, and the flags of `kind`
  // (kChooseSeveralFiles: several existing files of one folder).  The texts
  // are kept by this object, which must outlive the dialog.
  void Initialize(OPENFILENAMEA* dialog, char* file, DWORD fileSize, char* fileTitle, DWORD fileTitleSize,
                  HINSTANCE instance, HWND owner, const char* title, const char* filterName, const char* pattern,
                  const struct GlueFSSpecTag* spec, int kind);

 private:
  std::string m_title;
  std::string m_filter;
};

// ---- Colours ---------------------------------------------------------------

// The colour the host gives a part of its windows (`scheme` 0, `part` -3:
// the headers of forms), as 0x00BBGGRR.
std::int32_t GetKaleoColor(int scheme, int part);

// ---- Files of the host's file layer -------------------------------------
// A file named by its path.  The caller sets `path`; `file` belongs to the
// file layer and is set while the file is open.
struct GlueFSSpecTag {
  Util::TString path;
  void* file = nullptr;
};
// GlueOpen's mode for reading, the only mode the host knows here.
inline constexpr int kGlueReadMode = 1;

// The full path of the existing file or folder `path`, with every symbolic
// link and every "." and ".." resolved, into `resolved`.  False, with the
// last error set and `resolved` empty, when it does not exist.
bool GlueResolvePath(const char* path, Util::TString& resolved);
// Makes the folder `folder` with every missing folder above it.  Returns
// true when it made the folder; false with the last error set otherwise:
// ERROR_ALREADY_EXISTS when the folder (or a file of that name) exists
// already, else the error of the folder that could not be made.
bool GlueCreateDir(const char* folder);
// Opens the file for reading (`mode` kGlueReadMode).  False with the last
// error set when it cannot be opened, is a folder, or is open already.
bool GlueOpen(GlueFSSpecTag* spec, int mode);
// Reads the file's next line into `buffer` of `size` bytes, without its line
// end ("\n" or "\r\n"), and returns true; false at the end of the file or
// on a read error.  A line longer than `size` - 1 bytes is cut to fit and
// the rest of it skipped; `*cut` (when given) says whether this line was.
bool GlueGets(GlueFSSpecTag* spec, char* buffer, int size, bool* cut = nullptr);
// The size of the file in bytes, open or not; -1 when it cannot be read.
std::int64_t GlueSize(GlueFSSpecTag* spec);
// Closes the file; nothing when it is not open.
void GlueClose(GlueFSSpecTag* spec);
// Deletes the file as DeleteFileA does; false with the last error set.
bool GlueDelete(GlueFSSpecTag* spec);

// ---- Dates -------------------------------------------------------------

// The formats of FormatDate.  13: month, day and four-digit year, each with
// its leading zeros, as "07/04/2024".  The host knows no other format; any
// other tag formats as 13 does.
typedef int DateFormatTag;
enum : DateFormatTag { kDateFormatMonthDayYear = 13 };
// Size of FormatDate's buffer, the terminating zero included.
inline constexpr int kFormatDateBufferSize = 32;

// Writes `date` in the format `tag` into `buffer` (kFormatDateBufferSize
// characters); the null date gives the empty text.  Returns `buffer`.
char* FormatDate(char* buffer, DateType32 date, DateFormatTag tag);
// `date` as the host shows it in texts: with `yearFormat` 2 month, day and
// four-digit year ("07/04/2024"); with any other year format the last two
// digits of the year ("07/04/24").  The null date gives the empty text.
Util::TString DateToString(DateType32 date, int yearFormat);
