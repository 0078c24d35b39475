// DocManUploadInboxUI: the window "Add to Online Document Inbox" (form 1400).
//
// The user collects files from the computer (the "Local Files" button, files
// dropped from the shell, virtual files dragged out of another program) or
// from the scanner, gives them a title, a description and keywords in the
// table, can view or remove each one, and on OK uploads them into the online
// store's Inbox, where they wait, attached to nothing, until they are
// attached later.  The window is an attachment list without a context, and
// its own drop target.
//
// The host's command makes the object with new and calls Display; from then
// on the window owns the object and deletes it, its records and the files
// written from virtual files when it closes.  UI thread only.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/hostformslib.h"
#include "host/ole.h"
#include "paperdeck/attachmentrecordform.h"

class DocManUploadInboxUI : public AttachmentRecordForm, public IDropTarget {
 public:
  // The form and its objects.
  enum : short {
    kForm = 1400,
    kTable = 101,
    kLocalFilesButton = 102,
    kScannerButton = 103,
    kViewButton = 104,
    kDeleteButton = 105,
    kUsageLabel = 107,
    kUsageMeter = 108,
    kUsageText = 109,
  };

  DocManUploadInboxUI();
  // Deletes every listed record.
  ~DocManUploadInboxUI() override;

  // Opens the window, modeless, and returns.  The window does not open when
  // the user is not signed in and does not sign in (host message 2213; none
  // when the sign-in was cancelled); the object is deleted then too.
  void Display();

  // The form's procedure and its table's callback; the window's object is
  // the form's reference value.  Without one every event answers 0.
  static std::int32_t FormProc(FormWinTag* form, FormEventType event, FormObjTag* object, short objectId,
                               std::int32_t a, std::int32_t b);
  static std::int32_t TableProc(KaleoTableTag* table, TableEventType event, std::int32_t a, std::int32_t b);

  // Orders the list by `column` (an unstable sort) and shows it again.
  void Sort(short column, bool ascending) override;
  // The table, 101.
  short GetTableObjId() override;

  // The drop target of the window.  Release deletes the window's object
  // with its last reference.
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
  HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

  // Orders two records by one column of the table: the file names, titles,
  // descriptions and keywords as texts, the dates added, the names of who
  // added them, the sizes in bytes; any other column counts them equal.
  struct AttachmentRecordsComparator {
    short column;
    bool ascending;
    bool operator()(const AttachmentRecord* lhs, const AttachmentRecord* rhs) const;
  };

 protected:
  bool OnCreate(FormWinTag* form);
  bool OnGetData();
  std::int32_t OnObjClick(short objectId);
  // The host's context menu 307 for a right click on a row's file name.
  MenuInfo* OnRightClick(short objectId, std::int32_t x, std::int32_t y);
  void OnDestroy();
  void OnSelectionChanged(std::int32_t row);
  std::int32_t GetCellColor(TableCellColour* request);

 private:
  std::atomic<ULONG> m_refs{1};
};
