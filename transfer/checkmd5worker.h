#pragma once

#include <QString>
#include <QThread>

// Computes the MD5 digest of a downloaded file on a thread of its own and tells whether it equals
// the digest the product description announces (32 hexadecimal digits, in either case). The
// file is streamed through the hash, never loaded whole, and read ahead while it is hashed.
class CheckMd5Worker : public QThread
{
    Q_OBJECT

public:
    CheckMd5Worker(QObject* parent, const QString& filePath, const QString& expectedMd5);
    // Waits for the thread; a worker destroyed early stops reading and reports nothing.
    ~CheckMd5Worker() override;

signals:
    // Emitted once from the worker thread; false for a mismatch and for an unreadable file.
    void resultReady(bool _result);

protected:
    void run() override;

private:
    QString m_filePath;
    QString m_expectedMd5;
};
