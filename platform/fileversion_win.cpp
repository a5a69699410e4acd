#include "platform/fileversion.h"

#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <winver.h>

// Needs version.dll: platform/CMakeLists.txt links "version" (MinGW: -lversion).
#ifdef _MSC_VER
#pragma comment(lib, "version.lib")
#endif

namespace platform {
namespace {

// The ...A functions take the ANSI code page, so the UTF-8 path is converted to it.
std::string toAnsi(const std::string& utf8)
{
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (wideLength <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], wideLength);
    const int ansiLength = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (ansiLength <= 0)
        return {};
    std::string ansi(static_cast<std::size_t>(ansiLength), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &ansi[0], ansiLength, nullptr, nullptr);
    ansi.resize(static_cast<std::size_t>(ansiLength - 1));
    return ansi;
}

} // namespace

std::optional<FileVersion> readFileVersion(const std::string& utf8Path)
{
    const std::string path = toAnsi(utf8Path);
    if (path.empty())
        return std::nullopt;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size == 0)
        return std::nullopt;
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data()))
        return std::nullopt;

    void* value = nullptr;
    UINT valueLength = 0;
    if (!VerQueryValueA(block.data(), "\\", &value, &valueLength) || !value
        || valueLength < sizeof(VS_FIXEDFILEINFO))
        return std::nullopt;
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
    if (info->dwSignature != 0xFEEF04BD)
        return std::nullopt;

    FileVersion version;
    version.major = HIWORD(info->dwFileVersionMS);
    version.minor = LOWORD(info->dwFileVersionMS);
    version.patch = HIWORD(info->dwFileVersionLS);
    version.build = LOWORD(info->dwFileVersionLS);
    return version;
}

} // namespace platform
