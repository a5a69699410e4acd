#include "socketrelay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>

namespace {

constexpr int UpstreamPipeBytes = 64 * 1024;    // requests are small
constexpr int DownstreamPipeBytes = 256 * 1024; // downloads: fewer, larger moves

// One direction of the relay: bytes taken from `from` wait in a pipe until `to` takes them.
class Channel
{
public:
    Channel(int from, int to, int capacity)
        : m_from(from)
        , m_to(to)
    {
        if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            m_pipe[0] = m_pipe[1] = -1;
            return;
        }
        ::fcntl(m_pipe[1], F_SETPIPE_SZ, capacity); // may be refused: then the default size serves
        const int actual = ::fcntl(m_pipe[1], F_GETPIPE_SZ);
        m_capacity = actual > 0 ? std::size_t(actual) : 4096;
    }
    ~Channel()
    {
        for (const int end : m_pipe)
            if (end >= 0)
                ::close(end);
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    bool isValid() const { return m_pipe[0] >= 0; }
    bool canTake() const { return !m_sourceEnded && !m_sinkFailed && !m_full && m_buffered < m_capacity; }
    bool hasPending() const { return m_buffered > 0 && !m_sinkFailed; }
    bool sinkFailed() const { return m_sinkFailed; }
    bool finished() const { return m_sourceEnded && !hasPending(); }

    bool put(std::string_view bytes)
    {
        if (bytes.empty())
            return true;
        const ssize_t written = ::write(m_pipe[1], bytes.data(), bytes.size());
        if (written != ssize_t(bytes.size()))
            return false;
        m_buffered += bytes.size();
        return true;
    }

    // Takes what the source has ready into the pipe.
    void take()
    {
        const ssize_t moved = ::splice(m_from, nullptr, m_pipe[1], nullptr, m_capacity - m_buffered,
                                       SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (moved > 0)
            m_buffered += std::size_t(moved);
        else if (moved == 0 || (errno != EAGAIN && errno != EINTR))
            m_sourceEnded = true;
        else if (errno == EAGAIN && m_buffered > 0)
            m_full = true; // a pipe fills up by pieces, not bytes: wait for the sink, do not spin
    }

    // Hands on what the sink will take now; the number of bytes it took.
    std::size_t give()
    {
        const ssize_t moved = ::splice(m_pipe[0], nullptr, m_to, nullptr, m_buffered, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (moved > 0) {
            m_buffered -= std::size_t(moved);
            m_full = false;
            return std::size_t(moved);
        }
        if (moved < 0 && errno != EAGAIN && errno != EINTR)
            m_sinkFailed = true;
        return 0;
    }

private:
    int m_from;
    int m_to;
    int m_pipe[2] {-1, -1};
    std::size_t m_capacity = 0;
    std::size_t m_buffered = 0;
    bool m_full = false;
    bool m_sourceEnded = false;
    bool m_sinkFailed = false;
};

short interest(bool read, bool write)
{
    return short((read ? POLLIN : 0) | (write ? POLLOUT : 0));
}

} // namespace

bool relayConnection(int client, int server, std::string_view first, std::chrono::milliseconds writeTimeout)
{
    Channel up(client, server, UpstreamPipeBytes);
    Channel down(server, client, DownstreamPipeBytes);
    if (!up.isValid() || !down.isValid() || !up.put(first))
        return false;

    using Clock = std::chrono::steady_clock;
    auto lastDelivery = Clock::now();
    bool serverToldEnd = false;
    for (;;) {
        if (down.finished() || down.sinkFailed())
            return true; // the answer is through, or there is no one left to take it
        if (up.finished() && !serverToldEnd) {
            ::shutdown(server, SHUT_WR); // the client has said all it will say
            serverToldEnd = true;
        }
        // Only the client's taking of the answer is timed: a server that takes long to answer
        // is the server's business (and a test hook's).
        int timeoutMs = -1;
        if (down.hasPending()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(lastDelivery + writeTimeout - Clock::now());
            if (left.count() <= 0)
                return true;
            timeoutMs = int(std::min<long long>(left.count(), INT_MAX));
        }
        // A socket is watched only for what is wanted of it now, so that a hang-up nobody is
        // waiting for cannot wake the loop over and over.
        pollfd sockets[2] = {{client, interest(up.canTake(), down.hasPending()), 0},
                             {server, interest(down.canTake(), up.hasPending()), 0}};
        for (pollfd& socket : sockets)
            if (socket.events == 0)
                socket.fd = -1;
        if (sockets[0].fd < 0 && sockets[1].fd < 0)
            return true; // nothing can move any more
        if (::poll(sockets, 2, timeoutMs) < 0 && errno != EINTR)
            return true;

        const bool clientGone = (sockets[0].revents & (POLLERR | POLLHUP)) != 0 && (sockets[0].revents & POLLIN) == 0;
        if (clientGone)
            return true;
        if (sockets[0].revents != 0 && up.canTake())
            up.take();
        if (sockets[1].revents != 0 && down.canTake()) {
            const bool wasEmpty = !down.hasPending();
            down.take();
            if (wasEmpty && down.hasPending())
                lastDelivery = Clock::now(); // the client's time to take it starts now
        }
        // Hand on at once what came in; a sink that is not ready just takes nothing.
        if (up.hasPending())
            up.give();
        if (down.hasPending() && down.give() > 0)
            lastDelivery = Clock::now();
    }
}
