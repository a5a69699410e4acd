#pragma once

#include <string>

// Helpers for writing files that must really reach a device (a memory card that the user may
// pull right after the wizard reports success). They take C runtime file descriptors, such as
// QFileDevice::handle() gives on every system.
namespace platform {

// Pushes everything written through the descriptor out of the system's caches onto the
// device and waits until the device holds it. False, with the system's reason in errorText
// when given, when that fails or the descriptor is not a file that can be flushed.
bool flushToDevice(int fileDescriptor, std::string* errorText = nullptr);

// Asks the system to start writing the given range of the file to its device now, and waits
// until the range before it (everything below offset) has been written. A long copy thus keeps
// at most about two ranges unwritten: its progress follows the device rather than the cache,
// and the final flush has little left to do. Does nothing where the system offers no such
// request.
void startWriteBack(int fileDescriptor, long long offset, long long length);

// True when the descriptor is open on a device node rather than a file or pipe (/dev/full,
// NUL, COM1): such a target is never deleted after a failed copy.
bool isDevice(int fileDescriptor);

} // namespace platform
