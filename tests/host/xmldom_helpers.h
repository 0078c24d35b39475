// Reading the DOM's texts in tests: each helper takes the BSTR the call
// hands out, frees it, and returns its text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/msxml.h"
#include "host/utilitieslib.h"

namespace kxtest {

inline std::string Take(BSTR text) {
  Util::TString t;
  t.AssignBSTR(text);
  SysFreeString(text);
  return t.c_str();
}

inline std::string TextOf(IXMLDOMNode* node) {
  BSTR text = nullptr;
  EXPECT_EQ(node->get_text(&text), S_OK);
  return Take(text);
}

inline std::string NameOf(IXMLDOMNode* node) {
  BSTR name = nullptr;
  EXPECT_EQ(node->get_nodeName(&name), S_OK);
  return Take(name);
}

inline std::string XmlOf(IXMLDOMNode* node) {
  BSTR xml = nullptr;
  EXPECT_EQ(node->get_xml(&xml), S_OK);
  return Take(xml);
}

}  // namespace kxtest
