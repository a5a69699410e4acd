#include "protectedfile.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_LINUX
bool setImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}
#endif

constexpr QFileDevice::Permissions ReadOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::ExeUser;
constexpr QFileDevice::Permissions WritableFolder = ReadOnlyFolder | QFileDevice::WriteOwner | QFileDevice::WriteUser;

}

ProtectedFile::ProtectedFile(const QString& path)
    : m_path(path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write("kept\n");
    file.close();
#ifdef Q_OS_LINUX
    m_immutable = setImmutable(path, true);
    if (m_immutable)
        return;
    // Root deletes from read-only folders; only an ordinary user is stopped by one.
    if (::geteuid() == 0)
        return;
#endif
    m_readOnlyFolder = QFile::setPermissions(QFileInfo(path).absolutePath(), ReadOnlyFolder);
}

ProtectedFile::~ProtectedFile()
{
#ifdef Q_OS_LINUX
    if (m_immutable)
        setImmutable(m_path, false);
#endif
    if (m_readOnlyFolder)
        QFile::setPermissions(QFileInfo(m_path).absolutePath(), WritableFolder);
}
