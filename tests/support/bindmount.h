#pragma once

#include <QString>

// A folder shown at a second place (a bind mount) for as long as the object lives: both names
// reach the same files, and nothing about the second tells that it is not an ordinary folder
// of the file system it sits on (same device, same inode numbers). Mounting needs root with the
// right to mount, which many containers withhold: check isMounted() and skip without it.
// Unmounted when the object goes, whatever happened to the folders in between.
class BindMount
{
public:
    enum class Access { ReadWrite, ReadOnly };
    // Creates `target` (and its parents) when missing and mounts `source` on it. ReadOnly: every
    // write below the second name fails with "read-only file system", for root too (the way to
    // make a folder unwritable for a test that runs as root).
    BindMount(const QString& source, const QString& target, Access access = Access::ReadWrite);
    ~BindMount();
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    bool isMounted() const { return m_mounted; }
    QString errorString() const { return m_error; }
    QString path() const { return m_target; }

private:
    QString m_target;
    QString m_error;
    bool m_mounted = false;
};
