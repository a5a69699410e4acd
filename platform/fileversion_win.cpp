/*
 * Reads the fixed file version through the Windows version API. The path is converted to UTF-16,
 * the version resource is loaded into a local block, and the numbers are copied out of it before
 * it is freed.
 */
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

// The wide functions, so that a path outside the ANSI code page is found as well.
std::wstring toWide(const std::string& utf8)
{
    // With -1 as the input length the count includes the terminating zero: "abc" gives 4, and the
    // string is cut back to 3 at the end.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    // 0 means the conversion failed and 1 that the path was empty; both give an empty string,
    // which readFileVersion refuses.
    if (length <= 1)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

} // namespace

std::optional<FileVersion> readFileVersion(const std::string& utf8Path)
{
    const std::wstring path = toWide(utf8Path);
    if (path.empty())
        return std::nullopt;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0)
        return std::nullopt;
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        return std::nullopt;

    void* value = nullptr;
    UINT valueLength = 0;
    // The query for the root block yields the fixed version data. The pointer it sets leads into
    // block, so it is valid only as long as block is.
    if (!VerQueryValueW(block.data(), L"\\", &value, &valueLength) || !value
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
