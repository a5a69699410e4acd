#include "platform/removal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif

// The walk goes from folder descriptor to folder descriptor: every entry is looked at, opened
// and removed relative to the descriptor of the folder that holds it, never by a path that
// could be made to lead elsewhere while the walk runs. Folders are opened without following
// links, and one is entered only when the opened folder itself is of the top's file system
// and mount, so neither a link nor a mount swapped in between look and open is followed.
namespace platform {
namespace {

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

enum class TopFolder { Removed, Emptied, EmptiedWhenMountPoint };

// Where a file-system object lives, as far as the system tells.
struct Place
{
    dev_t device = 0;
    mode_t mode = 0;
    unsigned long long mount = 0;  // 0: the system does not tell
    bool mountRoot = false;        // the object is the root of a mount
};

// statx() where Linux has it, for the mount: a bind mount of a folder of the same disk has the
// same device number as its surroundings. `name` empty: the object `folder` is open on.
bool extendedPlaceOf(int folder, const char* name, Place* place)
{
#if defined(__linux__) && defined(STATX_MNT_ID)
    const int flags = *name ? AT_SYMLINK_NOFOLLOW : AT_EMPTY_PATH;
    struct statx extended {};
    if (::statx(folder, name, flags, STATX_TYPE | STATX_MODE | STATX_MNT_ID, &extended) != 0)
        return false;
    place->device = makedev(extended.stx_dev_major, extended.stx_dev_minor);
    place->mode = extended.stx_mode;
    place->mount = (extended.stx_mask & STATX_MNT_ID) ? extended.stx_mnt_id : 0;
    place->mountRoot = (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
                       (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    return true;
#else
    (void)folder;
    (void)name;
    (void)place;
    errno = ENOSYS;
    return false;
#endif
}

// The entry `name` of `folder` without following a link, or with `name` empty the object
// `folder` is open on.
bool placeOf(int folder, const char* name, Place* place)
{
    if (extendedPlaceOf(folder, name, place))
        return true;
    // Kernels before statx, and sandboxes that refuse it, still have the plain calls.
    if (errno != ENOSYS && errno != EPERM)
        return false;
    struct stat status {};
    const int result = *name ? ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) : ::fstat(folder, &status);
    if (result != 0)
        return false;
    place->device = status.st_dev;
    place->mode = status.st_mode;
    place->mount = 0;
    place->mountRoot = false;
    return true;
}

bool isGone(int error)
{
    return error == ENOENT;
}

bool isAccessError(int error)
{
    return error == EACCES || error == EPERM;
}

// The path without the trailing slashes that would make the system follow a link at its end.
std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string parentOf(const std::string& path)
{
    const std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

class Remover
{
public:
    Remover(const RemovalOptions& options, TopFolder top)
        : m_options(options)
        , m_topFolder(top)
    {
    }
    bool removeTop(const std::string& path);
    std::string error;

private:
    // A folder being emptied: its descriptor, and whether its permissions were widened already.
    // Threads that empty its subfolders side by side share it.
    struct Folder
    {
        int fd;
        std::atomic<bool> widened { false };
    };

    bool isOfTheTop(const Place& place) const;
    // `threads`: how many threads this folder's subtrees may take between them.
    bool emptyFolder(Folder& folder, const std::string& shown, int threads);
    bool removeEntries(Folder& folder, const std::vector<std::string>& names, const std::string& shown, int threads);
    bool removeEntry(Folder& folder, const std::string& name, const std::string& shown, int threads);
    bool stopRequested() const { return m_options.stopRequested && m_options.stopRequested(); }
    bool unlinkEntry(Folder& folder, const std::string& name, int flags, const std::string& shown);
    // Gives the owner read, write and search permission on the folder, once; false when that
    // was done already or is not allowed.
    bool widen(Folder& folder);
    bool openFolder(Folder& parent, const std::string& name, const Place& place, int* fd);

    void fail(const std::string& shown, int code)
    {
        failWith(shown, std::strerror(code));
    }
    void failWith(const std::string& shown, const std::string& reason)
    {
        const std::lock_guard<std::mutex> lock(m_errorMutex);
        if (error.empty())
            error = shown + ": " + reason;
    }

    const RemovalOptions& m_options;
    std::mutex m_errorMutex;
    const TopFolder m_topFolder;
    bool m_keepTop = false;  // the top is emptied, not removed
    Place m_top;
};

bool Remover::isOfTheTop(const Place& place) const
{
    if (place.device != m_top.device || place.mountRoot)
        return false;
    return m_top.mount == 0 || place.mount == 0 || place.mount == m_top.mount;
}

bool Remover::removeTop(const std::string& path)
{
    Place top;
    if (!placeOf(AT_FDCWD, path.c_str(), &top)) {
        // A path through something that is not a folder names nothing either.
        if (isGone(errno) || errno == ENOTDIR)
            return true;
        fail(path, errno);
        return false;
    }
    if (!S_ISDIR(top.mode)) {
        // A link goes as a link: unlink() never follows it.
        if (::unlink(path.c_str()) == 0 || isGone(errno))
            return true;
        fail(path, errno);
        return false;
    }

    // The top's parent is looked at through whatever links lead to it: only the top itself is
    // the tree's, and a link there was dealt with above.
    struct stat parent {};
    const bool parentKnown = ::stat(parentOf(path).c_str(), &parent) == 0;
    const bool mountPoint = top.mountRoot || (parentKnown && parent.st_dev != top.device);
    // An emptied top's own file system and mount are the ones the walk stays on, also when it
    // is a mount point itself.
    m_keepTop = m_topFolder == TopFolder::Emptied || (mountPoint && m_topFolder == TopFolder::EmptiedWhenMountPoint);
    if (mountPoint && !m_keepTop) {
        failWith(path, "is a mount point; left in place");
        return false;
    }

    int fd = ::open(path.c_str(), FolderFlags);
    if (fd < 0 && errno == EACCES) {
        // Read or search permission missing: the owner may give them back (no link followed).
        if (::fchmodat(AT_FDCWD, path.c_str(), (top.mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0)
            fd = ::open(path.c_str(), FolderFlags);
    }
    if (fd < 0) {
        if (isGone(errno))
            return true;
        // No longer a folder (a link has taken its place): it goes as what it is now.
        if ((errno == ELOOP || errno == ENOTDIR) && (::unlink(path.c_str()) == 0 || isGone(errno)))
            return true;
        fail(path, errno);
        return false;
    }
    // What was opened, not what was looked at, decides: it may have been swapped in between.
    if (!placeOf(fd, "", &m_top) || !S_ISDIR(m_top.mode) || (m_top.mountRoot && !m_keepTop) ||
        m_top.device != top.device) {
        ::close(fd);
        failWith(path, "changed while it was being removed");
        return false;
    }
    Folder folder { fd };
    const bool emptied = emptyFolder(folder, path, std::max(1, m_options.threads));
    ::close(fd);
    if (!emptied || m_keepTop)
        return emptied;
    if (::rmdir(path.c_str()) == 0 || isGone(errno))
        return true;
    fail(path, errno);
    return false;
}

bool Remover::widen(Folder& folder)
{
    if (folder.widened.exchange(true))
        return false;
    struct stat status {};
    if (::fstat(folder.fd, &status) != 0)
        return false;
    if ((status.st_mode & S_IRWXU) == S_IRWXU)
        return false;  // not a matter of the owner's permissions
    return ::fchmod(folder.fd, (status.st_mode & 07777) | S_IRWXU) == 0;
}

bool Remover::emptyFolder(Folder& folder, const std::string& shown, int threads)
{
    // The names first, the removals after: a listing that changes under it may skip entries.
    const int listing = ::fcntl(folder.fd, F_DUPFD_CLOEXEC, 0);
    DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!entries) {
        fail(shown, errno);
        if (listing >= 0)
            ::close(listing);
        return false;
    }
    std::vector<std::string> names;
    int subfolders = 0;  // as the listing tells; only for sharing out the threads
    errno = 0;
    while (const dirent* entry = ::readdir(entries)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
            names.emplace_back(name);
            subfolders += entry->d_type == DT_DIR;
        }
        errno = 0;
    }
    const int listError = errno;
    ::closedir(entries);
    bool removedAll = true;
    if (listError != 0) {
        fail(shown, listError);
        removedAll = false;
    }
    // One subfolder takes all the threads along; several share them out.
    const int workers = std::min(threads, subfolders);
    const int perSubtree = subfolders > 0 ? std::max(1, threads / std::max(subfolders, 1)) : 1;
    if (workers <= 1)
        return removeEntries(folder, names, shown, subfolders == 1 ? threads : 1) && removedAll;

    std::atomic<size_t> next { 0 };
    std::atomic<bool> allGone { true };
    const auto work = [&] {
        for (size_t i = next++; i < names.size(); i = next++) {
            if (!removeEntries(folder, { names[i] }, shown, perSubtree))
                allGone = false;
        }
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < workers; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads than asked for: the others do the rest
        }
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
    return allGone && removedAll;
}

bool Remover::removeEntries(Folder& folder, const std::vector<std::string>& names, const std::string& shown,
                            int threads)
{
    bool removedAll = true;
    for (const std::string& name : names) {
        if (stopRequested()) {
            failWith(shown, "stopped");
            return false;
        }
        removedAll = removeEntry(folder, name, shown + '/' + name, threads) && removedAll;
    }
    return removedAll;
}

bool Remover::openFolder(Folder& parent, const std::string& name, const Place& place, int* fd)
{
    *fd = ::openat(parent.fd, name.c_str(), FolderFlags);
    if (*fd < 0 && errno == EACCES) {
        // The folder's own read or search permission is missing, or its parent's search
        // permission. The change never follows a link that might have taken the folder's place.
        bool changed = false;
        if ((place.mode & S_IRWXU) != S_IRWXU)
            changed = ::fchmodat(parent.fd, name.c_str(), (place.mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0;
        if (!changed)
            changed = widen(parent);
        if (changed)
            *fd = ::openat(parent.fd, name.c_str(), FolderFlags);
        else
            errno = EACCES;
    }
    return *fd >= 0;
}

bool Remover::removeEntry(Folder& folder, const std::string& name, const std::string& shown, int threads)
{
    Place place;
    bool seen = placeOf(folder.fd, name.c_str(), &place);
    if (!seen && errno == EACCES && widen(folder))
        seen = placeOf(folder.fd, name.c_str(), &place);
    if (!seen) {
        if (isGone(errno))
            return true;
        fail(shown, errno);
        return false;
    }
    if (!S_ISDIR(place.mode))
        return unlinkEntry(folder, name, 0, shown);  // files, links, pipes, sockets, devices

    if (!isOfTheTop(place)) {
        failWith(shown, "is on another file system or mount; left in place");
        return false;
    }
    int fd = -1;
    if (!openFolder(folder, name, place, &fd)) {
        if (isGone(errno))
            return true;
        // No longer a folder (a link has taken its place): it goes as what it is now.
        if (errno == ELOOP || errno == ENOTDIR)
            return unlinkEntry(folder, name, 0, shown);
        fail(shown, errno);
        return false;
    }
    Place opened;
    if (!placeOf(fd, "", &opened) || !isOfTheTop(opened)) {
        ::close(fd);
        failWith(shown, "is on another file system or mount; left in place");
        return false;
    }
    Folder child { fd };
    const bool emptied = emptyFolder(child, shown, threads);
    ::close(fd);
    return emptied && unlinkEntry(folder, name, AT_REMOVEDIR, shown);
}

bool Remover::unlinkEntry(Folder& folder, const std::string& name, int flags, const std::string& shown)
{
    if (::unlinkat(folder.fd, name.c_str(), flags) == 0 || isGone(errno))
        return true;
    // Removing an entry takes write permission on the folder that holds it.
    if (isAccessError(errno) && widen(folder)) {
        if (::unlinkat(folder.fd, name.c_str(), flags) == 0 || isGone(errno))
            return true;
    }
    fail(shown, errno);
    return false;
}

bool removeOrEmpty(const std::string& utf8Path, const RemovalOptions& options, std::string* errorText, TopFolder top)
{
    Remover remover(options, top);
    const std::string path = withoutTrailingSlashes(utf8Path);
    bool removed = false;
    if (path.empty())
        remover.error = "no path given";
    else if (path.find('\0') != std::string::npos)
        remover.error = "the path holds a NUL character";
    else if (path == "/")
        remover.error = "/: the root folder is never removed or emptied";
    else
        removed = remover.removeTop(path);
    if (errorText)
        *errorText = removed ? std::string() : remover.error;
    return removed;
}

} // namespace

bool removeTree(const std::string& utf8Path, std::string* errorText)
{
    return removeOrEmpty(utf8Path, RemovalOptions(), errorText, TopFolder::Removed);
}

bool removeTree(const std::string& utf8Path, const RemovalOptions& options, std::string* errorText)
{
    return removeOrEmpty(utf8Path, options, errorText, TopFolder::Removed);
}

bool clearFolder(const std::string& utf8Path, std::string* errorText)
{
    return removeOrEmpty(utf8Path, RemovalOptions(), errorText, TopFolder::Emptied);
}

bool removeTreeOrEmptyMountPoint(const std::string& utf8Path, std::string* errorText)
{
    return removeOrEmpty(utf8Path, RemovalOptions(), errorText, TopFolder::EmptiedWhenMountPoint);
}

} // namespace platform
