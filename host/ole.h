// OLE as the module calls it: windows as drop targets of drags from other
// programs, the data objects a drag carries, clipboard formats, the global
// memory blocks a data object hands out, the shell's descriptors of virtual
// files, and structured storage (a storage object and the file it is
// committed to).
//
// Here every drag comes from a test or the host shell
// (korvex::sim::FormView::DragData): the data object it carries offers the
// shell's "FileGroupDescriptor" (the names of virtual files, in a global
// memory block) and "FileContents" (one storage a file, by its index), as a
// program that drags messages out of itself offers them.  A storage is a
// tree of named streams and sub-storages; the file it is committed to is a
// storage file of this host's own format, which the host reads back with
// korvex::sim::ReadStorageFile.
#pragma once

#include <cstdint>

#include "host/platform.h"
#include "host/unknwn.h"

// ---- Clipboard formats -----------------------------------------------------

typedef WORD CLIPFORMAT;

// The number of the clipboard format `name`: the same number for the same
// name (compared without regard to case) in every call, 0xC000 or above;
// 0 for a null or empty name.
UINT RegisterClipboardFormatA(const char* name);

// ---- Global memory ---------------------------------------------------------

typedef void* HGLOBAL;

#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

// A block of `bytes` bytes (zeroed with GMEM_ZEROINIT); null when it cannot
// be made.
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
// The block's bytes, until the matching GlobalUnlock; null for a block that
// is not one of GlobalAlloc's.
void* GlobalLock(HGLOBAL block);
// FALSE once the block is no longer locked.
BOOL GlobalUnlock(HGLOBAL block);
// The block's size in bytes; 0 for a block that is not one of GlobalAlloc's.
std::size_t GlobalSize(HGLOBAL block);
// Frees the block; null on success, the block itself when it is not one of
// GlobalAlloc's (logged).
HGLOBAL GlobalFree(HGLOBAL block);

// ---- Data objects ------------------------------------------------------------

#define DVASPECT_CONTENT 1u

// How a medium carries its data.
#define TYMED_NULL 0u
#define TYMED_HGLOBAL 1u
#define TYMED_ISTREAM 4u
#define TYMED_ISTORAGE 8u

struct DVTARGETDEVICE;

// A data format that a data object is asked for: the clipboard format, no
// target device, the aspect, the index of the item (-1: all, or the only
// one) and the media that the caller takes.
struct FORMATETC {
  CLIPFORMAT cfFormat;
  DVTARGETDEVICE* ptd;
  DWORD dwAspect;
  LONG lindex;
  DWORD tymed;
};

class IStorage;

// The data a data object hands out: a global memory block or a storage.
// The receiver releases it with ReleaseStgMedium.
struct STGMEDIUM {
  DWORD tymed;
  union {
    HGLOBAL hGlobal;
    IStorage* pstg;
  };
  IUnknown* pUnkForRelease;
};

// Frees what the medium holds (GlobalFree of its block, Release of its
// storage) and empties it.
void ReleaseStgMedium(STGMEDIUM* medium);

// Results of data objects.
#define DV_E_FORMATETC ((HRESULT)0x80040064)
#define DV_E_LINDEX ((HRESULT)0x80040068)
#define DV_E_TYMED ((HRESULT)0x80040069)

class IDataObject : public IUnknown {
 public:
  // Hands out the data of `format` in `medium` (the caller releases it):
  // S_OK; DV_E_FORMATETC for a format the object does not offer;
  // DV_E_LINDEX for an index it has no item of; DV_E_TYMED when none of the
  // media the caller takes carries it.
  virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
  // S_OK when GetData would hand out data of `format`, else GetData's
  // failure.
  virtual HRESULT QueryGetData(FORMATETC* format) = 0;
};

// ---- The shell's virtual files ---------------------------------------------

// One virtual file of a "FileGroupDescriptor": its name, zero-terminated
// (cut to fit).  The flags and sizes are those the dragging program gives;
// the module reads only the name.
struct FILEDESCRIPTORA {
  DWORD dwFlags;
  DWORD dwFileAttributes;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  char cFileName[MAX_PATH];
};

// The block of a "FileGroupDescriptor": `cItems` descriptors, of which the
// type shows the first; the others follow it in the same block.
struct FILEGROUPDESCRIPTORA {
  UINT cItems;
  FILEDESCRIPTORA fgd[1];
};

// ---- Drag and drop -----------------------------------------------------------

#define DROPEFFECT_NONE 0u
#define DROPEFFECT_COPY 1u
#define DROPEFFECT_MOVE 2u
#define DROPEFFECT_LINK 4u

// Keys held during a drag (the key state of the drop target's calls).
#define MK_LBUTTON 0x0001u
#define MK_RBUTTON 0x0002u
#define MK_SHIFT 0x0004u
#define MK_CONTROL 0x0008u

struct POINTL {
  LONG x;
  LONG y;
};

// A window's side of a drag: OLE calls it on the thread that registered the
// window, as the drag enters the window, moves over it, leaves it or is
// dropped on it.  Each sets `*effect` to what a drop would do (one of the
// effects the drag allows, or DROPEFFECT_NONE) and answers S_OK.
class IDropTarget : public IUnknown {
 public:
  virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;
  virtual HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;
};

#define DRAGDROP_E_NOTREGISTERED ((HRESULT)0x80040100)
#define DRAGDROP_E_ALREADYREGISTERED ((HRESULT)0x80040101)
#define DRAGDROP_E_INVALIDHWND ((HRESULT)0x80040102)

// Makes `window` (a form's window) a drop target, holding a reference of
// `target` until RevokeDragDrop: S_OK; DRAGDROP_E_INVALIDHWND for a window
// that is not open; DRAGDROP_E_ALREADYREGISTERED when the window is a drop
// target already; E_INVALIDARG for a null target.
HRESULT RegisterDragDrop(HWND window, IDropTarget* target);
// Ends it and releases the reference: S_OK, or DRAGDROP_E_NOTREGISTERED.
HRESULT RevokeDragDrop(HWND window);

// ---- Structured storage ----------------------------------------------------

// Access modes of a storage.
#define STGM_READ 0x00000000u
#define STGM_WRITE 0x00000001u
#define STGM_READWRITE 0x00000002u
#define STGM_SHARE_EXCLUSIVE 0x00000010u
#define STGM_CREATE 0x00001000u

// The storage file formats.
#define STGFMT_STORAGE 0u

// Commit flags.
#define STGC_DEFAULT 0u

typedef OLECHAR** SNB;

#define STG_E_FILENOTFOUND ((HRESULT)0x80030002)
#define STG_E_PATHNOTFOUND ((HRESULT)0x80030003)
#define STG_E_ACCESSDENIED ((HRESULT)0x80030005)
#define STG_E_INVALIDPOINTER ((HRESULT)0x80030009)
#define STG_E_WRITEFAULT ((HRESULT)0x8003001D)
#define STG_E_FILEALREADYEXISTS ((HRESULT)0x80030050)
#define STG_E_INVALIDPARAMETER ((HRESULT)0x80030057)
#define STG_E_INVALIDFLAG ((HRESULT)0x800300FF)
#define STG_E_MEDIUMFULL ((HRESULT)0x80030070)

// A storage: a tree of named streams and sub-storages.
class IStorage : public IUnknown {
 public:
  // Copies everything this storage holds into `destination` (a storage of
  // this host), besides what it holds already; the excluded interfaces and
  // names must be none (0, null, null).  S_OK; STG_E_INVALIDPOINTER for a
  // destination that is not one of this host's storages.
  virtual HRESULT CopyTo(DWORD excludeCount, const IID* excluded, SNB excludedNames, IStorage* destination) = 0;
  // Writes a storage made by StgCreateStorageEx to its file (STGC_DEFAULT):
  // S_OK; STG_E_WRITEFAULT or STG_E_MEDIUMFULL when the file cannot be
  // written whole, which then holds nothing of it.  A storage without a
  // file has nothing to write: S_OK.
  virtual HRESULT Commit(DWORD flags) = 0;
};

// Makes a new, empty storage file at `path` and hands out its storage in
// `*storage`: with STGM_CREATE a file there is replaced, otherwise the call
// fails (STG_E_FILEALREADYEXISTS) when one exists.  A new file is the
// user's own (0600); a link at `path` is not followed.  `mode` must hold STGM_READWRITE and
// STGM_SHARE_EXCLUSIVE, `format` be STGFMT_STORAGE, the attributes 0, the
// options and security null and `iid` IID_IStorage.  S_OK; STG_E_PATHNOTFOUND
// when the folder is missing; STG_E_ACCESSDENIED when the file may not be
// written; STG_E_INVALIDFLAG or STG_E_INVALIDPARAMETER for other arguments.
HRESULT StgCreateStorageEx(const OLECHAR* path, DWORD mode, DWORD format, DWORD attributes, void* options,
                           void* security, REFIID iid, void** storage);
