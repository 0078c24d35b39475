// DocManRecommendations: which document storage to recommend to a company
// that keeps its documents in the online store.  It asks the store how many
// documents it holds and how many distinct documents were shared with
// others in the last 90 days, recommends free local storage when none was
// shared and online storage otherwise, and fills the texts of the two-pane
// choice page: the recommended option, the alternative, and the page's
// title and subtitle.
//
// The host makes the object, calls GenerateRecommendationData once, then
// reads the enabled flag, the counts and the texts to show the page.  The
// user's choice itself is kept elsewhere.  UI thread only.
#pragma once

#include <cstdint>
#include <map>

#include "host/platform.h"
#include "host/utilitieslib.h"
#include "online/docmanfieldmap.h"
#include "online/idocmanqueryresultsparserclient.h"
#include "paperdeck/alternatepanecontent.h"
#include "paperdeck/recommendationpanecontent.h"

class DocManRecommendations : public IDocManQueryResultsParserClient {
 public:
  // Runs initialize: local storage recommended, both counts 0, the header
  // texts set, the panes empty, and enabled only when the debug INI's
  // "DocManEnableRecommendation" (section "debugging") is "true".
  DocManRecommendations();
  DocManRecommendations(const DocManRecommendations&) = default;
  DocManRecommendations(DocManRecommendations&&) = default;
  DocManRecommendations& operator=(const DocManRecommendations&) = default;
  DocManRecommendations& operator=(DocManRecommendations&&) = default;
  ~DocManRecommendations() override;

  // Reads the number of online documents, then the documents shared in the
  // last 90 days, then sets the decision and the pane texts.  Returns 0, or
  // the failure of either read, in which case the texts are not set:
  // 0x80004005 without a signed-in user (the recommendation is then
  // disabled), without a store address, or when a transfer failed (host
  // message 2208 shown); the mapped result of a reply that reports an error
  // or cannot be read (its message shown).  A transfer the user stopped is
  // no failure: that count keeps its value and nothing is shown.
  HRESULT GenerateRecommendationData();

  // One row of the shared-documents query: a row naming a related document
  // and access roles adds that document once.  Always 0.
  HRESULT RowCallback(DocManFieldMap& row) override;

  // The decision (local storage when nothing was shared) and the pane
  // texts, from the counts read so far.
  void SetRecommendationData();

  // The value as unsigned decimal text ("%lu" of the host's 32-bit long).
  static Util::TString ConvertLongToString(std::int32_t value);
  // True when a user is signed in online (the sign-in form is offered when
  // none is), the host user is the company file's owner and the online user
  // is an administrator.
  static bool AreNPPAndKXUsersAdmin();

  bool IsRecommendationEnabled() const { return m_enabled; }
  std::int32_t GetNumberOfOnlineDocuments() const { return m_onlineDocuments; }
  std::int32_t GetNumberOfSharedDocuments() const { return m_sharedDocuments; }
  Util::TString GetPageHeaderTitle() const { return m_pageHeaderTitle; }
  Util::TString GetPageHeaderSubTitle() const { return m_pageHeaderSubTitle; }
  const RecommendationPaneContent& GetRecommendationPaneContent() const { return m_recommendationPane; }
  const AlternatePaneContent& GetAlternatePaneContent() const { return m_alternatePane; }

 private:
  void initialize();
  // The count of the documents table (API_GetNumRecords) into the online
  // documents.
  HRESULT RetrieveOnlineDocumentCount();
  // The invitations of the last `days` days (API_DoQuery on the
  // invitations table), each related document once into the map.
  HRESULT RetrieveSharedDocInLastNDaysCount(int days);
  // Milliseconds since 1970 of the moment `days` days ago, as decimal text.
  Util::TString GetNDaysBeforeEPOCHTime(int days);

  bool m_recommendLocal = true;
  bool m_enabled = false;
  RecommendationPaneContent m_recommendationPane;
  AlternatePaneContent m_alternatePane;
  Util::TString m_pageHeaderTitle;
  Util::TString m_pageHeaderSubTitle;
  std::int32_t m_sharedDocuments = 0;
  std::int32_t m_onlineDocuments = 0;
  // The distinct related documents of the shared-documents query, each
  // under its own text.
  std::map<Util::TString, Util::TString> m_sharedDocumentMap;
};
