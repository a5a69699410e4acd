#include "platform/drives.h"

#include "platform/drives_backend.h"

#include <cstdlib>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

// Every call looks at the environment afresh, so a test can switch to simulated drives at any time.
namespace platform {

std::string simulatedDrivesFolder()
{
#ifdef _WIN32
    // The wide variant, so that a folder outside the ANSI code page survives.
    const wchar_t* value = _wgetenv(L"CARTAVOLTA_SIMULATED_DRIVES");
    if (!value || !*value)
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, value, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, value, -1, &utf8[0], length, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(length - 1));
    return utf8;
#else
    const char* value = std::getenv("CARTAVOLTA_SIMULATED_DRIVES");
    return value ? std::string(value) : std::string();
#endif
}

std::vector<std::string> listVolumeRoots()
{
    const std::string folder = simulatedDrivesFolder();
    return folder.empty() ? native::listVolumeRoots() : simulated::listVolumeRoots(folder);
}

bool isRemovableDrive(const std::string& root)
{
    if (root.empty())
        return false;
    const std::string folder = simulatedDrivesFolder();
    return folder.empty() ? native::isRemovableDrive(root) : simulated::isRemovableDrive(folder, root);
}

std::string volumeLabel(const std::string& root)
{
    if (root.empty())
        return {};
    const std::string folder = simulatedDrivesFolder();
    return folder.empty() ? native::volumeLabel(root) : simulated::volumeLabel(folder, root);
}

bool isGarminDevice(const std::string& root)
{
    if (root.empty())
        return false;
    const std::string folder = simulatedDrivesFolder();
    return folder.empty() ? native::isGarminDevice(root) : simulated::isGarminDevice(folder, root);
}

bool isVolumePresent(const std::string& root)
{
    if (root.empty())
        return false;
    const std::string folder = simulatedDrivesFolder();
    return folder.empty() ? native::isVolumePresent(root) : simulated::isVolumePresent(folder, root);
}

std::int64_t freeBytes(const std::string& root)
{
    if (root.empty())
        return -1;
    const std::string folder = simulatedDrivesFolder();
    return folder.empty() ? native::freeBytes(root) : simulated::freeBytes(folder, root);
}

bool isReadOnlyVolume(const std::string& root)
{
    // Nowhere to write to.
    if (root.empty())
        return true;
    const std::string folder = simulatedDrivesFolder();
    return folder.empty() ? native::isReadOnlyVolume(root) : simulated::isReadOnlyVolume(folder, root);
}

} // namespace platform
