#include "transfer/readbackworker.h"

#include "platform/devicefile.h"

#include <QCryptographicHash>
#include <QElapsedTimer>

ReadBackWorker::ReadBackWorker(QObject* parent, const QString& filePath, const QString& expectedMd5)
    : QThread(parent)
    , m_filePath(filePath)
    , m_expectedMd5(expectedMd5)
{
}

ReadBackWorker::~ReadBackWorker()
{
    requestInterruption();
    wait();
}

void ReadBackWorker::run()
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    qint64 bytes = 0;
    QElapsedTimer sinceReport;
    sinceReport.start();
    const bool read = platform::readFromDevice(m_filePath.toStdString(), [&](const char* data, std::size_t length) {
        if (isInterruptionRequested())
            return false;
        hash.addData(QByteArrayView(data, qsizetype(length)));
        bytes += qint64(length);
        if (sinceReport.elapsed() >= ProgressIntervalMs) {
            emit progress(bytes);
            sinceReport.restart();
        }
        return true;
    });
    if (isInterruptionRequested())
        return;
    emit progress(bytes);
    const QString digest = QString::fromLatin1(hash.result().toHex());
    emit resultReady(read && digest.compare(m_expectedMd5, Qt::CaseInsensitive) == 0);
}
