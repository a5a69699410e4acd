#include "transfer/blockreader.h"

namespace {

// Four stretches of 32 blocks: enough to keep both sides busy, little memory.
constexpr int StretchCount = 4;
constexpr int BlocksPerStretch = 32;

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
            const qint64 read = m_source.read(data + length, m_blockSize);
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
