#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Writes the bytes of a download to its file on a thread of its own, in the order they were
// handed over, so that the thread taking them from the network never waits for the disk (a
// write waits whenever the system holds back a writer that outruns its disk). What waits to be
// written is bounded by whoever hands bytes over: isFull() says when it has reached
// `highWater`, and roomAgain() comes once it has fallen back to a quarter of that.
//
// The callbacks run on the writer's thread; the caller passes them on to its own.
class OutputFileWriter
{
public:
    struct Callbacks
    {
        std::function<void()> roomAgain;
        // A write failed (the disk is full, say): nothing more is written. With the file's words.
        std::function<void(const QString& error)> failed;
        // After finish(): everything was written and the file is closed.
        std::function<void()> finished;
    };

    OutputFileWriter(qint64 highWater, Callbacks callbacks);
    // As discard().
    ~OutputFileWriter();
    OutputFileWriter(const OutputFileWriter&) = delete;
    OutputFileWriter& operator=(const OutputFileWriter&) = delete;

    // Creates the file anew (or empties it); false with the reason.
    bool open(const QString& path, QString* error);
    void write(QByteArray bytes);
    // A buffer that an earlier write is done with (emptied, its memory kept), or a new empty
    // one: handing the same few buffers round keeps the memory of a long download flat.
    QByteArray spareBuffer();
    // Once everything handed over is written, closes the file and calls `finished`.
    void finish();
    // Drops what is not written yet, waits for the write under way and closes the file; no
    // callback comes after it returns.
    void discard();

    // Whether what waits to be written has reached the high water mark (the caller then waits
    // for roomAgain()).
    bool isFull() const;

private:
    void serve();

    const qint64 m_highWater;
    const Callbacks m_callbacks;
    QFile m_file;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QByteArray> m_queue;
    std::deque<QByteArray> m_spare;
    qint64 m_pending = 0;
    bool m_full = false;  // reached the high water mark; roomAgain() is owed
    bool m_finishing = false;
    bool m_stopping = false;
    bool m_failed = false;
    std::thread m_thread;
};
