#include "platform/filesync.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>

namespace platform {

namespace {

// The C runtime ends the process on a descriptor it never handed out, so the obviously
// invalid ones are refused before asking it.
HANDLE nativeHandle(int fileDescriptor)
{
    if (fileDescriptor < 0)
        return INVALID_HANDLE_VALUE;
    return reinterpret_cast<HANDLE>(_get_osfhandle(fileDescriptor));
}

std::string systemMessage(DWORD code)
{
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length ? std::string(text, length) : "error " + std::to_string(code);
    if (text)
        LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message;
}

} // namespace

bool flushToDevice(int fileDescriptor, std::string* errorText)
{
    const HANDLE handle = nativeHandle(fileDescriptor);
    if (handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle))
        return true;
    if (errorText)
        *errorText = systemMessage(handle == INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE : GetLastError());
    return false;
}

void startWriteBack(int, long long, long long)
{
    // Windows has no request to start writing back without waiting; the final flush does it all.
}

bool isDevice(int fileDescriptor)
{
    const HANDLE handle = nativeHandle(fileDescriptor);
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR;
}

} // namespace platform
