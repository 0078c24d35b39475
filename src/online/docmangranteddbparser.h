// DocManGrantedDBParser: reads the online applications granted to the user
// (API_GrantedDBs) into the caller's list of (dbname, dbid) pairs, one pair
// per child of the first "databases" element, in reply order.
#pragma once

#include <utility>
#include <vector>

#include "online/docmanparser.h"

class DocManGrantedDBParser : public DocManParser {
 public:
  typedef std::vector<std::pair<Util::TString, Util::TString>> DatabaseList;

  DocManGrantedDBParser(const Util::TString& replyFile, DatabaseList* databases);

  // Empties the list, then appends a pair for every database node; a pair
  // whose dbname or dbid is missing or empty keeps that text empty.
  // Returns the failure of finding the databases, or the last result met;
  // 0x80070057 for a null document or list.
  HRESULT ExtractData(IXMLDOMDocument2* doc) override;

 private:
  DatabaseList* m_databases;
};
