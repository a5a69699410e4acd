#include "transfer/checkmd5worker.h"

#include "platform/md5.h"
#include "transfer/blockreader.h"

#include <QFile>

namespace {

// A thread reads ahead in stretches of 8 such blocks (512 KiB, 8 MiB in all) while this one
// hashes: the hash never waits for a read, and each stretch is still in the processor's
// cache when it is hashed.
constexpr qint64 ReadBlockSize = 64 * 1024;

}

CheckMd5Worker::CheckMd5Worker(QObject* parent, const QString& filePath, const QString& expectedMd5)
    : QThread(parent)
    , m_filePath(filePath)
    , m_expectedMd5(expectedMd5)
{
}

CheckMd5Worker::~CheckMd5Worker()
{
    requestInterruption();
    wait();
}

void CheckMd5Worker::run()
{
    bool result = false;
    QFile file(m_filePath);
    if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        platform::Md5Digest digest;
        qint64 length = 0;
        {
            BlockReader reader(file, ReadBlockSize);
            const char* data = nullptr;
            while ((length = reader.next(&data)) > 0) {
                if (isInterruptionRequested())
                    return;
                digest.addData(data, size_t(length));
            }
        }
        if (length == 0 && digest.isValid()) { // -1 is a read failure
            const std::string hex = platform::Md5Digest::toHex(digest.finish());
            // Hex digits are the same in either case: vendors write them both ways.
            result = QString::fromStdString(hex).compare(m_expectedMd5, Qt::CaseInsensitive) == 0;
        }
        file.close();
    }
    emit resultReady(result);
}
