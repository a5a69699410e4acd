#include "platform/programs.h"

#include <initializer_list>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// The folder ids defined here, so that no import library has to provide them.
#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>

#ifdef _MSC_VER
#pragma comment(lib, "shell32.lib")
#pragma comment(lib, "ole32.lib")
#endif

namespace platform {
namespace {

// The known folder's path with forward slashes, UTF-8; empty when the system has none.
std::string knownFolder(REFKNOWNFOLDERID id)
{
    wchar_t* path = nullptr;
    std::string folder;
    // Without checking that it exists: a missing folder simply holds no program.
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path && *path) {
        const int length = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
        if (length > 1) {
            folder.resize(static_cast<std::size_t>(length));
            WideCharToMultiByte(CP_UTF8, 0, path, -1, &folder[0], length, nullptr, nullptr);
            folder.resize(static_cast<std::size_t>(length - 1));
        }
    }
    CoTaskMemFree(path);
    for (char& c : folder) {
        if (c == '\\')
            c = '/';
    }
    return folder;
}

} // namespace

std::vector<std::string> programFilesFolders()
{
    // Where this Windows keeps them: another drive than C: and relocated folders included.
    std::vector<std::string> folders;
    for (const KNOWNFOLDERID* id : { &FOLDERID_ProgramFilesX86, &FOLDERID_ProgramFiles }) {
        const std::string folder = knownFolder(*id);
        if (!folder.empty())
            folders.push_back(folder);
    }
    return folders;
}

} // namespace platform
