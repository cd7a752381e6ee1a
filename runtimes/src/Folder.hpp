#pragma once
#include <dirent.h>
#include <memory>

namespace quillfen::runtimes {

struct CloseFolder {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
// An open folder listing, closed when dropped.
using FolderHandle = std::unique_ptr<DIR, CloseFolder>;

inline FolderHandle openFolder(const char* path) { return FolderHandle(::opendir(path)); }

} // namespace quillfen::runtimes
