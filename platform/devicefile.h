#pragma once

#include <cstddef>
#include <functional>
#include <string>

// File operations of a card write that must reach the card itself rather than stop at the
// system's cache: reading back what was written, and putting a finished file in place of the
// old one. Paths are UTF-8; everything is synchronous (run it off the GUI thread when the file
// is large).
namespace platform {

// Hands the data of the file at `path` to `consume`, in order and in stretches of a few MiB, as
// the device holds them rather than as the system's cache remembers them: on Linux the file's
// pages are written out and dropped from the cache before it is read, on Windows it is read
// without buffering. Reading stops when consume returns false. False, with the system's reason
// in errorText when given, when the file cannot be opened or read (a card that is gone), and
// when consume stopped it.
// On a simulated drive (platform/drives.h) whose description sets "corruptReadBack", one byte of
// what is read comes changed, as from a card that corrupts data.
bool readFromDevice(const std::string& path, const std::function<bool(const char* data, std::size_t length)>& consume,
                    std::string* errorText = nullptr);

// Puts the file `source` in the place of `destination` in one step: an existing destination is
// replaced, never removed first, so the name always leads to the old file or to the new one.
// Waits until the folder's change is on the device. Both must lie in the same folder. False,
// with the system's reason in errorText when given, when the replacement fails (nothing has
// moved then) or when its flush does (the new file may have its name already).
bool replaceFile(const std::string& source, const std::string& destination, std::string* errorText = nullptr);

} // namespace platform
