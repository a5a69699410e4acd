#include "platform/devicefile.h"

#include "platform/devicefile_backend.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

// A multiple of every sector size there is, and a stretch that keeps the calls' cost out of
// the way. Reads without buffering need such lengths and a buffer aligned to the sector size;
// VirtualAlloc aligns to the allocation granularity (64 KiB), which covers every sector size.
constexpr DWORD StretchSize = 4 * 1024 * 1024;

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

class Handle
{
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

class AlignedBuffer
{
public:
    explicit AlignedBuffer(SIZE_T size)
        : m_data(static_cast<char*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)))
    {
    }
    ~AlignedBuffer()
    {
        if (m_data)
            VirtualFree(m_data, 0, MEM_RELEASE);
    }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    char* data() const { return m_data; }

private:
    char* m_data;
};

} // namespace

namespace platform {

namespace native {

bool readFromDevice(const std::string& path, const std::function<bool(const char* data, std::size_t length)>& consume,
                    std::string* errorText)
{
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    const Handle file(CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    SetErrorMode(previousMode);
    if (file.get() == INVALID_HANDLE_VALUE)
        return failed(errorText, GetLastError());
    const AlignedBuffer buffer(StretchSize);
    if (!buffer.data())
        return failed(errorText, GetLastError());
    for (;;) {
        DWORD length = 0;
        // The last read of a file comes back short; its length need not be a sector multiple.
        if (!ReadFile(file.get(), buffer.data(), StretchSize, &length, nullptr))
            return failed(errorText, GetLastError());
        if (length == 0)
            return true;
        if (!consume(buffer.data(), length)) {
            if (errorText)
                *errorText = "stopped";
            return false;
        }
    }
}

} // namespace native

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
