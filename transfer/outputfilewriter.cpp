/*
 * Blocks of bytes pass from the caller's thread to a writer thread through m_queue, with m_mutex
 * guarding the queue, the counters and the flags. write() appends, serve() takes from the front
 * and does the file write outside the lock, and an emptied buffer may return through m_spare to
 * spareBuffer(). A successful open() has to come first, since it starts the thread. The thread
 * ends after finish() has drained the queue, after discard(), or at the first failed write.
 */
#include "transfer/outputfilewriter.h"

OutputFileWriter::OutputFileWriter(qint64 highWater, Callbacks callbacks)
    : m_highWater(highWater)
    , m_callbacks(std::move(callbacks))
{
}

OutputFileWriter::~OutputFileWriter()
{
    discard();
}

bool OutputFileWriter::open(const QString& path, QString* error)
{
    m_file.setFileName(path);
    // Unbuffered: every write reaches the system at once, so a full disk shows at the write
    // that hit it and nothing is left over for a later flush to lose.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        *error = m_file.errorString();
        return false;
    }
    // Started last, so serve() finds the file open; after a failed open no thread exists and
    // write() drops its bytes.
    m_thread = std::thread(&OutputFileWriter::serve, this);
    return true;
}

void OutputFileWriter::write(QByteArray bytes)
{
    if (bytes.isEmpty())
        return;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping || m_failed || m_finishing || !m_thread.joinable())
            return;
        m_pending += bytes.size();
        m_queue.push_back(std::move(bytes));
        // The block that crosses the mark is still queued, so m_pending can exceed m_highWater.
        if (m_pending >= m_highWater)
            m_full = true;
    }
    m_wake.notify_one();
}

QByteArray OutputFileWriter::spareBuffer()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_spare.empty())
        return QByteArray();
    QByteArray buffer = std::move(m_spare.front());
    m_spare.pop_front();
    return buffer;
}

void OutputFileWriter::finish()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_finishing = true;
    }
    m_wake.notify_one();
}

void OutputFileWriter::discard()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
        m_pending = 0;
    }
    m_wake.notify_one();
    // Joined before the file is closed, because the thread may still be writing to it. The
    // callbacks run on that same thread, so none of them may call this.
    if (m_thread.joinable())
        m_thread.join();
    if (m_file.isOpen())
        m_file.close();
}

bool OutputFileWriter::isFull() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_full;
}

void OutputFileWriter::serve()
{
    for (;;) {
        QByteArray bytes;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || m_finishing || !m_queue.empty(); });
            // Tested before the empty queue, so a discard() after finish() ends the thread without
            // calling finished.
            if (m_stopping)
                return;
            if (m_queue.empty()) {
                // Finishing, and everything is written.
                lock.unlock();
                m_file.close();
                if (m_callbacks.finished)
                    m_callbacks.finished();
                return;
            }
            bytes = std::move(m_queue.front());
            m_queue.pop_front();
        }
        const bool written = m_file.write(bytes) == bytes.size();
        bool roomAgain = false;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // discard() has already set m_pending to zero; subtracting this block would make it
            // negative.
            if (m_stopping)
                return;
            m_pending -= bytes.size();
            // Spare buffers and those waiting to be written stay within the high water mark
            // together; more would only be memory.
            if (written && m_pending + qint64(m_spare.size() + 1) * bytes.size() <= m_highWater) {
                // With a mark of 4000 and blocks of 1000, 1000 pending and two spares give 1000 +
                // 3 * 1000 = 4000, so the buffer is kept; with three spares it is freed.
                bytes.resize(0);
                m_spare.push_back(std::move(bytes));
            }
            if (!written) {
                m_failed = true;
                m_queue.clear();
                m_pending = 0;
            } else if (m_full && m_pending <= m_highWater / 4) {
                m_full = false;
                roomAgain = true;
            }
        }
        if (!written) {
            if (m_callbacks.failed)
                m_callbacks.failed(m_file.errorString());
            return;
        }
        // Called without the lock, so the handler may call write() or isFull(), which take the
        // same mutex.
        if (roomAgain && m_callbacks.roomAgain)
            m_callbacks.roomAgain();
    }
}
