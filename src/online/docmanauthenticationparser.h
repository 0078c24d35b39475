// DocManAuthenticationParser: reads the reply of a sign-in or ticket
// refresh: the ticket and the user id.  The ticket is a credential: it is
// kept here for the sign-in state and never logged.
#pragma once

#include "online/docmanparser.h"

class DocManAuthenticationParser : public DocManParser {
 public:
  explicit DocManAuthenticationParser(const Util::TString& replyFile);

  // Reads "ticket", then "userid"; a missing element leaves its field
  // empty.  Returns the ticket read's result.
  HRESULT ExtractData(IXMLDOMDocument2* doc) override;

  const Util::TString& GetTicket() const { return m_ticket; }
  const Util::TString& GetUserID() const { return m_userId; }

 private:
  Util::TString m_ticket;
  Util::TString m_userId;
};
