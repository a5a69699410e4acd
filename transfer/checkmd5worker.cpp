#include "transfer/checkmd5worker.h"

#include <QCryptographicHash>
#include <QFile>
#include <memory>

namespace {

// Large reads straight from the file keep the per-call overhead out of the hash's way.
constexpr qint64 ReadBlockSize = 2 * 1024 * 1024;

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
        QCryptographicHash hash(QCryptographicHash::Md5);
        const auto buffer = std::make_unique<char[]>(ReadBlockSize);
        qint64 length = 0;
        while ((length = file.read(buffer.get(), ReadBlockSize)) > 0) {
            if (isInterruptionRequested())
                return;
            hash.addData(QByteArrayView(buffer.get(), length));
        }
        if (length == 0) // -1 is a read failure
            // Hex digits are the same in either case: vendors write them both ways.
            result = QString::fromLatin1(hash.result().toHex()).compare(m_expectedMd5, Qt::CaseInsensitive) == 0;
        file.close();
    }
    emit resultReady(result);
}
