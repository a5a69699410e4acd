#pragma once

#include <QFile>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Reads a file ahead on a thread of its own, in blocks of a fixed size, so that a copy's
// reads and writes overlap: the copy then costs about its writes alone.
class BlockReader
{
public:
    // Starts reading at once. The file must be open for reading, unbuffered, and is left to
    // this object until it is destroyed (it may be read through its handle).
    BlockReader(QFile& source, qint64 blockSize);
    // Stops reading (at most one stretch of blocks more) and waits for the thread.
    ~BlockReader();
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    // Waits for the next stretch of data, read block by block, and points data at it; valid
    // until the next call. Returns its length, 0 at the end of the file, -1 when a read failed.
    qint64 next(const char** data);

private:
    struct Stretch {
        int buffer;    // -1 for the failure mark
        qint64 length; // -1: the read failed
    };

    void run();

    QFile& m_source;
    const qint64 m_blockSize;
    const qint64 m_stretchSize;
    std::vector<std::unique_ptr<char[]>> m_buffers;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Stretch> m_ready;
    std::deque<int> m_free;
    int m_held = -1; // the buffer the copy is writing from
    bool m_ended = false;
    bool m_stop = false;
    std::thread m_thread;
};
