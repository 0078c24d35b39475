// AttachmentRecordForm: base class of the module's forms that show a list of
// attached-document records in a host table.  The form owns the list's
// records; its rows bind to them through the records' binders.
#pragma once

#include <vector>

#include "host/utilitieslib.h"

class AttachmentRecord;

class AttachmentRecordForm {
 public:
  AttachmentRecordForm() = default;
  virtual ~AttachmentRecordForm() = default;
  AttachmentRecordForm(const AttachmentRecordForm&) = delete;
  AttachmentRecordForm& operator=(const AttachmentRecordForm&) = delete;

  // The listed records, in display order.
  std::vector<AttachmentRecord*>& GetRecords() { return m_records; }
  const std::vector<AttachmentRecord*>& GetRecords() const { return m_records; }

 protected:
  std::vector<AttachmentRecord*> m_records;
};

// Deletes the file at `path` once it is writable; a file that is not there
// counts as deleted.  A failure is logged and shown (host message 2282).
Util::Status SafelyDeleteFile(Util::TString path);
