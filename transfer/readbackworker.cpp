/*
 * Hashes a file while a second thread reads ahead, then compares the digest with the expected one.
 * In readAhead() buffer indexes circulate: the reader takes one from `free`, fills it and queues
 * it in `ready`, and the consuming side hands it back once used. run() supplies the consumer,
 * which hashes, counts and reports progress, and stops the reading when an interruption is
 * requested.
 */
#include "transfer/readbackworker.h"

#include "platform/devicefile.h"
#include "platform/md5.h"

#include <QElapsedTimer>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using platform::DeviceFileReader;

// One stretch being hashed, one being read, one ready: the card reads while the digest is
// computed, so the read-back goes as fast as the slower of the two.
constexpr int BufferCount = 3;

class StretchBuffers
{
public:
    StretchBuffers()
    {
        for (char*& buffer : m_buffers)
            buffer = DeviceFileReader::allocateBuffer();
    }
    ~StretchBuffers()
    {
        for (char* buffer : m_buffers)
            DeviceFileReader::freeBuffer(buffer);
    }
    StretchBuffers(const StretchBuffers&) = delete;
    StretchBuffers& operator=(const StretchBuffers&) = delete;

    bool isValid() const
    {
        for (char* buffer : m_buffers) {
            if (!buffer)
                return false;
        }
        return true;
    }
    char* at(int index) const { return m_buffers[index]; }

private:
    char* m_buffers[BufferCount] = {};
};

// Reads the file to its end on a thread of its own while `consume` takes the stretches read
// before; false when a read fails or consume stops.
template<typename Consume>
bool readAhead(DeviceFileReader& file, const Consume& consume)
{
    // Declared before the reader thread, and each return after that thread starts goes through
    // finish(), which joins it, so the buffers outlive their last use.
    StretchBuffers buffers;
    if (!buffers.isValid())
        return false;
    struct Stretch {
        int buffer;
        long long length; // -1: the read failed
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Stretch> ready;
    std::deque<int> free;
    for (int i = 0; i < BufferCount; ++i)
        free.push_back(i);
    bool stop = false;

    std::thread reader([&] {
        for (;;) {
            int buffer = -1;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || !free.empty(); });
                if (stop)
                    return;
                buffer = free.front();
                free.pop_front();
            }
            // Read without the lock, so the other side can take and return stretches meanwhile;
            // the index is in neither queue, so the buffer belongs to this thread alone.
            const long long length = file.read(buffers.at(buffer));
            {
                std::lock_guard<std::mutex> lock(mutex);
                ready.push_back({ buffer, length });
            }
            changed.notify_all();
            // A short stretch is the end of the file, and a failure the end of reading.
            if (length < qint64(DeviceFileReader::StretchSize))
                return;
        }
    });
    const auto finish = [&](bool result) {
        {
            // Set under the lock, so the reader cannot miss it between testing its condition and
            // going to sleep.
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        changed.notify_all();
        reader.join();
        return result;
    };

    for (;;) {
        Stretch stretch {};
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Needs no stop condition: the reader leaves by itself only after queuing a short or
            // failed stretch, and that one ends this loop.
            changed.wait(lock, [&] { return !ready.empty(); });
            stretch = ready.front();
            ready.pop_front();
        }
        if (stretch.length < 0)
            return finish(false);
        // A file of exactly two full stretches yields a third of length 0, which is not consumed
        // but still ends the loop with true.
        if (stretch.length > 0 && !consume(buffers.at(stretch.buffer), stretch.length))
            return finish(false);
        if (stretch.length < qint64(DeviceFileReader::StretchSize))
            return finish(true);
        {
            std::lock_guard<std::mutex> lock(mutex);
            free.push_back(stretch.buffer);
        }
        changed.notify_all();
    }
}

}

ReadBackWorker::ReadBackWorker(QObject* parent, const QString& filePath, const QString& expectedMd5)
    : QThread(parent)
    , m_filePath(filePath)
    , m_expectedMd5(expectedMd5)
{
}

ReadBackWorker::~ReadBackWorker()
{
    // The request is noticed at the next stretch consumed, and a QThread must not be destroyed
    // while it runs, hence the wait.
    requestInterruption();
    wait();
}

void ReadBackWorker::run()
{
    platform::Md5Digest digest;
    qint64 bytes = 0;
    QElapsedTimer sinceReport;
    sinceReport.start();
    DeviceFileReader file(m_filePath.toStdString());
    const bool read = file.isOpen() && readAhead(file, [&](const char* data, qint64 length) {
        if (isInterruptionRequested())
            return false;
        digest.addData(data, size_t(length));
        bytes += length;
        if (sinceReport.elapsed() >= ProgressIntervalMs) {
            emit progress(bytes);
            sinceReport.restart();
        }
        return true;
    });
    // An interrupted run has hashed only part of the file, so it gives no verdict at all.
    if (isInterruptionRequested())
        return;
    emit progress(bytes);
    const bool hashed = digest.isValid();
    const QString hex = QString::fromStdString(platform::Md5Digest::toHex(digest.finish()));
    // A read that broke off leaves a digest of the first part only, so `read` has to hold as well
    // as the comparison.
    emit resultReady(read && hashed && hex.compare(m_expectedMd5, Qt::CaseInsensitive) == 0);
}
