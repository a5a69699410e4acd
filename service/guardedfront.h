#pragma once

#include "relayedclients.h"
#include "requesthead.h"
#include "requestlog.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

struct FrontLimits
{
    RequestHeadLimits head;
    int maxConnections = 128;                       // open at once; more are answered 503
    std::chrono::milliseconds writeTimeout {60000}; // a client that stops taking its answer
};

// Stands on the public address of plain HTTP in front of the HTTP server, which listens on
// loopback only: a connection is handed on only once its request head came whole, in time and
// within bounds, so slow or endless heads cost one thread here and nothing of the server's.
// Too large a head is answered 431, too slow a one 408. Each admitted connection is relayed to
// the server until the server closes it; the server answers one request per connection, so no
// request gets past unchecked.
class GuardedFront
{
public:
    GuardedFront(const FrontLimits& limits, RelayedClients& clients, RequestLog& log);
    ~GuardedFront(); // closes the listener and waits for the open connections
    GuardedFront(const GuardedFront&) = delete;
    GuardedFront& operator=(const GuardedFront&) = delete;

    // Listens on address:port (port 0: any free one); the port, or -1.
    int bind(const std::string& address, int port);
    // Admits connections for the server on 127.0.0.1:serverPort until stop().
    void serve(int serverPort);
    void stop(); // safe from any thread

private:
    enum class Admission { Admitted, TooLarge, TooSlow, Gone };

    void handle(int client, const std::string& clientAddress);
    Admission receiveHead(int client, std::string& received) const;
    void refuse(int client, const std::string& clientAddress, std::string_view received, int status);
    int connectToServer(int& localPort) const;
    void finishConnection();

    const FrontLimits m_limits;
    RelayedClients& m_clients;
    RequestLog& m_log;
    int m_listener = -1;
    int m_serverPort = 0;
    std::atomic<bool> m_stopping {false};
    std::mutex m_mutex;
    std::condition_variable m_allClosed;
    int m_connections = 0;
};
