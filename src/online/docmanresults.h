// The module's result codes that several of its parts return for the same
// failure.  The codes of one part alone stay beside its code.
#pragma once

#include "host/platform.h"

namespace docmanresult {

constexpr HRESULT kStoppedByUser = static_cast<HRESULT>(0x80043805u);   // the user stopped the transfer
constexpr HRESULT kNotSignedIn = static_cast<HRESULT>(0x80043808u);     // no sign-in ticket could be had
constexpr HRESULT kNoOnlineRecord = static_cast<HRESULT>(0x80043810u);  // the store holds no such record
constexpr HRESULT kSaveFailed = static_cast<HRESULT>(0x8004381Eu);      // a document could not be saved
constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80043821u);    // the user's rights do not allow it

}  // namespace docmanresult
