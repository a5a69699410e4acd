#pragma once

#include <cstddef>
#include <string>

// File operations of a card write that must reach the card itself rather than stop at the
// system's cache: reading back what was written, and putting a finished file in place of the
// old one. Paths are UTF-8; everything is synchronous (run it off the GUI thread when the file
// is large).
namespace platform {

// A file opened for reading as its device holds it, not as the system's cache remembers it: on
// Linux the file's pages are written out and dropped from the cache when it is opened, and it
// is read with O_DIRECT where the file system allows (else through the emptied cache); on
// Windows it is read without buffering. Reads go in stretches of StretchSize bytes into
// buffers from allocateBuffer(), which meet the alignment such reads need.
// When the drive backend says the file's drive corrupts what is read back (a simulated worn card,
// platform/drives.h), one byte of what is read comes changed.
class DeviceFileReader
{
public:
    static constexpr std::size_t StretchSize = 4 * 1024 * 1024;

    explicit DeviceFileReader(const std::string& path);
    ~DeviceFileReader();
    DeviceFileReader(const DeviceFileReader&) = delete;
    DeviceFileReader& operator=(const DeviceFileReader&) = delete;

    // False when the file cannot be opened (a card that is gone); errorText() says why.
    bool isOpen() const;
    // The system's reason for the last failure.
    const std::string& errorText() const { return m_error; }

    // Reads the next stretch into `buffer`: the count of bytes, fewer than StretchSize only at
    // the end of the file (0 once it is reached), or -1 on failure. One thread at a time.
    long long read(char* buffer);

    // A buffer of StretchSize bytes for read(), or null when memory is short.
    static char* allocateBuffer();
    static void freeBuffer(char* buffer);

private:
    // The system's side, in devicefile_unix.cpp and devicefile_win.cpp; closeNative() also
    // deletes m_native.
    struct Native;
    bool openNative(const std::string& path);
    long long readNative(char* buffer);
    void closeNative();

    Native* m_native = nullptr;
    std::string m_error;
    bool m_corrupts = false; // a simulated drive that changes what is read back
    bool m_changed = false;
};

// Puts the file `source` in the place of `destination` in one step: an existing destination is
// replaced, never removed first, so the name always leads to the old file or to the new one.
// Waits until the folder's change is on the device. Both must lie in the same folder. False,
// with the system's reason in errorText when given, when the replacement fails (nothing has
// moved then) or when its flush does (the new file may have its name already).
bool replaceFile(const std::string& source, const std::string& destination, std::string* errorText = nullptr);

} // namespace platform
