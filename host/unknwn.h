// COM's base interface and interface ids, as the XML DOM and the OLE calls
// (drag and drop, structured storage) hand out their objects.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/platform.h"

// An interface id.
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
typedef GUID IID;
typedef const IID& REFIID;

inline bool operator==(const GUID& left, const GUID& right) {
  return std::memcmp(&left, &right, sizeof(GUID)) == 0;
}
inline bool operator!=(const GUID& left, const GUID& right) {
  return !(left == right);
}

// The interface ids known here.
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IStorage = {0x0000000B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IDropTarget = {0x00000122, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

#define E_NOINTERFACE ((HRESULT)0x80004002)

// Reference counting of every object handed out through an interface.  A
// call that hands out an object has added a reference for the caller, who
// releases it.
class IUnknown {
 public:
  // Hands out the interface `iid` of this object in `*object`, with a
  // reference added: S_OK; E_NOINTERFACE (with `*object` null) for an
  // interface the object does not have; E_POINTER for a null `object`.  An
  // object that does not answer it has no interface besides its own.
  virtual HRESULT QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    (void)iid;
    return E_NOINTERFACE;
  }
  virtual ULONG AddRef() = 0;
  // Drops one reference; the object is freed with its last reference.
  // Returns the references left.
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};
