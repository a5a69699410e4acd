/*
 * Takes its figures from /proc/self and the allocator at the moment of the call and keeps no state
 * in between.
 */
#include "processresources.h"

#include <QDir>

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// In the sanitizer's run-time library; this compiler ships no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
#endif

namespace ProcessResources {

int threadCount()
{
    // The calling thread has an entry too, so a process without other threads gives 1.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

QStringList openFiles()
{
    QStringList files;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return files;
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        bool isNumber = false;
        const int fd = name.toInt(&isNumber);
        // Drops "." and "..", which are not numbers, and the descriptor that opendir() itself
        // holds.
        if (!isNumber || fd == own)
            continue;
        char target[512];
        const QByteArray link = "/proc/self/fd/" + name;
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        // readlink() adds no terminating zero, so the length is passed on; a failed call returns
        // -1 and leaves the text after the arrow empty.
        files << QStringLiteral("%1 -> %2").arg(fd).arg(QString::fromLocal8Bit(target, length > 0 ? int(length) : 0));
    }
    ::closedir(dir);
    return files;
}

qint64 allocatedBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    return qint64(mallinfo2().uordblks);
#endif
}

}
