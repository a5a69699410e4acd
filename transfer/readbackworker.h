#pragma once

#include <QString>
#include <QThread>

// Reads a file that was just written to a card back from the card itself, never from the
// system's cache, on a thread of its own, and tells whether its MD5 digest is the expected one
// (hexadecimal, in either case). A card that corrupts data, or that lies about its capacity,
// hands back other bytes than it took; a card that is gone cannot be read. Both fail.
class ReadBackWorker : public QThread
{
    Q_OBJECT

public:
    // How often progress is reported while reading.
    static constexpr int ProgressIntervalMs = 100;

    ReadBackWorker(QObject* parent, const QString& filePath, const QString& expectedMd5);
    // Stops reading and waits for the thread; a worker destroyed early reports nothing more.
    ~ReadBackWorker() override;

signals:
    // Bytes read back so far, every ProgressIntervalMs and once at the end; from the worker thread.
    void progress(qint64 bytes);
    // Emitted once from the worker thread: false for a mismatch and for a file that could not be read.
    void resultReady(bool matches);

protected:
    void run() override;

private:
    QString m_filePath;
    QString m_expectedMd5;
};
