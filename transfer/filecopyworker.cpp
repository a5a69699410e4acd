#include "transfer/filecopyworker.h"

#include "platform/filesync.h"
#include "transfer/blockreader.h"
#include "transfer/qtfilecopier.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <sys/uio.h>
#endif

namespace {

// Writes a stretch of data block by block and tells whether all of it went. Where the system
// can gather a write, one call takes many blocks: a block per call costs a system call for
// every 8 KiB, which is most of the copier's time on a fast device.
bool writeBlocks(QFile& destination, const char* data, qint64 length, qint64 blockSize)
{
#if defined(Q_OS_UNIX)
    constexpr int MaxBlocksPerCall = 64;
    iovec blocks[MaxBlocksPerCall];
    for (qint64 done = 0; done < length;) {
        int count = 0;
        for (qint64 at = done; at < length && count < MaxBlocksPerCall; ++count) {
            // After a short write the first entry finishes the block it stopped in.
            const qint64 end = std::min(length, (at / blockSize + 1) * blockSize);
            blocks[count].iov_base = const_cast<char*>(data + at);
            blocks[count].iov_len = size_t(end - at);
            at = end;
        }
        ssize_t written = 0;
        do {
            written = ::writev(destination.handle(), blocks, count);
        } while (written < 0 && errno == EINTR);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
#else
    for (qint64 offset = 0; offset < length; offset += blockSize) {
        const qint64 block = std::min(blockSize, length - offset);
        if (destination.write(data + offset, block) != block)
            return false;
    }
    return true;
#endif
}

// True when both names lead to the same existing file; truncating the destination would then
// destroy the source.
bool isSameFile(const QString& first, const QString& second)
{
    const QString canonical = QFileInfo(first).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(second).canonicalFilePath();
}

// Opens the destination for writing, which empties it; under force a destination that will
// not open is deleted and created anew.
int openDestination(QFile& destination, bool force)
{
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered;
    if (destination.open(mode))
        return QtFileCopier::NoError;
    const QFileInfo info(destination.fileName());
    if (!force || !(info.exists() || info.isSymLink()))
        return QtFileCopier::DestinationOpenFailed;
    if (!QFile::remove(destination.fileName()))
        return QtFileCopier::DestinationRemoveFailed;
    return destination.open(mode) ? QtFileCopier::NoError : QtFileCopier::DestinationOpenFailed;
}

}

void FileCopyWorker::copy(const Job& job)
{
    emit finished(job.id, copyFile(job));
}

int FileCopyWorker::copyFile(const Job& job)
{
    if (isCancelled(job.id))
        return QtFileCopier::Cancelled;

    // Nothing is touched until the source is known to be there: a missing source must leave
    // the old destination as it was.
    const QFileInfo sourceInfo(job.source);
    if (!sourceInfo.exists())
        return QtFileCopier::SourceMissing;
    const QFileInfo destinationInfo(job.destination);
    if (destinationInfo.exists() || destinationInfo.isSymLink()) {
        if (!job.overwrite)
            return QtFileCopier::DestinationExists;
        if (isSameFile(job.source, job.destination))
            return QtFileCopier::DestinationOpenFailed;
    }

    QFile source(job.source);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QtFileCopier::SourceOpenFailed;
    QFile destination(job.destination);
    if (const int opened = openDestination(destination, job.force); opened != QtFileCopier::NoError)
        return opened;
    const bool destinationIsDevice = platform::isDevice(destination.handle());

    // From here on the destination has been emptied; a failure deletes what was written.
    const auto fail = [&](int result) {
        destination.close();
        if (!destinationIsDevice)
            QFile::remove(job.destination);
        return result;
    };

    // Writing back as the copy goes lets the device work while the data are still coming, and
    // keeps the progress close to what the device really holds. The copy waits only for data
    // more than WriteBackLag behind it, so that the device always has a few steps queued
    // instead of running dry at every step while the copy waits for it.
    constexpr qint64 WriteBackStep = 8 * 1024 * 1024;
    constexpr qint64 WriteBackLag = 4 * WriteBackStep;
    const int destinationHandle = destination.handle();
    qint64 copied = 0;
    qint64 writtenBack = 0;
    QElapsedTimer sinceReport;
    sinceReport.start();
    BlockReader reader(source, BlockSize);
    const char* data = nullptr;
    qint64 length = 0;
    while ((length = reader.next(&data)) > 0) {
        if (isCancelled(job.id))
            return fail(QtFileCopier::Cancelled);
        if (!writeBlocks(destination, data, length, BlockSize))
            return fail(QtFileCopier::DestinationWriteFailed);
        copied += length;
        if (sinceReport.elapsed() >= m_progressInterval.load()) {
            emit progress(job.id, copied);
            sinceReport.restart();
        }
        if (copied - writtenBack >= WriteBackStep) {
            // Starts the new step (again for the lagging ones, which costs nothing when they
            // are under way) and waits for everything before the lag.
            const qint64 waitBelow = std::max<qint64>(0, writtenBack - WriteBackLag);
            platform::startWriteBack(destinationHandle, waitBelow, copied - waitBelow);
            writtenBack = copied;
        }
    }
    if (length < 0)
        return fail(QtFileCopier::SourceReadFailed);

    // Written is not yet stored: the data may still sit in the system's cache when the user
    // pulls the card at the eject prompt.
    if (!platform::flushToDevice(destination.handle()))
        return fail(QtFileCopier::DestinationWriteFailed);
    destination.close();
    if (destination.error() != QFileDevice::NoError)
        return fail(QtFileCopier::DestinationWriteFailed);

    // Card file systems keep no permissions; not taking them is no failure of the copy.
    QFile::setPermissions(job.destination, sourceInfo.permissions());
    emit progress(job.id, copied);
    return QtFileCopier::NoError;
}
