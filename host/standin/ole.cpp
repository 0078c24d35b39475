// OLE drag and drop: clipboard formats, global memory blocks, the windows
// registered as drop targets, and the drags of virtual files that another
// program makes over them (a test's or the shell's, through
// sim::FormView::DragVirtualFiles).
#include "host/ole.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>

#include "host/standin/forms.h"
#include "host/standin/storage.h"
#include "host/utilitieslib.h"

namespace korvex::standin {
namespace {

// ---- Clipboard formats ---------------------------------------------------

struct Formats {
  std::mutex mutex;
  std::map<std::string, UINT> byName;  // lower-case names
  // Registered formats on Windows start at 0xC000, above the predefined ones; each new name takes
  // the next number.
  UINT next = 0xC000;
};

// Made on first use and never deleted, so that it can still be used while the process ends.
Formats& TheFormats() {
  static Formats* formats = new Formats;
  return *formats;
}

// ---- Global memory -------------------------------------------------------

struct GlobalBlock {
  std::size_t size = 0;
  // GlobalLock calls not yet undone by GlobalUnlock.
  int locks = 0;
  unsigned char* bytes = nullptr;
};

// Guards the set of blocks and their lock counts.
std::mutex g_blocksMutex;
std::set<GlobalBlock*>& Blocks() {
  static std::set<GlobalBlock*>* blocks = new std::set<GlobalBlock*>;
  return *blocks;
}

// The caller holds g_blocksMutex. The handle is looked up by its pointer value before anything
// reads through it, so an unknown or freed handle gives null instead of a bad access.
GlobalBlock* LiveBlock(HGLOBAL handle) {
  auto* block = static_cast<GlobalBlock*>(handle);
  return Blocks().count(block) != 0 ? block : nullptr;
}

// ---- Drop targets ----------------------------------------------------------

struct Registration {
  std::uint64_t formSerial = 0;  // the window's form, so that a later window at the same address is not taken for it
  // Holds one reference, taken by RegisterDragDrop and given back by RevokeDragDrop.
  IDropTarget* target = nullptr;
};

std::map<HWND, Registration>& Targets() {
  static std::map<HWND, Registration>* targets = new std::map<HWND, Registration>;
  return *targets;
}

// The live drop target of `form`'s window, or null.
IDropTarget* TargetOf(FormWinTag* form) {
  auto it = Targets().find(FormWinGetWindow(form));
  if (it == Targets().end() || it->second.formSerial != form->serial) return nullptr;
  return it->second.target;
}

// ---- The data object of a drag ---------------------------------------------

class DragDataObject final : public IDataObject {
 public:
  // Copies the drag, so the data outlives the caller's object if a target keeps a reference. The
  // formats are registered by name, so a target that registers the same names gets the same
  // numbers. The reference count starts at one, which belongs to the creator.
  explicit DragDataObject(const sim::VirtualFileDrag& drag)
      : m_drag(drag),
        m_groupFormat(static_cast<CLIPFORMAT>(RegisterClipboardFormatA("FileGroupDescriptor"))),
        m_contentsFormat(static_cast<CLIPFORMAT>(RegisterClipboardFormatA("FileContents"))) {}

  // A successful query adds a reference that the caller must release; for other interfaces the
  // result is set to null.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDataObject) {
      AddRef();
      *object = static_cast<IDataObject*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    // The count is kept in a local because the object may be gone by the time it is returned.
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

  // Tells whether GetData could serve the format, checking aspect, format, medium and index. The
  // group descriptor covers all files and so takes index -1 alone; contents go by file, so with
  // two files index 2 gives DV_E_LINDEX.
  HRESULT QueryGetData(FORMATETC* format) override {
    if (format == nullptr) return E_INVALIDARG;
    if (format->dwAspect != DVASPECT_CONTENT || format->ptd != nullptr) return DV_E_FORMATETC;
    if (format->cfFormat == m_groupFormat) {
      if (format->lindex != -1) return DV_E_LINDEX;
      return (format->tymed & TYMED_HGLOBAL) != 0 ? S_OK : DV_E_TYMED;
    }
    if (format->cfFormat == m_contentsFormat && m_drag.offersContents) {
      if ((format->tymed & TYMED_ISTORAGE) == 0) return DV_E_TYMED;
      // Index -1 asks whether contents are offered at all, without naming a file.
      if (format->lindex == -1) return S_OK;
      if (format->lindex < 0 || static_cast<std::size_t>(format->lindex) >= m_drag.files.size() ||
          !m_drag.files[static_cast<std::size_t>(format->lindex)].contentsOffered) {
        return DV_E_LINDEX;
      }
      return S_OK;
    }
    return DV_E_FORMATETC;
  }

  // On success the caller owns what the medium holds and frees it with ReleaseStgMedium. The null
  // pUnkForRelease set below makes that call free the block or release the storage itself.
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (medium == nullptr) return E_INVALIDARG;
    HRESULT can = QueryGetData(format);
    if (can != S_OK) return can;
    medium->pUnkForRelease = nullptr;
    if (format->cfFormat == m_groupFormat) {
      const std::size_t count = m_drag.files.size();
      // FILEGROUPDESCRIPTORA already has room for one descriptor, so three files add two more; no
      // files still need the whole structure, and the test keeps count - 1 from wrapping round.
      const std::size_t bytes = sizeof(FILEGROUPDESCRIPTORA) + (count > 0 ? count - 1 : 0) * sizeof(FILEDESCRIPTORA);
      HGLOBAL block = GlobalAlloc(GHND, bytes);
      if (block == nullptr) return E_OUTOFMEMORY;
      auto* group = static_cast<unsigned char*>(GlobalLock(block));
      UINT items = static_cast<UINT>(count);
      // The block is handled as raw bytes and filled by memcpy, with the count at its start.
      std::memcpy(group, &items, sizeof items);
      for (std::size_t i = 0; i < count; ++i) {
        FILEDESCRIPTORA descriptor{};
        const std::string& name = m_drag.files[i].name;
        // Copies at most MAX_PATH - 1 characters, and the zeroed descriptor supplies the
        // terminator: with a MAX_PATH of 260, a name of 300 characters keeps its first 259.
        std::memcpy(descriptor.cFileName, name.data(), std::min<std::size_t>(name.size(), MAX_PATH - 1));
        std::memcpy(group + offsetof(FILEGROUPDESCRIPTORA, fgd) + i * sizeof(FILEDESCRIPTORA), &descriptor,
                    sizeof descriptor);
      }
      GlobalUnlock(block);
      medium->tymed = TYMED_HGLOBAL;
      medium->hGlobal = block;
      return S_OK;
    }
    // QueryGetData accepts -1 as a general question, but a storage belongs to one file. Any other
    // index has passed its range check, so the lookup below needs none.
    if (format->lindex == -1) return DV_E_LINDEX;
    const sim::DraggedVirtualFile& file = m_drag.files[static_cast<std::size_t>(format->lindex)];
    medium->tymed = TYMED_ISTORAGE;
    // The medium takes over the new storage; ReleaseStgMedium drops it with Release.
    medium->pstg = new HostStorage(file.contents, std::string(), file.copyFails);
    return S_OK;
  }

 private:
  ~DragDataObject() override = default;

  std::atomic<ULONG> m_refs{1};
  sim::VirtualFileDrag m_drag;
  CLIPFORMAT m_groupFormat;
  CLIPFORMAT m_contentsFormat;
};

}  // namespace
}  // namespace korvex::standin

using namespace korvex::standin;

// Names are compared without regard to case, so "FileContents" and "filecontents" share one
// number. A null or empty name gives 0, which is no format.
UINT RegisterClipboardFormatA(const char* name) {
  if (name == nullptr || *name == 0) return 0;
  std::string key = name;
  // The unsigned char parameter matters: tolower is undefined for negative values other than EOF,
  // which a plain char above 127 may be.
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  Formats& formats = TheFormats();
  std::lock_guard<std::mutex> lock(formats.mutex);
  auto it = formats.byName.find(key);
  if (it != formats.byName.end()) return it->second;
  UINT number = formats.next++;
  formats.byName[key] = number;
  return number;
}

// GMEM_ZEROINIT is the one flag that has an effect; without it the bytes are left uninitialized.
// The handle is the block's own address.
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
  auto* block = new (std::nothrow) GlobalBlock;
  if (block == nullptr) return nullptr;
  block->size = bytes;
  // A block of zero bytes still gets one byte of storage, while GlobalSize reports 0.
  block->bytes = new (std::nothrow) unsigned char[bytes > 0 ? bytes : 1];
  if (block->bytes == nullptr) {
    delete block;
    return nullptr;
  }
  if ((flags & GMEM_ZEROINIT) != 0) std::memset(block->bytes, 0, bytes);
  std::lock_guard<std::mutex> lock(g_blocksMutex);
  Blocks().insert(block);
  return block;
}

void* GlobalLock(HGLOBAL handle) {
  std::lock_guard<std::mutex> lock(g_blocksMutex);
  GlobalBlock* block = LiveBlock(handle);
  if (block == nullptr) return nullptr;
  ++block->locks;
  return block->bytes;
}

// TRUE means the block is still locked: after two locks the first call returns TRUE and the second
// FALSE. FALSE also comes back for an unknown handle or a block that isn't locked.
BOOL GlobalUnlock(HGLOBAL handle) {
  std::lock_guard<std::mutex> lock(g_blocksMutex);
  GlobalBlock* block = LiveBlock(handle);
  if (block == nullptr || block->locks == 0) return FALSE;
  return --block->locks > 0 ? TRUE : FALSE;
}

std::size_t GlobalSize(HGLOBAL handle) {
  std::lock_guard<std::mutex> lock(g_blocksMutex);
  GlobalBlock* block = LiveBlock(handle);
  return block != nullptr ? block->size : 0;
}

// Returns null on success and the handle itself on failure. The block leaves the set before its
// memory is freed, so a second free of the handle finds nothing and is logged.
HGLOBAL GlobalFree(HGLOBAL handle) {
  if (handle == nullptr) return nullptr;
  {
    std::lock_guard<std::mutex> lock(g_blocksMutex);
    GlobalBlock* block = LiveBlock(handle);
    if (block != nullptr) {
      Blocks().erase(block);
      delete[] block->bytes;
      delete block;
      return nullptr;
    }
  }
  KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventGeneral)("GlobalFree of a block that is not one.");
  return handle;
}

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (medium == nullptr) return;
  // An object in pUnkForRelease is responsible for the data, so just that object is released and
  // the handle is left alone.
  if (medium->pUnkForRelease != nullptr) {
    medium->pUnkForRelease->Release();
  } else if (medium->tymed == TYMED_HGLOBAL) {
    GlobalFree(medium->hGlobal);
  } else if (medium->tymed == TYMED_ISTORAGE && medium->pstg != nullptr) {
    medium->pstg->Release();
  }
  // Emptying the medium makes a second release of it do nothing.
  medium->tymed = TYMED_NULL;
  medium->hGlobal = nullptr;
  medium->pUnkForRelease = nullptr;
}

// The window must belong to an open form that has no live target yet. The reference is taken after
// all checks, so a refused call leaves the target's count as it was.
HRESULT RegisterDragDrop(HWND window, IDropTarget* target) {
  if (target == nullptr) return E_INVALIDARG;
  FormWinTag* form = korvex::standin::forms::FormForWindow(window);
  if (form == nullptr || form->closed) return DRAGDROP_E_INVALIDHWND;
  if (TargetOf(form) != nullptr) return DRAGDROP_E_ALREADYREGISTERED;
  target->AddRef();
  Targets()[window] = Registration{form->serial, target};
  return S_OK;
}

HRESULT RevokeDragDrop(HWND window) {
  auto it = Targets().find(window);
  FormWinTag* form = korvex::standin::forms::FormForWindow(window);
  if (it == Targets().end() || form == nullptr || it->second.formSerial != form->serial) {
    return DRAGDROP_E_NOTREGISTERED;
  }
  // The pointer is copied out and the entry erased before Release, because Release may destroy the
  // target and run code that uses the map again.
  IDropTarget* target = it->second.target;
  Targets().erase(it);
  target->Release();
  return S_OK;
}

namespace korvex::sim {

// Counts registrations not yet revoked, whether or not their windows are still open.
std::size_t DropTargetCount() {
  return Targets().size();
}

// Finds the form by serial among the open windows; a closed form is no drop target.
bool FormView::IsDropTarget() const {
  for (FormWinTag* form : korvex::standin::forms::OpenWindows()) {
    if (form->serial == m_serial) return TargetOf(form) != nullptr;
  }
  return false;
}

// Plays one whole drag before returning: enter, over, then drop or leave. It returns true once the
// target has been called, even if the target refused; the outcome tells whether a drop was made.
// The target's return codes are not looked at, just the effects it sets.
bool FormView::DragVirtualFiles(const VirtualFileDrag& drag, DragOutcome* outcome) {
  FormWinTag* form = nullptr;
  for (FormWinTag* open : korvex::standin::forms::OpenWindows()) {
    if (open->serial == m_serial) form = open;
  }
  if (form == nullptr) return Fail("the form is not open");
  // Keeps the form alive in case a handler closes it during the drag.
  std::shared_ptr<FormWinTag> keep = form->shared_from_this();
  IDropTarget* target = TargetOf(form);
  if (target == nullptr) return Fail("the form's window is no drop target");
  // The target may be revoked by its own handlers, which gives up the registration's reference;
  // this one keeps it valid for the remaining calls.
  target->AddRef();
  auto* data = new DragDataObject(drag);
  DragOutcome result;
  const POINTL point{0, 0};
  DWORD effect = drag.allowedEffects;
  target->DragEnter(data, drag.keyState, point, &effect);
  result.enterEffect = effect;
  // The effect goes in as what the source allows and comes out as what the target chose, so it is
  // set again before each call.
  effect = drag.allowedEffects;
  target->DragOver(drag.keyState, point, &effect);
  result.overEffect = effect;
  // The answer to DragOver alone decides between drop and leave; the one to DragEnter is just
  // recorded.
  if (result.overEffect == DROPEFFECT_NONE) {
    target->DragLeave();
  } else {
    effect = drag.allowedEffects;
    target->Drop(data, drag.keyState, point, &effect);
    result.dropEffect = effect;
    result.dropped = true;
  }
  // Gives up the creator's reference; the data object lives on if the target took one of its own.
  data->Release();
  target->Release();
  if (outcome != nullptr) *outcome = result;
  return true;
}

}  // namespace korvex::sim
