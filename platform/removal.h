#pragma once

#include <functional>
#include <string>

namespace platform {

// Removes `utf8Path` with everything below it, and never reaches anything outside it:
// - a symbolic link, a junction or any other reparse point is removed as the link it is, at the
//   top as anywhere below; what it points to is never entered and stays;
// - a folder of another file system or mount below the path (a mount point, a bind mount of a
//   folder of the same disk included) is left in place with everything in it; so is the top
//   when it is such a folder itself;
// - read-only files, and folders without write or search permission, are made removable first
//   where the process may change them (the read-only attribute on Windows, the owner's
//   permission bits elsewhere).
// What can go goes even when something else cannot. On Windows the path is UTF-8; elsewhere
// it is the file system's own bytes. A path that is empty, holds a NUL character or names the
// root of a file system is refused.
//
// True when nothing of the path is left, also when there was nothing there to begin with.
// False when something is left (or the path is refused), with a description of the first
// thing that could not be removed in `errorText` when given.
bool removeTree(const std::string& utf8Path, std::string* errorText = nullptr);

// How a removal may be run besides.
struct RemovalOptions
{
    // Asked before each entry; once it answers true the removal stops between two entries and
    // returns false ("stopped"), leaving the rest in place as it was.
    std::function<bool()> stopRequested;
    // Up to this many threads remove the tree's folders side by side (where the system allows
    // it; one thread otherwise). The same rules hold on every one of them.
    int threads = 1;
};
bool removeTree(const std::string& utf8Path, const RemovalOptions& options, std::string* errorText = nullptr);

// Empties the folder `utf8Path`: what is in it goes as removeTree() takes it, the folder itself
// stays. The folder's own file system and mount are the ones the walk stays on, also when the
// folder is a mount point itself (a volume mounted there is emptied, not left alone); a mount
// further below stays in place with everything in it. A path that is not a folder, a link
// (or a junction) included, is removed as removeTree() removes it.
//
// True when the folder is empty afterwards or there is nothing at the path; otherwise false,
// with the first thing that could not be removed in `errorText` when given.
bool clearFolder(const std::string& utf8Path, std::string* errorText = nullptr);

// removeTree(), except that a folder that is a mount point itself is emptied as clearFolder()
// empties it, and stays: for a folder the user may have given a file system of its own.
bool removeTreeOrEmptyMountPoint(const std::string& utf8Path, std::string* errorText = nullptr);

} // namespace platform
