// A test of the company file's binding to an online store: the online test
// with the company file unbound and a store owner of its own signed in (a
// ticket the server issued), whose stores the test adds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/databasemanagerlib.h"
#include "host/sim.h"
#include "online/docmanidentity.h"
#include "online/docmanutil.h"
#include "paperdeck/cnotifydocmanassociationcomplete.h"
#include "tests/support/onlinefixture.h"

namespace kxtest {

// Records the outcome of every association.
class AssociationListener : public CNotify<CNotifyDocManAssociationComplete> {
 public:
  void OnNotify(const CNotifyDocManAssociationComplete* notification) override {
    outcomes.push_back(notification->GetIsSuccessful());
  }
  std::vector<bool> outcomes;
};

class StoreOwnerTest : public OnlineTest {
 protected:
  static constexpr const char* kOwner = "owner@example.com";
  static constexpr const char* kGuidVariable = "DocManAssociatedGuid";

  // The company file starts unbound.
  StoreOwnerTest() { m_associate = false; }

  void SetUp() override {
    OnlineTest::SetUp();
    if (HasFatalFailure()) return;
    StartModule();
    Server().AddUser(kOwner, "owner-password-1", {"Administrator"});
    SignInAs(kOwner);
  }

  // Holds a ticket of `user` as a sign-in would.
  void SignInAs(const std::string& user) {
    DocManUtil::s_ticket = Server().IssueTicket(user).c_str();
    DocManUtil::s_userId = Server().UserId(user).c_str();
  }

  // Adds a store granted (as administrator) to `user`; `tag` is the value of
  // its GUID variable, none when not given.
  std::string AddStore(const std::string& name, std::optional<std::string> tag = std::nullopt,
                       const std::string& user = kOwner) {
    std::string dbid = Server().AddStore(name);
    Server().GrantStore(user, dbid);
    if (tag) Server().SetStoreVariable(dbid, kGuidVariable, *tag);
    return dbid;
  }

  static std::string StoredDbid() {
    Util::TString dbid;
    EXPECT_TRUE(DBMgr::DBManager::GetActiveFileMgr()->GetDocManDBID(dbid).Succeeded());
    return dbid.c_str();
  }
  static std::string PreviousDbid() {
    Util::TString dbid;
    EXPECT_TRUE(DBMgr::DBManager::GetActiveFileMgr()->GetPrevDocManDBID(dbid).Succeeded());
    return dbid.c_str();
  }
  static void SetStoredIds(const std::string& stored, const std::string& previous) {
    DBMgr::FileMgr* fileMgr = DBMgr::DBManager::GetActiveFileMgr();
    ASSERT_TRUE(fileMgr->SetDocManDBID(stored.c_str()).Succeeded());
    ASSERT_TRUE(fileMgr->SetPrevDocManDBID(previous.c_str()).Succeeded());
  }

  // GetDocManAssociatedDBID with establish; the id read goes to `dbid`.
  static HRESULT Associate(bool showLandingPage = false, std::string* dbid = nullptr) {
    Util::TString id;
    HRESULT result = DocManIdentity::GetDocManAssociatedDBID(id, true, showLandingPage);
    if (dbid != nullptr) *dbid = id.c_str();
    return result;
  }

  // The store name a claim gives under this company file.
  static std::string ClaimedName() { return "Korvex Attached Documents:" + korvex::sim::CompanyName(); }

  static bool Activated() {
    bool state = false;
    EXPECT_TRUE(korvex::sim::ConstrictorState("DocManActivated", &state));
    return state;
  }

  // The actions of the requests the server received, in order.
  std::vector<std::string> Actions() {
    std::vector<std::string> actions;
    for (const vaultrix::ReceivedRequest& r : Server().Requests()) actions.push_back(r.action);
    return actions;
  }
};

inline constexpr HRESULT Code(std::uint32_t code) {
  return static_cast<HRESULT>(code);
}

}  // namespace kxtest
