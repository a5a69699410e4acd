#include "platform/removal.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <climits>
#include <cwchar>
#include <string>
#include <vector>

// Entries are taken as FindFirstFileExW lists them, without following anything: an entry with
// FILE_ATTRIBUTE_REPARSE_POINT (a junction, a symbolic link, a volume mount point, a cloud
// placeholder) is never entered. Links go as links; a volume mounted on a folder stays. A
// folder that is entered is held open without delete sharing while its contents go, so that
// it can be neither renamed nor replaced by a junction under the walk, and a path below it
// keeps naming what was listed.
namespace platform {
namespace {

// The attributes SetFileAttributesW and FILE_BASIC_INFO take back unchanged.
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                                 FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;

std::wstring widened(const std::string& utf8, bool* ok)
{
    *ok = true;
    if (utf8.empty())
        return std::wstring();
    if (utf8.size() > size_t(INT_MAX)) {
        *ok = false;
        return std::wstring();
    }
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), nullptr, 0);
    if (length <= 0) {
        *ok = false;
        return std::wstring();
    }
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), &wide[0], length);
    return wide;
}

std::string narrowed(const std::wstring& wide)
{
    if (wide.empty() || wide.size() > size_t(INT_MAX))
        return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string utf8(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), &utf8[0], length, nullptr, nullptr);
    return utf8;
}

std::string systemMessage(DWORD code)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length ? narrowed(std::wstring(text, length)) : "error " + std::to_string(code);
    if (text)
        LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

bool isGone(DWORD code)
{
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

bool startsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// The path as the system's long form: absolute, backslashes, "\\?\" or "\\?\UNC\" in front, so
// that no length limit applies and no name is reinterpreted on the way. Empty when it cannot be.
std::wstring longForm(std::wstring path)
{
    for (wchar_t& c : path) {
        if (c == L'/')
            c = L'\\';
    }
    if (startsWith(path, L"\\\\?\\") || startsWith(path, L"\\\\.\\"))
        return path;
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return std::wstring();
    std::wstring full(needed, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
    if (written == 0 || written >= needed)
        return std::wstring();
    full.resize(written);
    if (startsWith(full, L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// The long form of a volume's root without its trailing separators ("\\?\C:",
// "\\?\UNC\server\share", "\\?\Volume{...}"): never removed.
bool isRoot(const std::wstring& path)
{
    if (startsWith(path, L"\\\\?\\UNC\\")) {
        const std::wstring share = path.substr(8);
        const std::wstring::size_type server = share.find(L'\\');
        return server == std::wstring::npos || share.find(L'\\', server + 1) == std::wstring::npos;
    }
    const bool prefixed = startsWith(path, L"\\\\?\\") || startsWith(path, L"\\\\.\\");
    const std::wstring rest = prefixed ? path.substr(4) : path;
    return rest.find(L'\\') == std::wstring::npos;
}

bool isDriveRelative(const std::wstring& path)
{
    return path.size() >= 2 && path[1] == L':' && (path.size() == 2 || (path[2] != L'\\' && path[2] != L'/'));
}

std::wstring shortForm(const std::wstring& path)
{
    if (startsWith(path, L"\\\\?\\UNC\\"))
        return L"\\\\" + path.substr(8);
    if (startsWith(path, L"\\\\?\\"))
        return path.substr(4);
    return path;
}

struct Entry
{
    std::wstring name;
    DWORD attributes = 0;
    DWORD reparseTag = 0;
};

class Remover
{
public:
    explicit Remover(const RemovalOptions& options)
        : m_options(options)
    {
    }
    // The top entry as its folder lists it (a link seen as the link); false when it cannot be
    // found, with `gone` telling whether that is because nothing is there.
    bool findTop(const std::wstring& path, WIN32_FIND_DATAW* data, bool* gone);
    bool removeTop(const std::wstring& path);
    // Empties the folder: a volume mounted on it is emptied too; a junction goes as a link.
    // With `onlyMountPoint`, any other folder is removed.
    bool clearTop(const std::wstring& path, bool onlyMountPoint);
    std::string error;

private:
    bool removeEntry(const std::wstring& path, DWORD attributes, DWORD reparseTag);
    bool emptyFolder(const std::wstring& folder);
    bool removeLink(const std::wstring& path, DWORD attributes);
    bool removeFolder(const std::wstring& path, DWORD attributes);
    bool removeFile(const std::wstring& path, DWORD attributes);
    bool finish(const std::wstring& path, BOOL done);
    void clearReadOnly(const std::wstring& path, DWORD attributes);

    void fail(const std::wstring& path, DWORD code)
    {
        failWith(path, systemMessage(code));
    }
    void failWith(const std::wstring& path, const std::string& reason)
    {
        if (error.empty())
            error = narrowed(shortForm(path)) + ": " + reason;
    }

    // One thread here: the folders' handles pin each level of the walk.
    const RemovalOptions& m_options;
};

bool Remover::findTop(const std::wstring& path, WIN32_FIND_DATAW* data, bool* gone)
{
    const HANDLE find = FindFirstFileExW(path.c_str(), FindExInfoBasic, data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        *gone = isGone(code);
        if (!*gone)
            fail(path, code);
        return false;
    }
    FindClose(find);
    return true;
}

bool Remover::removeTop(const std::wstring& path)
{
    // The entry itself, as its folder lists it: a link at the top is seen as the link.
    WIN32_FIND_DATAW data {};
    bool gone = false;
    if (!findTop(path, &data, &gone))
        return gone;
    return removeEntry(path, data.dwFileAttributes, data.dwReserved0);
}

bool Remover::clearTop(const std::wstring& path, bool onlyMountPoint)
{
    WIN32_FIND_DATAW data {};
    bool gone = false;
    if (!findTop(path, &data, &gone))
        return gone;
    const DWORD attributes = data.dwFileAttributes;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return removeEntry(path, attributes, data.dwReserved0);
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        wchar_t volume[MAX_PATH];
        const bool mountedVolume = data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT
                                   && GetVolumeNameForVolumeMountPointW((path + L"\\").c_str(), volume, MAX_PATH);
        if (!mountedVolume)
            return removeLink(path, attributes);
    } else if (onlyMountPoint) {
        return removeEntry(path, attributes, data.dwReserved0);
    }
    // Listed through the folder, the entries are those of the volume mounted on it, if any.
    return emptyFolder(path);
}

bool Remover::removeEntry(const std::wstring& path, DWORD attributes, DWORD reparseTag)
{
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && reparseTag == IO_REPARSE_TAG_MOUNT_POINT) {
            // Junctions and volume mount points share their tag; only a volume has a volume name.
            wchar_t volume[MAX_PATH];
            if (GetVolumeNameForVolumeMountPointW((path + L"\\").c_str(), volume, MAX_PATH)) {
                failWith(path, "is the mount point of another volume; left in place");
                return false;
            }
        }
        return removeLink(path, attributes);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return removeFolder(path, attributes);
    return removeFile(path, attributes);
}

bool Remover::removeLink(const std::wstring& path, DWORD attributes)
{
    clearReadOnly(path, attributes);
    // Both remove the link itself, never what it points to.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return finish(path, RemoveDirectoryW(path.c_str()));
    return finish(path, DeleteFileW(path.c_str()));
}

bool Remover::removeFile(const std::wstring& path, DWORD attributes)
{
    clearReadOnly(path, attributes);
    return finish(path, DeleteFileW(path.c_str()));
}

bool Remover::removeFolder(const std::wstring& path, DWORD attributes)
{
    const DWORD access = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE pin = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags,
                             nullptr);
    if (pin == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
        // Someone holds it with delete access already; the check below still applies.
        pin = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, flags, nullptr);
    }
    if (pin == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (isGone(code))
            return true;
        fail(path, code);
        return false;
    }
    // What was opened decides: a link may have taken the folder's place since it was listed.
    FILE_ATTRIBUTE_TAG_INFO opened {};
    if (!GetFileInformationByHandleEx(pin, FileAttributeTagInfo, &opened, sizeof opened)) {
        const DWORD code = GetLastError();
        CloseHandle(pin);
        fail(path, code);
        return false;
    }
    if ((opened.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(opened.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(pin);
        return removeEntry(path, opened.FileAttributes, opened.ReparseTag);
    }
    const bool emptied = emptyFolder(path);
    CloseHandle(pin);
    if (!emptied)
        return false;
    clearReadOnly(path, attributes);
    return finish(path, RemoveDirectoryW(path.c_str()));
}

bool Remover::emptyFolder(const std::wstring& folder)
{
    // The names first, the removals after: a listing that changes under it may skip entries.
    std::vector<Entry> entries;
    WIN32_FIND_DATAW data {};
    const HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND)
            return true;  // nothing in it
        fail(folder, code);
        return false;
    }
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..")
            entries.push_back({ name, data.dwFileAttributes, data.dwReserved0 });
    } while (FindNextFileW(find, &data));
    const DWORD listError = GetLastError();
    FindClose(find);

    bool removedAll = true;
    if (listError != ERROR_NO_MORE_FILES) {
        fail(folder, listError);
        removedAll = false;
    }
    for (const Entry& entry : entries) {
        if (m_options.stopRequested && m_options.stopRequested()) {
            failWith(folder, "stopped");
            return false;
        }
        removedAll = removeEntry(folder + L"\\" + entry.name, entry.attributes, entry.reparseTag) && removedAll;
    }
    return removedAll;
}

void Remover::clearReadOnly(const std::wstring& path, DWORD attributes)
{
    if (!(attributes & FILE_ATTRIBUTE_READONLY))
        return;
    // On the entry itself, never on what a link points to.
    const HANDLE handle = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;  // the removal that follows reports why
    FILE_BASIC_INFO basic {};  // zero times: left as they are
    basic.FileAttributes = attributes & KeptAttributes;
    if (basic.FileAttributes == 0)
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
    CloseHandle(handle);
}

bool Remover::finish(const std::wstring& path, BOOL done)
{
    if (done)
        return true;
    const DWORD code = GetLastError();
    if (isGone(code))
        return true;
    fail(path, code);
    return false;
}

enum class TopFolder { Removed, Emptied, EmptiedWhenMountPoint };

bool removeOrEmpty(const std::string& utf8Path, const RemovalOptions& options, std::string* errorText, TopFolder top)
{
    Remover remover(options);
    bool removed = false;
    bool converted = true;
    std::wstring path = widened(utf8Path, &converted);
    if (utf8Path.empty()) {
        remover.error = "no path given";
    } else if (!converted) {
        remover.error = "the path is not valid UTF-8";
    } else if (path.find(L'\0') != std::wstring::npos) {
        remover.error = "the path holds a NUL character";
    } else if (isDriveRelative(path)) {
        // "C:" and "C:maps" name the drive's current folder, whatever that is at the time.
        remover.error = utf8Path + ": a path relative to a drive's current folder is never removed";
    } else {
        path = longForm(path);
        // A trailing separator would make the top be listed by its contents.
        while (!path.empty() && path.back() == L'\\')
            path.pop_back();
        if (path.empty())
            remover.error = utf8Path + ": not a usable path";
        else if (path.find_first_of(L"*?", 4) != std::wstring::npos)
            remover.error = utf8Path + ": the path holds a wildcard";
        else if (isRoot(path))
            remover.error = utf8Path + ": the root of a volume is never removed";
        else
            removed = top == TopFolder::Removed ? remover.removeTop(path)
                                                : remover.clearTop(path, top == TopFolder::EmptiedWhenMountPoint);
    }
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
