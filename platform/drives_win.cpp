#include "platform/drives_backend.h"

#include <cstring>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <winioctl.h>

// The drives of a Windows system, through the volume and storage device services. A drive is
// named by its letter: "E:/" becomes the volume root "E:\" for volume queries and the device path
// "\\.\E:" for the storage device.
namespace platform::native {
namespace {

static_assert(IOCTL_STORAGE_QUERY_PROPERTY == 0x2D1400, "storage property query code");

// Head of STORAGE_DEVICE_DESCRIPTOR, read by byte offset so the layout is checked by nothing but this.
constexpr std::size_t DescriptorHeadSize = 40;
constexpr std::size_t DescriptorFullSize = 1024;
constexpr std::size_t VendorIdOffsetField = 12;
constexpr std::size_t ProductIdOffsetField = 16;
constexpr std::size_t BusTypeField = 28;
constexpr DWORD BusTypeUsbValue = 7;

// Keeps the system's "no disk in drive" dialog away for one volume query and restores the
// previous error mode after it. The thread's mode only, so other threads are not affected.
class CriticalErrorsSuppressed {
public:
    CriticalErrorsSuppressed() { SetThreadErrorMode(SEM_FAILCRITICALERRORS, &m_previous); }
    ~CriticalErrorsSuppressed() { SetThreadErrorMode(m_previous, nullptr); }
    CriticalErrorsSuppressed(const CriticalErrorsSuppressed&) = delete;
    CriticalErrorsSuppressed& operator=(const CriticalErrorsSuppressed&) = delete;

private:
    DWORD m_previous = 0;
};

// "%1:\" with the letter upper-cased.
std::wstring volumeRoot(const std::string& root)
{
    wchar_t letter = static_cast<unsigned char>(root[0]);
    if (letter >= L'a' && letter <= L'z')
        letter = static_cast<wchar_t>(letter - L'a' + L'A');
    return std::wstring(1, letter) + L":\\";
}

// "\\.\%1:" with the letter as given.
std::wstring devicePath(const std::string& root)
{
    return std::wstring(L"\\\\.\\") + static_cast<wchar_t>(static_cast<unsigned char>(root[0])) + L":";
}

std::string toUtf8(const wchar_t* wide)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], length, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(length - 1));
    return utf8;
}

bool volumeAnswers(const std::wstring& volume)
{
    CriticalErrorsSuppressed quiet;
    return GetVolumeInformationW(volume.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
}

// The storage device descriptor of the drive's device into `buffer`; the number of bytes
// returned, or 0 when the device cannot be opened or queried.
DWORD queryDeviceDescriptor(const std::string& root, unsigned char* buffer, DWORD size)
{
    const HANDLE device = CreateFileW(devicePath(root).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE)
        return 0;
    // StorageDeviceProperty, PropertyStandardQuery: all zeros.
    STORAGE_PROPERTY_QUERY query;
    static_assert(sizeof(query) == 12, "storage property query size");
    std::memset(&query, 0, sizeof(query));
    std::memset(buffer, 0, size);
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), buffer, size,
                                    &returned, nullptr);
    CloseHandle(device);
    return ok ? returned : 0;
}

DWORD field32(const unsigned char* buffer, std::size_t offset)
{
    DWORD value = 0;
    std::memcpy(&value, buffer + offset, sizeof(value));
    return value;
}

// The zero-terminated Latin-1 text at the offset stored in `field`, when it lies in what was returned.
std::string descriptorText(const unsigned char* buffer, DWORD returned, std::size_t field)
{
    const DWORD offset = field32(buffer, field);
    if (offset == 0 || offset >= returned)
        return {};
    std::string text;
    for (DWORD i = offset; i < DescriptorFullSize && buffer[i] != 0; ++i)
        text += static_cast<char>(buffer[i]);
    return text;
}

bool containsGarmin(const std::string& latin1)
{
    std::string lower = latin1;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower.find("garmin") != std::string::npos;
}

} // namespace

std::vector<std::string> listVolumeRoots()
{
    std::vector<std::string> roots;
    const DWORD drives = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(drives & (DWORD(1) << i)))
            continue;
        const std::string root = std::string(1, static_cast<char>('A' + i)) + ":/";
        // A reader without a medium does not answer and is left out.
        if (volumeAnswers(volumeRoot(root)))
            roots.push_back(root);
    }
    return roots;
}

bool isRemovableDrive(const std::string& root)
{
    switch (GetDriveTypeW(volumeRoot(root).c_str())) {
    case DRIVE_REMOVABLE:
        return true;
    case DRIVE_FIXED: {
        // USB disks and sticks that call themselves fixed are offered; internal disks are not.
        unsigned char head[DescriptorHeadSize];
        const DWORD returned = queryDeviceDescriptor(root, head, sizeof(head));
        return returned >= BusTypeField + 4 && field32(head, BusTypeField) == BusTypeUsbValue;
    }
    default:
        return false;
    }
}

std::string volumeLabel(const std::string& root)
{
    wchar_t name[MAX_PATH + 1] = {};
    CriticalErrorsSuppressed quiet;
    if (!GetVolumeInformationW(volumeRoot(root).c_str(), name, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0))
        return {};
    return toUtf8(name);
}

bool isGarminDevice(const std::string& root)
{
    unsigned char descriptor[DescriptorFullSize];
    const DWORD returned = queryDeviceDescriptor(root, descriptor, sizeof(descriptor));
    if (returned == 0)
        return false;
    return containsGarmin(descriptorText(descriptor, returned, VendorIdOffsetField))
        || containsGarmin(descriptorText(descriptor, returned, ProductIdOffsetField));
}

bool isVolumePresent(const std::string& root)
{
    return volumeAnswers(volumeRoot(root));
}

std::int64_t freeBytes(const std::string& root)
{
    ULARGE_INTEGER available;
    CriticalErrorsSuppressed quiet;
    if (!GetDiskFreeSpaceExW(volumeRoot(root).c_str(), &available, nullptr, nullptr))
        return -1;
    return available.QuadPart > static_cast<ULONGLONG>(INT64_MAX) ? INT64_MAX
                                                                   : static_cast<std::int64_t>(available.QuadPart);
}

bool isReadOnlyVolume(const std::string& root)
{
    DWORD flags = 0;
    CriticalErrorsSuppressed quiet;
    if (!GetVolumeInformationW(volumeRoot(root).c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
        return false;
    return (flags & FILE_READ_ONLY_VOLUME) != 0;
}

} // namespace platform::native
