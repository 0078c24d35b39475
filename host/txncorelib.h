// TxnCoreLib: the host's transactions as objects.  A transaction is its
// master record (view type, date, record number, time stamp) and its source
// target: the line that carries the document number and the name the
// transaction is for.  A transaction object keeps what it read from the
// company file.  UI thread only.
#pragma once

#include <cstdint>

#include "host/elementcorelib.h"
#include "host/hostlistslib.h"
#include "host/hosttypes.h"
#include "host/utilitieslib.h"

// The master record of a transaction.
class MasterType {
 public:
  MasterType() = default;
  // The master record of the transaction of record number `recnum`, of view
  // `view`, as far as these values go; nothing is read.  `feature` 1 builds
  // it from a record number.
  MasterType(TransPtrType recnum, FeatureType feature, TViewType view, std::int32_t timeStamp);

  TViewType GetView() const { return m_view; }
  DateType32 GetDate() const { return m_date; }
  TransPtrType GetRecNum() const { return m_recnum; }
  std::int32_t GetTimeStamp() const { return m_timeStamp; }

  // Sets the has-attachments flag of every line of the transaction in the
  // company file.  Returns 0, or E_FAIL (logged) when there is no such
  // transaction or the write fails.
  HRESULT SetAndPersistHasAttachmentsFlag(bool hasAttachments) const;

 private:
  friend class TransTag;
  TViewType m_view = kTViewNone;
  DateType32 m_date;
  TransPtrType m_recnum = 0;
  std::int32_t m_timeStamp = 0;
};

// The source target of a transaction: its document number and its name.
class TargType {
 public:
  TargType() : m_name(1) {}
  // The document number; empty when the transaction has none.
  const char* GetDocument() const { return m_document.c_str(); }
  // The name the transaction is for: its customer, vendor, other name or
  // employee, the first of them that is set; a name of no element (record
  // number 0) when none is.
  const CName& GetName() const { return m_name; }

 private:
  friend class TransTag;
  Util::TString m_document;
  CName m_name;
};

class TransTag {
 public:
  TransTag() = default;

  // Reads the transaction of record number `recnum` (its source line).
  // Fails with kNotFound when there is none, kNoCompanyFile when no company
  // file is open; the object is then unchanged.
  Util::Status Read(TransPtrType recnum);

  const MasterType& GetM() const { return m_master; }
  const TargType* SrcTarget() const { return &m_source; }
  TargType* SrcTarget() { return &m_source; }

  // The transaction's has-attachments flag.
  bool GetHasAttachments() const { return m_hasAttachments; }
  // Sets the flag on every line of the transaction in the company file and
  // in this object.
  Util::Status LockAndChangeAttachmentStatus(bool hasAttachments);

 private:
  MasterType m_master;
  TargType m_source;
  bool m_hasAttachments = false;
};
