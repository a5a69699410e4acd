#include "platform/devicefile.h"

#include "platform/devicefile_backend.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Large enough that the calls cost nothing beside the device; the next stretch is asked for
// while the consumer works on this one.
constexpr std::size_t StretchSize = 4 * 1024 * 1024;

bool failed(std::string* errorText, int error)
{
    if (errorText)
        *errorText = std::strerror(error);
    return false;
}

// Closes the descriptor on every way out.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

namespace platform {

namespace native {

bool readFromDevice(const std::string& path, const std::function<bool(const char* data, std::size_t length)>& consume,
                    std::string* errorText)
{
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return failed(errorText, errno);
    // Pages still to be written cannot be dropped: they go out first. Then the cache forgets
    // the file, and every byte that follows comes from the device.
    if (::fdatasync(file.get()) != 0 && errno != EINVAL)
        return failed(errorText, errno);
#if defined(__APPLE__)
    ::fcntl(file.get(), F_NOCACHE, 1);
#else
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_DONTNEED);
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif

    const auto buffer = std::make_unique<char[]>(StretchSize);
    off_t offset = 0;
    for (;;) {
        std::size_t length = 0;
        // A whole stretch, unless the file ends first.
        while (length < StretchSize) {
            const ssize_t got = ::read(file.get(), buffer.get() + length, StretchSize - length);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return failed(errorText, errno);
            if (got == 0)
                break;
            length += std::size_t(got);
        }
        if (length == 0)
            return true;
        offset += off_t(length);
#if !defined(__APPLE__)
        // The device fetches the next stretch while this one is consumed.
        ::posix_fadvise(file.get(), offset, off_t(StretchSize), POSIX_FADV_WILLNEED);
#endif
        if (!consume(buffer.get(), length)) {
            if (errorText)
                *errorText = "stopped";
            return false;
        }
        if (length < StretchSize)
            return true;
    }
}

} // namespace native

bool replaceFile(const std::string& source, const std::string& destination, std::string* errorText)
{
    if (::rename(source.c_str(), destination.c_str()) != 0)
        return failed(errorText, errno);
    // The new name is stored once the folder is: until then a pulled card may show the old one.
    const Descriptor folder(::open(folderOf(destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return failed(errorText, errno);
    // Some file systems cannot sync a folder (EINVAL) and store the rename with the file.
    if (::fsync(folder.get()) != 0 && errno != EINVAL)
        return failed(errorText, errno);
    return true;
}

} // namespace platform
