// DocManUserRolesParser: reads the role names of API_GetUserRole, in reply
// order: every "name" child of each role node of the first "roles" element.
#pragma once

#include <vector>

#include "online/docmanparser.h"

class DocManUserRolesParser : public DocManParser {
 public:
  explicit DocManUserRolesParser(const Util::TString& replyFile);

  // Appends the role names.  Returns the failure of finding the roles, or
  // the last result met; 0x80070057 for a null document.  A role node that
  // cannot be read is skipped.
  HRESULT ExtractData(IXMLDOMDocument2* doc) override;

  const std::vector<Util::TString>& GetRoles() const { return m_roles; }

 private:
  std::vector<Util::TString> m_roles;
};
