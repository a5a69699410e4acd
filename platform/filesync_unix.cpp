/*
 * Flushes a descriptor's data to its device, starts write-back early during a long copy, and tells
 * device nodes from files. The functions share no state and leave the descriptor open.
 */
#include "platform/filesync.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool flushToDevice(int fileDescriptor, std::string* errorText)
{
    int result = 0;
#if defined(F_FULLFSYNC)
    // Plain fsync stops at the drive's own cache on these systems.
    do {
        result = ::fcntl(fileDescriptor, F_FULLFSYNC);
    } while (result == -1 && errno == EINTR);
    if (result == 0)
        return true;
#endif
    // Also reached when F_FULLFSYNC is refused, so such a file still gets a plain fsync. EINTR
    // means a signal cut the wait short, hence the retry.
    do {
        result = ::fsync(fileDescriptor);
    } while (result == -1 && errno == EINTR);
    if (result == 0)
        return true;
    if (errorText)
        *errorText = std::strerror(errno);
    return false;
}

void startWriteBack(int fileDescriptor, long long offset, long long length)
{
#if defined(__linux__)
    ::sync_file_range(fileDescriptor, offset, length, SYNC_FILE_RANGE_WRITE);
    // At offset 0 there is no earlier range, and a length of 0 would mean everything up to the end
    // of the file.
    if (offset > 0)
        ::sync_file_range(fileDescriptor, 0, offset,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
#else
    (void)fileDescriptor;
    (void)offset;
    (void)length;
#endif
}

bool isDevice(int fileDescriptor)
{
    struct stat status {};
    if (::fstat(fileDescriptor, &status) != 0)
        return false;
    return S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode);
}

} // namespace platform
