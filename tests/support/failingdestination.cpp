#include "failingdestination.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

}

FailingDestination::FailingDestination(const QString& path, qint64 failAfterBytes, qint64 bytesPerSecond)
    : m_path(path)
    , m_limit(std::max<qint64>(failAfterBytes, 0))
    , m_bytesPerSecond(bytesPerSecond)
{
    std::signal(SIGPIPE, SIG_IGN);
    const QByteArray nativePath = QFile::encodeName(path);
    ::unlink(nativePath.constData());
    if (::mkfifo(nativePath.constData(), 0644) != 0) {
        m_error = systemError("mkfifo");
        return;
    }
    // Opened now, without waiting for a writer, so that the writer's open never blocks.
    m_readFd = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_readFd < 0) {
        m_error = systemError("open");
        ::unlink(nativePath.constData());
        return;
    }
#ifdef F_SETPIPE_SZ
    ::fcntl(m_readFd, F_SETPIPE_SZ, 4096); // the smallest buffer: writes fail close to the limit
#endif
    m_valid = true;
    m_reader = std::thread([this] { drain(); });
}

FailingDestination::~FailingDestination()
{
    m_stop = true;
    if (m_reader.joinable())
        m_reader.join();
    if (m_readFd >= 0)
        ::close(m_readFd);
    // Only our own pipe is cleared away; whatever a copy put there in its place is left.
    const QByteArray nativePath = QFile::encodeName(m_path);
    struct stat status {};
    if (::lstat(nativePath.constData(), &status) == 0 && S_ISFIFO(status.st_mode))
        ::unlink(nativePath.constData());
}

void FailingDestination::drain()
{
    char buffer[4096];
    bool writerSeen = false;
    while (!m_stop) {
        // The reader leaves only once a writer has the pipe open; before that, a writer's
        // open would wait for a reader for ever.
        if (writerSeen && m_accepted >= m_limit) {
            ::close(m_readFd);
            m_readFd = -1;
            return;
        }
        pollfd entry { m_readFd, POLLIN, 0 };
        const int ready = ::poll(&entry, 1, 20);
        // At least one byte is asked for even at the limit: only a real read tells a waiting
        // writer (EAGAIN) from none (end of file).
        const qint64 wanted = std::min<qint64>(sizeof buffer, std::max<qint64>(m_limit - m_accepted, 1));
        const ssize_t length = ::read(m_readFd, buffer, size_t(wanted));
        if (length > 0) {
            writerSeen = true;
            m_accepted += length;
            if (m_bytesPerSecond > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(length * 1000000 / m_bytesPerSecond));
        } else if (length < 0 && errno == EAGAIN) {
            writerSeen = true; // a writer holds the pipe and has sent nothing yet
        } else if (ready > 0 && (entry.revents & POLLHUP)) {
            // A writer came and went; poll would report that at once again, so pause.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

SmallVolume::SmallVolume(const QString& mountPoint, qint64 bytes)
    : m_mountPoint(mountPoint)
{
    QDir().mkpath(mountPoint);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData())
        != 0) {
        m_error = systemError("mount");
        return;
    }
    m_mounted = true;
}

SmallVolume::~SmallVolume()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
}
