// The host's resource loader.  A library's resources (string tables, forms,
// column lists) are texts of the host's resource format built into the
// library; each registers itself when the library is loaded, and the host
// finds a library's resources through its instance handle.
//
// Resource format: blocks of lines, each block opened by "<kind> <id>" and
// closed by "end"; "#" starts a comment line.  A string table is the kind
// "stringtable"; each of its lines is "<string id> "<text>"", the text in
// double quotes with the escapes \n \r \t \\ \" and \xHH.
#pragma once

#include <cstddef>

#include "host/platform.h"

extern "C" {
// Registers one resource text of the library that holds `anchor` (an address
// inside that library).  Called by the code the build makes from a library's
// resource folder.
void KxRegisterResourceText(const void* anchor, const char* name, const unsigned char* data, std::size_t size);
}

namespace korvex::standin {

// The instance handle of the loaded library (or program) that holds
// `address`.  Stable for the life of the library.
HINSTANCE InstanceForAddress(const void* address);

}  // namespace korvex::standin
