// DocManUI: the classic attachments window, through which the host asks to
// show the attachments of a transaction, of the company or of a list entry.
// Attaching goes through the document windows now: each request is answered
// with an information message and opens nothing.
#pragma once

class CTransaction;
class ContextCompanyInfo;
class ContextEdListInfo;

class DocManUI {
 public:
  // Each shows that documents cannot be attached here and returns when the
  // user has dismissed the message.  The object is not read (it may be
  // null) and `attachmentsExist`, the caller's flag, is left as it is.
  static void Display(CTransaction* transaction, unsigned char& attachmentsExist);
  static void Display(ContextCompanyInfo* company, unsigned char& attachmentsExist);
  static void Display(ContextEdListInfo* listEntry, unsigned char& attachmentsExist);
};
