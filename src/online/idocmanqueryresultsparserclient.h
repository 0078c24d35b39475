// IDocManQueryResultsParserClient: what a client of the query-results
// parser receives, one field map per record of the reply.
#pragma once

#include "host/platform.h"
#include "online/docmanfieldmap.h"

class IDocManQueryResultsParserClient {
 public:
  virtual ~IDocManQueryResultsParserClient() = default;
  // One record's fields, lent for the call only.  A negative result stops
  // the parse after this record and becomes the parse's result.
  virtual HRESULT RowCallback(DocManFieldMap& row) = 0;
};
