#include "bindmount.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

BindMount::BindMount(const QString& source, const QString& target, Access access)
    : m_target(target)
{
    QDir().mkpath(target);
#ifdef Q_OS_LINUX
    if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(), nullptr, MS_BIND,
                nullptr)
        != 0) {
        m_error = QStringLiteral("mount --bind: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
    if (access == Access::ReadOnly
        && ::mount(nullptr, QFile::encodeName(target).constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr)
            != 0) {
        m_error = QStringLiteral("mount -o remount,bind,ro: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::umount2(QFile::encodeName(target).constData(), MNT_DETACH);
        m_mounted = false;
    }
#else
    Q_UNUSED(source);
    Q_UNUSED(access);
    m_error = QStringLiteral("bind mounts are a Linux feature");
#endif
}

BindMount::~BindMount()
{
#ifdef Q_OS_LINUX
    // Detached: a test that failed halfway may still hold something open below it.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_target).constData(), MNT_DETACH);
#endif
}
