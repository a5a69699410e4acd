#include "platform/devicefile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Reads that bypass the cache need buffers, lengths and offsets in whole blocks; every block
// size divides this.
constexpr std::size_t BufferAlignment = 64 * 1024;

bool failed(std::string* errorText, int error)
{
    if (errorText)
        *errorText = std::strerror(error);
    return false;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

namespace platform {

struct DeviceFileReader::Native {
    int cached = -1;  // the file as opened first, its cache emptied
    int direct = -1;  // the same file with O_DIRECT, while the file system takes such reads
    bool anyRead = false;
};

bool DeviceFileReader::openNative(const std::string& path)
{
    m_native = new Native;
    m_native->cached = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_native->cached < 0)
        return failed(&m_error, errno);
    // Pages still to be written cannot be dropped: they go out first. Then the cache forgets
    // the file, so that nothing read afterwards can come from it.
    if (::fdatasync(m_native->cached) != 0 && errno != EINVAL) {
        failed(&m_error, errno);
        closeNative();
        return false;
    }
#if defined(__APPLE__)
    ::fcntl(m_native->cached, F_NOCACHE, 1);
#else
    ::posix_fadvise(m_native->cached, 0, 0, POSIX_FADV_DONTNEED);
    ::posix_fadvise(m_native->cached, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
#if defined(O_DIRECT)
    // As fast as the device goes, past the cache; refused by some file systems.
    m_native->direct = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECT);
#endif
    return true;
}

bool DeviceFileReader::isOpen() const
{
    return m_native && m_native->cached >= 0;
}

long long DeviceFileReader::readNative(char* buffer)
{
    if (!isOpen())
        return -1;
    std::size_t length = 0;
    while (length < StretchSize) {
        const int fd = m_native->direct >= 0 ? m_native->direct : m_native->cached;
        const ssize_t got = ::read(fd, buffer + length, StretchSize - length);
        if (got < 0 && errno == EINTR)
            continue;
        // A file system that takes no direct reads says so at the first one: the emptied
        // cache serves instead.
        if (got < 0 && errno == EINVAL && fd == m_native->direct && !m_native->anyRead) {
            ::close(m_native->direct);
            m_native->direct = -1;
            continue;
        }
        if (got < 0) {
            failed(&m_error, errno);
            return -1;
        }
        if (got == 0)
            break;
        m_native->anyRead = true;
        length += std::size_t(got);
    }
    return static_cast<long long>(length);
}

void DeviceFileReader::closeNative()
{
    if (!m_native)
        return;
    if (m_native->direct >= 0)
        ::close(m_native->direct);
    if (m_native->cached >= 0)
        ::close(m_native->cached);
    delete m_native;
    m_native = nullptr;
}

char* DeviceFileReader::allocateBuffer()
{
    return static_cast<char*>(std::aligned_alloc(BufferAlignment, StretchSize));
}

void DeviceFileReader::freeBuffer(char* buffer)
{
    std::free(buffer);
}

bool replaceFile(const std::string& source, const std::string& destination, std::string* errorText)
{
    if (::rename(source.c_str(), destination.c_str()) != 0)
        return failed(errorText, errno);
    // The new name is stored once the folder is: until then a pulled card may show the old one.
    const int folder = ::open(folderOf(destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return failed(errorText, errno);
    // Some file systems cannot sync a folder (EINVAL) and store the rename with the file.
    const bool synced = ::fsync(folder) == 0 || errno == EINVAL;
    const int error = errno;
    ::close(folder);
    return synced || failed(errorText, error);
}

} // namespace platform
