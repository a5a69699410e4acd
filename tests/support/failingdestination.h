#pragma once

#include <QString>

#include <atomic>
#include <thread>

// A destination file that fails its writes the way a card pulled during a copy does, for tests
// that need a transfer to fail partway and then look at what is left.
//
// The path becomes a named pipe inside its folder (an old file there is replaced), drained by
// a reader thread of this object. Once failAfterBytes bytes have gone through (give or take a
// block and the pipe's 4 KiB buffer) the reader goes away and every further write fails; a copy
// that ends before that fails when it flushes, since a pipe cannot be flushed to a device. So
// every copy into it fails. The pipe is an ordinary directory entry: a copier that cleans up
// after a failure removes it, and a copy started afterwards writes a normal file there.
//
// Needs no rights and no mounts, so it works in any container. SIGPIPE is ignored for the
// process, so failed writes come back as errors rather than ending the test.
class FailingDestination
{
public:
    // bytesPerSecond above 0 drains slowly, like a slow card, so a copy can be caught midway.
    FailingDestination(const QString& path, qint64 failAfterBytes, qint64 bytesPerSecond = 0);
    ~FailingDestination();
    FailingDestination(const FailingDestination&) = delete;
    FailingDestination& operator=(const FailingDestination&) = delete;

    // Whether the pipe was made; not the reader's descriptor, which its thread closes at the limit.
    bool isValid() const { return m_valid; }
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }
    // Bytes the destination took before it started failing.
    qint64 bytesAccepted() const { return m_accepted.load(); }

private:
    void drain();

    QString m_path;
    QString m_error;
    qint64 m_limit = 0;
    qint64 m_bytesPerSecond = 0;
    int m_readFd = -1;  // the reader thread's from its start on
    bool m_valid = false;
    std::atomic<qint64> m_accepted { 0 };
    std::atomic<bool> m_stop { false };
    std::thread m_reader;
};

// A small empty file system (tmpfs) mounted on a folder, on which writes fail with "no space
// left" once it is full. Mounting needs root with the right to mount, which many containers
// withhold: check isMounted() and skip without it. Unmounted when the object goes.
class SmallVolume
{
public:
    SmallVolume(const QString& mountPoint, qint64 bytes);
    ~SmallVolume();
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;

    bool isMounted() const { return m_mounted; }
    QString errorString() const { return m_error; }
    QString path() const { return m_mountPoint; }

private:
    QString m_mountPoint;
    QString m_error;
    bool m_mounted = false;
};
