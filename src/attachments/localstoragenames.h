// The names that become folders and files of local storage.  Ids of objects
// become folder names and file names come from users, rows and the online
// store, so each is checked before it is joined to a folder: nothing may
// name a place outside the folder it is meant for.
#pragma once

#include "host/utilitieslib.h"

namespace LocalStorageNames {

// The separator of local storage paths.
inline constexpr char kSeparator = '/';
// Windows' path limit, which local storage keeps: a stored file's full path
// stays below it.
inline constexpr int kPathLimit = 260;

// True for a text of the shape of a host list ident or transaction id: one
// to eight hexadecimal digits, "-", an optional "-" and one to ten decimal
// digits ("8000002A-1000", "80000001--5").
bool IsIdentShaped(const Util::TString& id);

// True for a text that is one path component: not empty, not "." or "..",
// and without a separator ("/" or "\").
bool IsOnePathComponent(const Util::TString& name);

// The text after the last separator of `path` (all of it when it has none).
Util::TString FileNamePart(const Util::TString& path);

// The root of the live tree of local storage, or with `deletedTree` of the
// deleted objects' tree; each ends with the separator, empty when no company
// file is open.
Util::TString TreeRoot(bool deletedTree);

// `path` := the root (as TreeRoot) + `subFolders` (ending with the
// separator) + `id` + separator.  An id that is not ident-shaped names no
// folder: `path` becomes empty and the refusal is logged.
void ObjectFolder(bool deletedTree, const char* subFolders, const Util::TString& id, Util::TString& path);

// Shortens the file name at the end of `path` by `count` bytes, cut from the
// end of its stem (the name before its last "."; all of it when it has no
// "." or only a leading one), never inside a UTF-8 character, so that the
// extension stays and at least one character of the stem is left.  False,
// with `path` unchanged, when the stem is too short for that.
bool ShortenStem(Util::TString& path, int count);

}  // namespace LocalStorageNames
