#include "platform/devicefile.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

std::wstring wide(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &text[0], length);
    return text;
}

bool failed(std::string* errorText, DWORD code)
{
    if (!errorText)
        return false;
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<char*>(&text), 0, nullptr);
    *errorText = length ? std::string(text, length) : "error " + std::to_string(code);
    if (text)
        LocalFree(text);
    while (!errorText->empty() && (errorText->back() == '\n' || errorText->back() == '\r'))
        errorText->pop_back();
    return false;
}

} // namespace

namespace platform {

struct DeviceFileReader::Native {
    HANDLE file = INVALID_HANDLE_VALUE;
};

bool DeviceFileReader::openNative(const std::string& path)
{
    m_native = new Native;
    // Per thread: a card pulled meanwhile must not raise the system's dialog about a missing disk.
    DWORD previousMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previousMode);
    // Without buffering, every byte comes from the device; the reads take whole sectors into
    // sector-aligned buffers, as the stretches are.
    m_native->file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    const DWORD error = GetLastError();
    SetThreadErrorMode(previousMode, nullptr);
    if (m_native->file == INVALID_HANDLE_VALUE)
        return failed(&m_error, error);
    return true;
}

bool DeviceFileReader::isOpen() const
{
    return m_native && m_native->file != INVALID_HANDLE_VALUE;
}

long long DeviceFileReader::readNative(char* buffer)
{
    if (!isOpen())
        return -1;
    DWORD previousMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previousMode);
    DWORD length = 0;
    // The last read of a file comes back short; its length need not be whole sectors.
    const BOOL read = ReadFile(m_native->file, buffer, static_cast<DWORD>(StretchSize), &length, nullptr);
    const DWORD error = GetLastError();
    SetThreadErrorMode(previousMode, nullptr);
    if (!read) {
        failed(&m_error, error);
        return -1;
    }
    return length;
}

void DeviceFileReader::closeNative()
{
    if (!m_native)
        return;
    if (m_native->file != INVALID_HANDLE_VALUE)
        CloseHandle(m_native->file);
    delete m_native;
    m_native = nullptr;
}

char* DeviceFileReader::allocateBuffer()
{
    // Aligned to the allocation granularity (64 KiB), which covers every sector size.
    return static_cast<char*>(VirtualAlloc(nullptr, StretchSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

void DeviceFileReader::freeBuffer(char* buffer)
{
    if (buffer)
        VirtualFree(buffer, 0, MEM_RELEASE);
}

bool replaceFile(const std::string& source, const std::string& destination, std::string* errorText)
{
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    // Write-through: the call returns once the move is on the device.
    const BOOL moved = MoveFileExW(wide(source).c_str(), wide(destination).c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    const DWORD error = moved ? ERROR_SUCCESS : GetLastError();
    SetErrorMode(previousMode);
    return moved ? true : failed(errorText, error);
}

} // namespace platform
