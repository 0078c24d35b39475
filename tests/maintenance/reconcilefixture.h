// What the tests of a reconciliation run share: the company file bound to
// the test server's demo store with documents kept online, the demo user
// signed in, and documents attached through the module as a person attaches
// them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/sim.h"
#include "paperdeck/attachmentcontext.h"
#include "tests/support/onlinefixture.h"

namespace kxtest {

class ReconcileTest : public OnlineTest {
 protected:
  enum Kind { kName, kItem, kAccount, kTxn, kCompany };

  void SetUp() override;

  // The context of object `recnum` of `kind` (the company takes none).
  static std::unique_ptr<AttachmentContext> Context(Kind kind, std::int32_t recnum = 0);
  // Attaches a new file `name` to the object, online or in local storage.
  // Returns the online record id, or for a local document its file's path.
  std::string Attach(Kind kind, std::int32_t recnum, const std::string& name, bool online);
  // Sets the object's has-attachments flag in the company file.
  static void SetFlag(Kind kind, std::int32_t recnum, bool hasAttachments);
  static bool Flag(Kind kind, std::int32_t recnum);

  // Runs a reconciliation of the class `T`, not silent, with its question
  // (template `prompt`) answered yes, expecting `closing` as its closing
  // message's text (none when empty).  Returns its result.
  template <class T>
  HRESULT Run(int prompt, const std::string& closing) {
    Driver().ExpectMessage(prompt, 1);
    if (!closing.empty()) Driver().ExpectMessageText(closing);
    T reconciler;
    HRESULT result = reconciler.Reconcile();
    Driver().VerifyAllUsed();
    return result;
  }
  // The closing text of these counts, as the host's strings make it.
  static std::string CountsText(int cleared, int set, int orphaned, int updated, int reattached);
  static std::string NothingToDoText();

  // The first `count` top-level vendors, by record number.
  static std::vector<std::int32_t> Vendors(std::size_t count);
  // The online record `rid`'s fields.
  vaultrix::FieldMap Fields(const std::string& rid);
  std::size_t Imports() { return Server().RequestsWithAction("API_ImportFromCSV").size(); }
  // The local storage root of the company file.
  std::filesystem::path Root() const;

  std::string m_ticket;
  TempDir m_files;
  int m_attached = 0;
};

}  // namespace kxtest
