#include "platform/devicefile.h"

#include "platform/devicefile_backend.h"

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Large enough that the calls cost nothing beside the device, and a multiple of every block
// size, as reads that bypass the cache need.
constexpr std::size_t StretchSize = 4 * 1024 * 1024;
constexpr std::size_t BufferAlignment = 4096;
// One stretch being consumed, one being read, one ready: reading and consuming overlap.
constexpr int BufferCount = 3;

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

struct AlignedBuffer {
    AlignedBuffer() { data = static_cast<char*>(std::aligned_alloc(BufferAlignment, StretchSize)); }
    ~AlignedBuffer() { std::free(data); }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    char* data = nullptr;
};

// Reads a whole stretch, unless the file ends first; the length read, or -1 with errno set.
ssize_t readStretch(int fd, char* buffer)
{
    std::size_t length = 0;
    while (length < StretchSize) {
        const ssize_t got = ::read(fd, buffer + length, StretchSize - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        length += std::size_t(got);
    }
    return ssize_t(length);
}

enum class Outcome { Done, Failed, Refused, Stopped };

// Reads the descriptor to its end on a thread of its own, stretch after stretch, while the
// calling thread consumes the stretches read before. Refused: the very first read was turned
// down with EINVAL (a file system that cannot read past its cache), nothing was consumed.
Outcome readAhead(int fd, const std::function<bool(const char*, std::size_t)>& consume, int* error)
{
    AlignedBuffer buffers[BufferCount];
    for (const AlignedBuffer& buffer : buffers) {
        if (!buffer.data) {
            *error = ENOMEM;
            return Outcome::Failed;
        }
    }
    struct Stretch {
        int buffer;
        ssize_t length; // -1: the read failed with `error`
        int error;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Stretch> ready;
    std::deque<int> free { 0, 1, 2 };
    bool stop = false;

    std::thread reader([&] {
        for (;;) {
            int buffer = -1;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || !free.empty(); });
                if (stop)
                    return;
                buffer = free.front();
                free.pop_front();
            }
            const ssize_t length = readStretch(fd, buffers[buffer].data);
            const int readError = length < 0 ? errno : 0;
            {
                std::lock_guard<std::mutex> lock(mutex);
                ready.push_back({ buffer, length, readError });
            }
            changed.notify_all();
            // A short stretch is the end of the file, and a failure the end of reading.
            if (length < ssize_t(StretchSize))
                return;
        }
    });
    const auto finish = [&](Outcome outcome) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        changed.notify_all();
        reader.join();
        return outcome;
    };

    bool first = true;
    for (;;) {
        Stretch stretch {};
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return !ready.empty(); });
            stretch = ready.front();
            ready.pop_front();
        }
        if (stretch.length < 0) {
            *error = stretch.error;
            return finish(first && stretch.error == EINVAL ? Outcome::Refused : Outcome::Failed);
        }
        first = false;
        if (stretch.length > 0 && !consume(buffers[stretch.buffer].data, std::size_t(stretch.length)))
            return finish(Outcome::Stopped);
        if (stretch.length < ssize_t(StretchSize))
            return finish(Outcome::Done);
        {
            std::lock_guard<std::mutex> lock(mutex);
            free.push_back(stretch.buffer);
        }
        changed.notify_all();
    }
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

namespace native {

bool readFromDevice(const std::string& path, const std::function<bool(const char* data, std::size_t length)>& consume,
                    std::string* errorText)
{
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return failed(errorText, errno);
    // Pages still to be written cannot be dropped: they go out first. Then the cache forgets
    // the file, so that nothing that follows can come from it.
    if (::fdatasync(file.get()) != 0 && errno != EINVAL)
        return failed(errorText, errno);
#if defined(__APPLE__)
    ::fcntl(file.get(), F_NOCACHE, 1);
#else
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_DONTNEED);
#endif

    int error = 0;
#if defined(O_DIRECT)
    // Reads past the cache, in large aligned stretches: as fast as the device goes. File systems
    // that keep files in memory only (tmpfs) refuse them; the dropped cache serves there.
    const Descriptor direct(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECT));
    if (direct.get() >= 0) {
        switch (readAhead(direct.get(), consume, &error)) {
        case Outcome::Done:
            return true;
        case Outcome::Stopped:
            return failed(errorText, ECANCELED);
        case Outcome::Failed:
            return failed(errorText, error);
        case Outcome::Refused:
            break;
        }
    }
#endif
#if !defined(__APPLE__)
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    switch (readAhead(file.get(), consume, &error)) {
    case Outcome::Done:
        return true;
    case Outcome::Stopped:
        return failed(errorText, ECANCELED);
    case Outcome::Failed:
    case Outcome::Refused:
        break;
    }
    return failed(errorText, error);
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
