/*
 * Accepts connections and holds each back until its request head has been checked, then relays it
 * to a server on loopback. The order of use is bind(), then serve(), which blocks until stop() is
 * called, then destruction. Every admitted connection runs handle() on a detached thread, which
 * reads the head, connects to the server, relays and closes. Those threads use this object, so
 * m_connections, guarded by m_mutex, counts them and the destructor waits for zero.
 */
#include "guardedfront.h"

#include "socketrelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <thread>

namespace {

const char* reasonOf(int status)
{
    switch (status) {
    case 408:
        return "Request Timeout";
    case 431:
        return "Request Header Fields Too Large";
    case 502:
        return "Bad Gateway";
    default:
        return "Service Unavailable";
    }
}

std::string numericAddress(const sockaddr_storage& address, socklen_t length)
{
    // NI_NUMERICHOST avoids a reverse name lookup, which could hold up the accepting thread for
    // seconds.
    char host[NI_MAXHOST] = "";
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, nullptr, 0,
                      NI_NUMERICHOST) != 0)
        return "-";
    return host;
}

void setNoDelay(int socket)
{
    // Without this, small pieces passed through the relay could wait for earlier ones to be
    // acknowledged.
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Says the server is done before closing, and lets a little of what the client still sends
// drain for a moment: a close with unread bytes resets the connection and could cost the
// client the end of its answer. A client that keeps sending is reset all the same.
void closeGently(int client)
{
    ::shutdown(client, SHUT_WR);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    char sink[4096];
    // Two bounds end the draining: 2 seconds in all, or 64 KiB, which is 16 full reads of the
    // buffer. A read of 0 means that the client has closed its side too.
    for (std::size_t drained = 0; drained < 64 * 1024;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd readable {client, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, int(left.count())) <= 0)
            break;
        const ssize_t got = ::recv(client, sink, sizeof sink, 0);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            break;
        drained += got > 0 ? std::size_t(got) : 0;
    }
    ::close(client);
}

} // namespace

GuardedFront::GuardedFront(const FrontLimits& limits, RelayedClients& clients, RequestLog& log)
    : m_limits(limits)
    , m_clients(clients)
    , m_log(log)
{
}

GuardedFront::~GuardedFront()
{
    stop();
    std::unique_lock<std::mutex> lock(m_mutex);
    // Connection threads still use the members, so none may go before the count is zero. The count
    // does not cover serve() itself, which must have returned by then.
    m_allClosed.wait(lock, [this] { return m_connections == 0; });
    if (m_listener >= 0)
        ::close(m_listener);
}

int GuardedFront::bind(const std::string& address, int port)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    // A name may resolve to several addresses, IPv4 and IPv6; the first one that can be both bound
    // and listened on is kept.
    for (const addrinfo* candidate = found; candidate && m_listener < 0; candidate = candidate->ai_next) {
        const int listener = ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC, candidate->ai_protocol);
        if (listener < 0)
            continue;
        const int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(listener, candidate->ai_addr, candidate->ai_addrlen) == 0 && ::listen(listener, SOMAXCONN) == 0)
            m_listener = listener;
        else
            ::close(listener);
    }
    ::freeaddrinfo(found);
    if (m_listener < 0)
        return -1;
    // Asks the system for the port actually bound, which for port 0 is known only now.
    sockaddr_storage bound {};
    socklen_t length = sizeof bound;
    if (::getsockname(m_listener, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
        return -1;
    return ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(bound).sin6_port
                                             : reinterpret_cast<const sockaddr_in&>(bound).sin_port);
}

void GuardedFront::serve(int serverPort)
{
    // Set before any connection thread starts, so connectToServer() can read it without a lock.
    m_serverPort = serverPort;
    while (!m_stopping) {
        sockaddr_storage peer {};
        socklen_t length = sizeof peer;
        const int client = ::accept4(m_listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            // When descriptors or memory run out, the waiting connection stays queued and
            // accept4() would fail again at once; the pause keeps this from becoming a busy loop.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                std::this_thread::sleep_for(std::chrono::milliseconds(100)); // let connections close
            continue;
        }
        setNoDelay(client);
        const std::string clientAddress = numericAddress(peer, length);
        bool full = false;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // Counted before the thread exists, so the limit holds exactly and the destructor also
            // waits for a thread that has not begun to run. With a limit of 128, the 129th open
            // connection is refused.
            full = m_connections >= m_limits.maxConnections;
            if (!full)
                ++m_connections;
        }
        if (full) {
            refuse(client, clientAddress, {}, 503);
            continue;
        }
        try {
            std::thread([this, client, clientAddress] {
                handle(client, clientAddress);
                finishConnection();
            }).detach();
        } catch (const std::system_error&) {
            refuse(client, clientAddress, {}, 503);
            // The connection was already counted, and no thread exists to give its place back.
            finishConnection();
        }
    }
}

void GuardedFront::stop()
{
    // The flag must be set before the shutdown: the woken accept4() fails, and serve() then tests
    // the flag to leave its loop. The descriptor stays open until the destructor, so its number
    // cannot be reused while serve() still holds it.
    m_stopping = true;
    if (m_listener >= 0)
        ::shutdown(m_listener, SHUT_RDWR); // wakes the accept() of serve()
}

void GuardedFront::finishConnection()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Notified with the lock held, so the destructor cannot wake and destroy the condition
    // variable while it is still in use here.
    if (--m_connections == 0)
        m_allClosed.notify_all();
}

// Owns the client socket: every path out closes it exactly once, either here or through refuse()
// or closeGently().
void GuardedFront::handle(int client, const std::string& clientAddress)
{
    std::string received;
    switch (receiveHead(client, received)) {
    case Admission::Admitted:
        break;
    case Admission::TooLarge:
        refuse(client, clientAddress, received, 431);
        return;
    case Admission::TooSlow:
        refuse(client, clientAddress, received, 408);
        return;
    case Admission::Gone:
        ::close(client);
        return;
    }
    // The local port of the server connection is the peer port the server sees, so it serves as
    // the key that links the two sides to the client's address.
    int relayPort = 0;
    const int server = connectToServer(relayPort);
    if (server < 0) {
        refuse(client, clientAddress, received, 502);
        return;
    }
    // Filed before the server can see a byte of the request, so its log and reports name the client.
    m_clients.add(relayPort, clientAddress);
    // The bytes in `received` have already left the client's socket, so they are handed over for
    // the server to get them.
    const bool relayed = relayConnection(client, server, received, m_limits.writeTimeout);
    ::close(server);
    m_clients.remove(relayPort);
    if (relayed)
        closeGently(client);
    else
        refuse(client, clientAddress, received, 503);
}

GuardedFront::Admission GuardedFront::receiveHead(int client, std::string& received) const
{
    // One deadline covers the whole head rather than each read: with 10 seconds allowed, a client
    // sending a byte every second is still cut off after 10.
    const auto until = std::chrono::steady_clock::now() + m_limits.head.deadline;
    // A little room past the limit: a head of just the limit still needs its empty last line.
    received.resize(m_limits.head.maxBytes + 4);
    std::size_t have = 0;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd readable {client, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, int(left.count())) == 0) {
            received.resize(have);
            return Admission::TooSlow;
        }
        const ssize_t got = ::recv(client, received.data() + have, received.size() - have, 0);
        // The socket is non-blocking, so a wake-up without data ends here and goes back to waiting
        // for what is left of the time.
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // The client closed or the connection failed before the head was whole; handle() then
        // closes without an answer or a log line.
        if (got <= 0) {
            received.resize(have);
            return Admission::Gone;
        }
        have += std::size_t(got);
        // A head may arrive split at any byte, so everything received so far is checked again
        // after each read.
        const RequestHead head = checkRequestHead(std::string_view(received.data(), have), m_limits.head);
        if (head != RequestHead::Incomplete) {
            received.resize(have);
            return head == RequestHead::Complete ? Admission::Admitted : Admission::TooLarge;
        }
    }
}

void GuardedFront::refuse(int client, const std::string& clientAddress, std::string_view received, int status)
{
    const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status)
                               + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    // Best effort and never waiting: the client may be flooding or gone. Closing with its bytes
    // unread resets the connection, which is what a flood deserves.
    [[maybe_unused]] const ssize_t sent = ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(client);
    // Refused requests never reach the server, so they are logged here, with "-" where no request
    // line could be found.
    const std::optional<RequestLine> line = requestLineOf(received);
    m_log.write(clientAddress, line ? line->method : "-", line ? line->target : "-", status, 0);
}

int GuardedFront::connectToServer(int& localPort) const
{
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0)
        return -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(m_serverPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in local {};
    socklen_t length = sizeof local;
    // connect() runs while the socket still blocks, so its result is final when it returns; only
    // then is the socket made non-blocking for the relay. A failure at any step closes the socket
    // and leaves `localPort` untouched.
    if (::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(server, reinterpret_cast<sockaddr*>(&local), &length) != 0
        || ::fcntl(server, F_SETFL, ::fcntl(server, F_GETFL) | O_NONBLOCK) != 0) {
        ::close(server);
        return -1;
    }
    setNoDelay(server);
    localPort = ntohs(local.sin_port);
    return server;
}
