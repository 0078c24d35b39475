/*
 * Holds the state that the document windows share and answers questions about the storage choice.
 * The current context, the open flag and the closing state are process-wide variables reached
 * through accessors, whereas the choice is read from the company preference on every query.
 * Requests to close a window go to that window's class.
 */
#include "paperdeck/docmancontroller.h"

#include <initializer_list>

#include "host/docprefslib.h"
#include "online/docmanutil.h"
#include "paperdeck/attachdialogform.h"
#include "paperdeck/minidoccenterform.h"
#include "ui/doccenterform.h"

namespace {

// Stored but not owned: whoever sets it must replace or clear it before the context goes away.
AttachmentContext* g_currentContext = nullptr;
bool g_isDocCenterOpen = false;
AttachmentsExistType g_attachmentsExistClosingState = kAttachmentsNotDetermined;

const char kRecommendationChoice[] = "KADRecommendationChoice";
const char kKeepOnline[] = "KeepOnline";
const char kSwitchToLocal[] = "SwitchToLocal";

// The storage choice; false when it cannot be read.
bool ReadChoice(Util::TString& value) {
  return DBPreferences::GetCompanyDBPreference(kRecommendationChoice, value).Succeeded();
}

}  // namespace

AttachmentContext* DocManController::GetCurrentContext() {
  return g_currentContext;
}

void DocManController::SetCurrentContext(AttachmentContext* context) {
  g_currentContext = context;
}

bool DocManController::IsDocCenterOpen() {
  return g_isDocCenterOpen;
}

void DocManController::SetIsDocCenterOpen(bool open) {
  g_isDocCenterOpen = open;
}

AttachmentsExistType DocManController::GetAttachmentsExistClosingState() {
  return g_attachmentsExistClosingState;
}

void DocManController::SetAttachmentsExistClosingState(AttachmentsExistType state) {
  g_attachmentsExistClosingState = state;
}

void DocManController::CloseAttachDialog() {
  AttachDialogForm::Close();
}

void DocManController::CloseMiniDocCenter() {
  MiniDocCenterForm::Close();
}

void DocManController::CloseDocCenterForm() {
  DocCenterForm::CloseAll();
}

bool DocManController::IsLoggedIn(Util::TString& ticket) {
  bool cancelled = false;
  // The caller's ticket is overwritten even when the answer is false, and the cancelled flag is
  // dropped.
  ticket = DocManUtil::GetAuthenticationTicket(false, cancelled, false);
  return !ticket.IsEmpty();
}

bool DocManController::RecommendationOnlineSelected() {
  Util::TString value;
  // False does not mean that local storage was chosen: an unreadable preference, or "keeponline"
  // in the wrong case, gives false too. IsRecommendationDone tells whether a choice was made.
  return ReadChoice(value) && Util::CompareStrings(value, kKeepOnline, Util::kCaseSensitive) == 0;
}

bool DocManController::IsUsingOnlineStorage() {
  return RecommendationOnlineSelected();
}

bool DocManController::IsRecommendationDone() {
  Util::TString value;
  if (!ReadChoice(value)) return false;
  return Util::CompareStrings(value, kKeepOnline, Util::kCaseSensitive) == 0 ||
         Util::CompareStrings(value, kSwitchToLocal, Util::kCaseSensitive) == 0;
}

Util::Status DocManController::SetOnlineUsage() {
  // Leaves the migration state as it is; the opposite choice, "SwitchToLocal", is written by
  // SetMigrationState.
  return DBPreferences::SetCompanyDBPreference(kRecommendationChoice, kKeepOnline);
}

Util::TString DocManController::KeepOnlineActionHelper() {
  return Util::TString("KAD_Same_Fees_Apply");
}
