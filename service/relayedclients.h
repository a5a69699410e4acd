#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

// The clients behind the guarded front. The server sees every request of plain HTTP come from
// the front's loopback connection, so the front files each client's address under the local
// port of that connection before a byte of the request goes through, and the server looks it
// up. Nothing a client sends can change what is filed.
class RelayedClients
{
public:
    void add(int relayPort, const std::string& clientAddress);
    void remove(int relayPort);

    // The client behind a connection from remoteAddress:remotePort; remoteAddress itself when
    // the connection came from elsewhere.
    std::string clientBehind(const std::string& remoteAddress, int remotePort) const;

private:
    mutable std::mutex m_mutex;
    std::unordered_map<int, std::string> m_clients;
};
