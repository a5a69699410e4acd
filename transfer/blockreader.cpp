#include "transfer/blockreader.h"

#include <QtGlobal>

#include <algorithm>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <sys/uio.h>
#endif

namespace {

// Stretches of 8 blocks (64 KiB) stay in the processor's caches between the read that fills
// them and the write that empties them; larger ones fall out and the copy then costs about
// twice as much. Sixteen of them keep a megabyte read ahead.
constexpr int StretchCount = 16;
constexpr int BlocksPerStretch = 8;

// Reads into the rest of a stretch, from `filled` on, one block after the other. Where the
// system can scatter a read, one call fills many blocks: a block per call would cost a system
// call for every 8 KiB. Returns the bytes read (0 at the end of the file), -1 on failure.
qint64 readBlocks(QFile& source, char* stretch, qint64 filled, qint64 capacity, qint64 blockSize)
{
#if defined(Q_OS_UNIX)
    iovec blocks[BlocksPerStretch];
    int count = 0;
    for (qint64 at = filled; at < capacity && count < BlocksPerStretch; ++count) {
        // A short read may have left a block half full; the first entry completes it.
        const qint64 end = std::min(capacity, (at / blockSize + 1) * blockSize);
        blocks[count].iov_base = stretch + at;
        blocks[count].iov_len = size_t(end - at);
        at = end;
    }
    ssize_t read = 0;
    do {
        read = ::readv(source.handle(), blocks, count);
    } while (read < 0 && errno == EINTR);
    return read;
#else
    return source.read(stretch + filled, std::min(blockSize, capacity - filled));
#endif
}

}

BlockReader::BlockReader(QFile& source, qint64 blockSize)
    : m_source(source)
    , m_blockSize(blockSize)
    , m_stretchSize(blockSize * BlocksPerStretch)
{
    for (int i = 0; i < StretchCount; ++i) {
        m_buffers.push_back(std::make_unique<char[]>(size_t(m_stretchSize)));
        m_free.push_back(i);
    }
    m_thread = std::thread([this] { run(); });
}

BlockReader::~BlockReader()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

qint64 BlockReader::next(const char** data)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_held >= 0) {
        m_free.push_back(m_held);
        m_held = -1;
        m_changed.notify_all();
    }
    m_changed.wait(lock, [this] { return !m_ready.empty() || m_ended; });
    if (m_ready.empty())
        return 0;
    const Stretch stretch = m_ready.front();
    m_ready.pop_front();
    if (stretch.length > 0) {
        m_held = stretch.buffer;
        *data = m_buffers[size_t(stretch.buffer)].get();
    }
    return stretch.length;
}

void BlockReader::run()
{
    for (;;) {
        int buffer = -1;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_free.empty() || m_stop; });
            if (m_stop)
                return;
            buffer = m_free.front();
            m_free.pop_front();
        }
        char* data = m_buffers[size_t(buffer)].get();
        qint64 length = 0;
        bool failed = false;
        bool atEnd = false;
        while (length < m_stretchSize) {
            const qint64 read = readBlocks(m_source, data, length, m_stretchSize, m_blockSize);
            if (read < 0) {
                failed = true;
                break;
            }
            if (read == 0) {
                atEnd = true;
                break;
            }
            length += read;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // A failed read is reported after the data read before it, which the copy writes first.
        if (length > 0)
            m_ready.push_back({ buffer, length });
        else
            m_free.push_back(buffer);
        if (failed)
            m_ready.push_back({ -1, -1 });
        if (failed || atEnd)
            m_ended = true;
        m_changed.notify_all();
        if (m_ended)
            return;
    }
}
