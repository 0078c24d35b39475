// The attachment list form's new files: one file made a record, the
// open-file dialog, shell drops and the virtual files another program drags
// in, which are written out as storage files first.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "attachments/localstoragenames.h"
#include "host/hostmainmodule.h"
#include "host/oleauto.h"
#include "host/prefslib.h"
#include "host/winbase.h"
#include "online/docmanutil.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/attachmentrecordform.h"
#include "paperdeck/paperdeck.h"

namespace {

constexpr short kHostMessages = 2003;
constexpr short kMsgCannotOpenFile = 2211;
constexpr short kMsgTooManyFilesChosen = 2276;

constexpr short kSharedTexts = 1600;
constexpr short kTextAddNewAttachments = 8;
// The list form's own texts about files it does not add.
constexpr short kListFormTexts = 1410;
constexpr short kTextPathTooLong = 1;
constexpr short kTextNotOneFileName = 2;

// The open-file dialog's buffer of chosen files.
constexpr DWORD kBrowseBufferSize = 32768;

// The folder of the last files chosen in the open-file dialog, where it
// opens next; for as long as the module is loaded.
Util::TString& LastBrowseFolder() {
  static Util::TString* folder = new Util::TString;
  return *folder;
}

void WarnText(const Util::TString& text) {
  KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), text.c_str(), false);
}

void WarnCannotOpen(const Util::TString& path) {
  Util::TString format(GetKXWinInstance(), kHostMessages, kMsgCannotOpenFile);
  Util::TString text;
  text.FormatPositional(format, path);
  WarnText(text);
}

// `text` with its control characters shown as "?", for a message.
Util::TString Printable(const char* text, std::size_t length) {
  std::string shown(text, length);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return Util::TString(shown.c_str());
}

// The name of a dragged virtual file as one path component: the text after
// its last separator.  False for a name that fills its descriptor without an
// end, and for one whose last component is empty, "." or "..", or holds a
// control character: such a name would not stay one file in its folder.
bool VirtualFileName(const FILEDESCRIPTORA& descriptor, Util::TString& name, Util::TString& shown) {
  const std::size_t length = strnlen(descriptor.cFileName, sizeof descriptor.cFileName);
  shown = Printable(descriptor.cFileName, length);
  if (length == sizeof descriptor.cFileName) return false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (descriptor.cFileName[i] == '/' || descriptor.cFileName[i] == '\\') start = i + 1;
  }
  std::string last(descriptor.cFileName + start, length - start);
  if (last.empty() || last == "." || last == "..") return false;
  for (char c : last) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  name = Util::TString(last.c_str());
  return LocalStorageNames::IsOnePathComponent(name);
}

}  // namespace

FormClickReturnType AttachmentRecordForm::AddFileToTable(GlueFSSpecTag file, short tableObjId) {
  if (!GlueOpen(&file, kGlueReadMode)) {
    WarnCannotOpen(file.path);
    return kFormClickDefault;
  }
  const std::int64_t size = GlueSize(&file);
  GlueClose(&file);
  if (size < 0) {
    WarnCannotOpen(file.path);
    return kFormClickDefault;
  }

  auto* record = new AttachmentRecord;
  record->SetFileName(file.path);
  const unsigned short user = GetCurrentUserID();
  record->SetKXUserID(user);
  record->SetKXUserName(KXGetUserName(user, 1));
  record->SetDateAdded(NullDate());
  // The record holds 32 bits of size; a larger file keeps the largest size
  // it can hold, so that it still counts as too large to store online.
  record->SetFileSizeNumeric(size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(size));
  char sizeText[64] = {};
  if (StrFormatByteSize64A(size, sizeText, sizeof sizeText) != nullptr) record->SetFileSize(sizeText);
  LinkMsgTag& link = record->GetLink();
  link.fileName = LocalStorageNames::FileNamePart(file.path);
  link.path.Format("kxw:open_file?path=%s", Util::EncodeURIComponent(file.path, 0).c_str());
  link.linkKind = "LOCALFILE";
  record->SetIsDirty(1);

  m_records.insert(m_records.begin(), record);
  SelectFirstRow(tableObjId);
  return kFormClickDefault;
}

void AttachmentRecordForm::AddPathToTable(const Util::TString& path, short tableObjId) {
  GlueFSSpecTag spec;
  if (GlueMakeFSSpec(0, 0, path.c_str(), &spec) != 0) {
    Util::TString format(GetPaperdeckInstance(), kListFormTexts, kTextPathTooLong);
    Util::TString text;
    text.Format(format, path.c_str(), MAX_PATH - 1);
    WarnText(text);
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventDocMan)
    ("DocMan- %s is not added: its path is longer than %d characters.", path.c_str(), MAX_PATH - 1);
    return;
  }
  AddFileToTable(spec, tableObjId);
}

FormClickReturnType AttachmentRecordForm::OnBrowse(short tableObjId) {
  if (UserLacksAddPermission(true)) return kFormClickDefault;
  SetFileDialogHapID("HAP_DOCMAN_BROWSE_LOCAL_FILES");

  OPENFILENAMEA dialog{};
  std::vector<char> chosen(kBrowseBufferSize, 0);
  GlueFSSpecTag spec;
  Util::TString title(GetPaperdeckInstance(), kSharedTexts, kTextAddNewAttachments);
  CFileOpenDlgExtBase setUp;
  setUp.Initialize(&dialog, chosen.data(), kBrowseBufferSize, nullptr, 0, nullptr, FormMgrGetWindow(m_formManager),
                   title.c_str(), "All Files (*.*)", "*", &spec, CFileOpenDlgExtBase::kChooseSeveralFiles);
  const Util::TString initialFolder = LastBrowseFolder();
  dialog.lpstrInitialDir = initialFolder.c_str();
  dialog.nMaxFile = kBrowseBufferSize;

  if (GetOpenFileNameA(&dialog)) {
    // The folder, then the names: one name right behind the folder, or
    // several, each after the end of the one before, ended by an empty one.
    const std::size_t offset = std::min<std::size_t>(dialog.nFileOffset, kBrowseBufferSize - 1);
    Util::TString folder(chosen.data(), static_cast<int>(strnlen(chosen.data(), offset)));
    if (folder.IsEmpty() || folder.GetAt(folder.GetLength() - 1) != LocalStorageNames::kSeparator) {
      folder += LocalStorageNames::kSeparator;
    }
    LastBrowseFolder() = folder;
    const bool several = offset > 0 && chosen[offset - 1] == 0;
    std::size_t at = offset;
    while (at < kBrowseBufferSize && chosen[at] != 0) {
      const std::size_t length = strnlen(chosen.data() + at, kBrowseBufferSize - at);
      AddPathToTable(folder + Util::TString(chosen.data() + at, static_cast<int>(length)), tableObjId);
      if (!several) break;
      at += length + 1;
    }
  } else {
    const DWORD error = CommDlgExtendedError();
    if (error != 0) {
      if (error == FNERR_BUFFERTOOSMALL) KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgTooManyFilesChosen, false);
      KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
      ("Received Common Dialog Box Error Code 0x%lX while browsing for local files to attach.",
       static_cast<unsigned long>(error));
    }
  }
  SetFileDialogHapID("HAP_NO_HAP_ID");
  return kFormClickDefault;
}

std::int32_t AttachmentRecordForm::OnDropFiles(short /*objectId*/, HDROP drop) {
  if (!TableValidateRow(m_table, true, true)) return 1;
  const UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // Each path is read whole, however long: a path cut to a buffer would
    // name another file.
    const UINT length = DragQueryFileA(drop, i, nullptr, 0);
    std::vector<char> path(static_cast<std::size_t>(length) + 1, 0);
    DragQueryFileA(drop, i, path.data(), length + 1);
    AddPathToTable(Util::TString(path.data()), GetTableObjId());
  }
  return 1;
}

void AttachmentRecordForm::InitDropFormats() {
  m_groupDescriptorFormat = FORMATETC{static_cast<CLIPFORMAT>(RegisterClipboardFormatA("FileGroupDescriptor")), nullptr,
                                      DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  m_contentsFormat = FORMATETC{static_cast<CLIPFORMAT>(RegisterClipboardFormatA("FileContents")), nullptr,
                               DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
}

bool AttachmentRecordForm::CanAcceptData(IDataObject* data) {
  if (data == nullptr) return false;
  FORMATETC contents = m_contentsFormat;
  contents.lindex = -1;
  return data->QueryGetData(&m_groupDescriptorFormat) == S_OK && data->QueryGetData(&contents) == S_OK;
}

DWORD AttachmentRecordForm::GetDropEffect(DWORD keyState, POINTL /*point*/, DWORD allowed) {
  DWORD wanted = DROPEFFECT_NONE;
  if ((keyState & MK_CONTROL) != 0) {
    wanted = allowed & DROPEFFECT_COPY;
  } else if ((keyState & MK_SHIFT) != 0) {
    wanted = allowed & DROPEFFECT_MOVE;
  }
  if (wanted != DROPEFFECT_NONE) return wanted;
  if ((allowed & DROPEFFECT_COPY) != 0) return DROPEFFECT_COPY;
  if ((allowed & DROPEFFECT_MOVE) != 0) return DROPEFFECT_MOVE;
  return DROPEFFECT_NONE;
}

void AttachmentRecordForm::DropFileGroup(IDataObject* data) {
  if (data == nullptr || !TableValidateRow(m_table, true, true)) return;
  STGMEDIUM group{};
  if (data->GetData(&m_groupDescriptorFormat, &group) != S_OK) return;
  const auto* block =
      group.tymed == TYMED_HGLOBAL ? static_cast<const unsigned char*>(GlobalLock(group.hGlobal)) : nullptr;
  if (block == nullptr) {
    ReleaseStgMedium(&group);
    return;
  }
  // Only the descriptors the block holds whole are read.
  UINT count = 0;
  const std::size_t blockSize = GlobalSize(group.hGlobal);
  if (blockSize >= sizeof count) std::memcpy(&count, block, sizeof count);
  const std::size_t head = offsetof(FILEGROUPDESCRIPTORA, fgd);
  const std::size_t fits = blockSize > head ? (blockSize - head) / sizeof(FILEDESCRIPTORA) : 0;
  if (count > fits) count = static_cast<UINT>(fits);

  const Util::TString folder = Util::GetSystemDirectoryPath(Util::kSystemDirTemp);
  for (UINT i = 0; i < count; ++i) {
    m_contentsFormat.lindex = static_cast<LONG>(i);
    STGMEDIUM contents{};
    if (data->GetData(&m_contentsFormat, &contents) != S_OK) continue;
    FILEDESCRIPTORA descriptor;
    std::memcpy(&descriptor, block + head + i * sizeof(FILEDESCRIPTORA), sizeof descriptor);
    if (contents.tymed != TYMED_ISTORAGE || contents.pstg == nullptr || folder.IsEmpty()) {
      KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventDocMan)
      ("DocMan- dropped file %u is not added: %s.", static_cast<unsigned>(i),
       folder.IsEmpty() ? "there is no temporary folder to write it to" : "its contents are no storage");
      ReleaseStgMedium(&contents);
      continue;
    }
    Util::TString name;
    Util::TString shown;
    if (!VirtualFileName(descriptor, name, shown)) {
      ReleaseStgMedium(&contents);
      Util::TString format(GetPaperdeckInstance(), kListFormTexts, kTextNotOneFileName);
      Util::TString text;
      text.Format(format, shown.c_str());
      WarnText(text);
      KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventDocMan)
      ("DocMan- a dropped file named \"%s\" is not added: that is not the name of one file.", shown.c_str());
      continue;
    }
    Util::TString path = folder + name;
    SaveStorageToFile(contents.pstg, path);
    ReleaseStgMedium(&contents);
    AddPathToTable(path, GetTableObjId());
    m_temporaryFiles.push_back(path);
  }
  GlobalUnlock(group.hGlobal);
  ReleaseStgMedium(&group);
}

HRESULT AttachmentRecordForm::SaveStorageToFile(IStorage* storage, Util::TString& path) {
  if (storage == nullptr) return E_POINTER;
  DocManUtil::MakeUniqueFileName(path);
  IStorage* created = nullptr;
  HRESULT result =
      StgCreateStorageEx(CComBSTR(path.c_str()), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, STGFMT_STORAGE, 0,
                         nullptr, nullptr, IID_IStorage, reinterpret_cast<void**>(&created));
  if (FAILED(result)) return result;
  result = storage->CopyTo(0, nullptr, nullptr, created);
  if (SUCCEEDED(result)) result = created->Commit(STGC_DEFAULT);
  created->Release();
  // A storage written in part is no document: the file goes, and adding it
  // then reports that it cannot be opened.
  if (FAILED(result)) DeleteFileA(path.c_str());
  return result;
}
