// A context's reactions to its object's changes: a new identity is carried
// to the object's rows and online records, a deletion deletes or detaches
// the object's documents.
#include <cstring>

#include "host/appcorelib.h"
#include "host/hostformslib.h"
#include "host/hostmainmodule.h"
#include "online/docmanresults.h"
#include "online/docmanutil.h"
#include "paperdeck/attachmentcontext.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/doccenterdataprovider.h"
#include "paperdeck/docmancontroller.h"

namespace {

using docmanresult::kNoOnlineRecord;
using docmanresult::kNotSignedIn;

// Must equal the constant of the same name beside the online requests, since that value, returned
// from there, is compared with this one to keep a cancelled sign-in quiet.
constexpr HRESULT kSignInCancelled = static_cast<HRESULT>(0x8004381Fu);

constexpr short kHostMessages = 2003;
constexpr short kNotSignedInMessage = 2213;
constexpr short kDeleteOrUnattachAction = 19201;

// Frees the records and empties the vector, so that the same vector can be filled again without
// leaving dangling pointers in it.
void DeleteAll(std::vector<AttachmentRecord*>& records) {
  for (AttachmentRecord* record : records) delete record;
  records.clear();
}

Util::TString HostText(short id) {
  Util::TString text;
  text.LoadStringA(GetKXWinInstance(), kHostMessages, id);
  return text;
}

Util::TString Filled(short id, const Util::TString& first) {
  Util::TString text;
  text.FormatPositional(HostText(id), first);
  return text;
}

// Copies `text` into `member` of `size` bytes, cut to fit.
void CopyCut(char* member, std::size_t size, const Util::TString& text) {
  std::size_t length = static_cast<std::size_t>(text.GetLength());
  // One byte is kept for the closing zero: a 100-character text in an 80-byte member is cut to 79.
  // `size` must be at least 1, or the subtraction would wrap around.
  if (length >= size) length = size - 1;
  std::memcpy(member, text.c_str(), length);
  member[length] = 0;
}

}  // namespace

// Called on the context with the new values, with `old` holding the previous ones. Without a
// change and without `force` nothing happens; with `force` alone the rows are left as they are and
// only the online part runs.
HRESULT AttachmentContext::PersistChangesIfNeeded(const AttachmentContext& old, bool excludeTransactionDocuments,
                                                  bool prompt, bool force) {
  bool changed = ContextDataChanged(old);
  if (!force && !changed) return S_OK;
  std::vector<AttachmentRecord*> records;
  if (changed) {
    // The rows take this context's identity and summary.
    DocCenterDataProvider::GetAttachmentsForContext(records, this, false);
    // The current context is set only around the row writes and reset to null afterwards, so that
    // later work does not see this object through a stale pointer.
    DocManController::SetCurrentContext(this);
    for (AttachmentRecord* record : records) DocCenterDataProvider::WriteAttachmentRecordToDB(record, true);
    DeleteAll(records);
    DocManController::SetCurrentContext(nullptr);
  }
  // The database rows are already written at this point; only the online part is put off, and the
  // flag lets the outermost End report it.
  if (!s_isCloudUpdateEnabled) {
    s_isCloudUpdateNeeded = true;
    return S_OK;
  }
  // The lookup goes through `old` because the online records still carry the previous identity;
  // the update then stamps them with the values of this context.
  HRESULT result = old.FetchRecords(records, excludeTransactionDocuments, prompt);
  if (SUCCEEDED(result)) result = UpdateRecords(kUpdateStyleUpdate, records, prompt);
  DeleteAll(records);
  if (result == kNotSignedIn && prompt && !IsServerMode(0))
    KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kNotSignedInMessage, false);
  return result;
}

// Handles the deletion of the context's object. `prompt` lets the user choose between deleting and
// detaching the documents; without it they are detached.
HRESULT AttachmentContext::ReflectKXDelete(bool prompt) {
  if (!s_isCloudUpdateEnabled) s_isCloudUpdateNeeded = true;
  // Inside a block nothing is asked, deleted or detached, not even locally. With updates off but
  // no block open, the method goes on and handles local storage alone.
  if (s_cloudUpdateNestingCount > 0) return S_OK;

  UpdateStyle style = prompt ? PromptDeleteOrUnattach() : kUpdateStyleUnattach;
  std::vector<AttachmentRecord*> records;
  if (style == kUpdateStyleDelete) {
    if (s_isCloudUpdateEnabled) {
      DocCenterDataProvider::GetAttachmentsForContext(records, this, true);
      for (AttachmentRecord* record : records) record->DeleteAttachmentRecord(prompt, this);
      DeleteAll(records);
    }
    if (DocManUtil::IsLocalStorageEnabled()) DeleteLocalAttachmentsForDeletedObject();
    return S_OK;
  }

  HRESULT result = S_OK;
  if (s_isCloudUpdateEnabled) {
    DocCenterDataProvider::GetAttachmentsForContext(records, this, true);
    for (AttachmentRecord* record : records) {
      // The mark must be set before PersistWithContext, which is the call that carries it out.
      record->SetIsToBeUnattached(1);
      HRESULT persisted = record->PersistWithContext(this, prompt, false);
      // The row is written only after the record was persisted, so a record that failed does not
      // get a row claiming that it was detached.
      if (SUCCEEDED(persisted)) {
        DocCenterDataProvider::WriteAttachmentRecordToDB(record, false);
      } else if (SUCCEEDED(result)) {
        // The first failure is the one reported; the other records go on.
        result = persisted;
      }
    }
    DeleteAll(records);
  }
  if (DocManUtil::IsLocalStorageEnabled()) MoveLocalAttachmentsForDeletedObject();
  // Having no online record is not worth a warning to the user, though the result is still
  // returned to the caller.
  if (FAILED(result) && result != kNoOnlineRecord && prompt)
    MessageDeleteOrUnattachFailure(kUpdateStyleUnattach, result);
  return result;
}

// Server mode has nobody to ask and takes the choice that keeps the documents.
AttachmentContext::UpdateStyle AttachmentContext::PromptDeleteOrUnattach() const {
  if (IsServerMode(0)) return kUpdateStyleUnattach;
  Util::TString summary = GetSummaryText();
  bool local = DocManUtil::IsLocalStorageEnabled();
  Util::TString question = Filled(2225, summary);
  // With local storage on, both choices use other message texts, and the keep choice names the
  // local inbox instead of the object.
  Util::TString deleteChoice = Filled(local ? 2278 : 2226, summary);
  Util::TString keepChoice = Filled(local ? 2279 : 2227, local ? Util::TString("local Document Inbox") : summary);
  ActMsgText texts{};
  CopyCut(texts.text1, sizeof texts.text1, question);
  CopyCut(texts.text2, sizeof texts.text2, deleteChoice);
  CopyCut(texts.text3, sizeof texts.text3, keepChoice);
  texts.flag = 0;
  int answer = KXActionMessageO(0, KX_SOURCE_CONTEXT(), GetKXWinInstance(), kDeleteOrUnattachAction, &texts, true);
  // Only answer 1 deletes. Every other answer, a cancelled message included, detaches, so
  // documents are not lost by dismissing the question.
  return answer == 1 ? kUpdateStyleDelete : kUpdateStyleUnattach;
}

// Builds one message from four host texts: the cause, the object's summary and the advice are
// filled into text 2220. A cancelled sign-in is the user's own doing and shows nothing.
void AttachmentContext::MessageDeleteOrUnattachFailure(UpdateStyle style, HRESULT result) const {
  if (IsServerMode(0) || result == kSignInCancelled) return;
  bool unattach = style == kUpdateStyleUnattach;
  Util::TString what = HostText(unattach ? 2224 : 2223);
  Util::TString cause = Filled(result == kNotSignedIn ? 2218 : 2219, what);
  Util::TString todo = HostText(unattach ? 2222 : 2221);
  Util::TString text;
  text.FormatPositional(HostText(2220), cause, GetSummaryText(), todo, "kxks2://kxw:docman_online");
  KXWarnMsgO(KX_SOURCE_CONTEXT(), text.c_str(), true);
}
