// Files for tests of local storage: writing and reading them, and attaching
// one to an object as a person attaching a file in the attach dialog would.
#pragma once

#include <filesystem>
#include <string>

class AttachmentContext;

namespace kxtest {

// Writes `bytes` to `path`, making its folders.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Attaches the file at `source` to `context`'s object in local storage (the
// current context set to it meanwhile; with `move` the file is moved).
// Returns the stored file's path, or an empty path when nothing was stored.
std::filesystem::path AttachLocally(AttachmentContext& context, const std::filesystem::path& source, bool move = false);

// The object's local storage folder as the context gives it.
std::filesystem::path FolderOf(const AttachmentContext& context);

}  // namespace kxtest
