#include "transfer/filecopyworker.h"

#include "platform/filesync.h"
#include "transfer/blockreader.h"
#include "transfer/qtfilecopier.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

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

    // Writing back as the copy goes lets the device work while the data are still coming.
    constexpr qint64 WriteBackStep = 8 * 1024 * 1024;
    const int destinationHandle = destination.handle();
    qint64 copied = 0;
    qint64 writtenBack = 0;
    QElapsedTimer sinceReport;
    sinceReport.start();
    BlockReader reader(source, BlockSize);
    const char* data = nullptr;
    qint64 length = 0;
    while ((length = reader.next(&data)) > 0) {
        for (qint64 offset = 0; offset < length; offset += BlockSize) {
            if (isCancelled(job.id))
                return fail(QtFileCopier::Cancelled);
            const qint64 block = std::min(BlockSize, length - offset);
            if (destination.write(data + offset, block) != block)
                return fail(QtFileCopier::DestinationWriteFailed);
            copied += block;
            if (sinceReport.elapsed() >= m_progressInterval.load()) {
                emit progress(job.id, copied);
                sinceReport.restart();
            }
        }
        if (copied - writtenBack >= WriteBackStep) {
            platform::startWriteBack(destinationHandle, writtenBack, copied - writtenBack);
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
