/*
 * Keeps a mutex-guarded table from the port of a loopback connection to the address of the client
 * behind it, so entries can be filed and dropped while other threads look one up.
 */
#include "relayedclients.h"

void RelayedClients::add(int relayPort, const std::string& clientAddress)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Assignment replaces any address still filed under a reused port.
    m_clients[relayPort] = clientAddress;
}

void RelayedClients::remove(int relayPort)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_clients.erase(relayPort);
}

std::string RelayedClients::clientBehind(const std::string& remoteAddress, int remotePort) const
{
    if (remoteAddress != "127.0.0.1") // the front reaches the server over IPv4 loopback only
        return remoteAddress;
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto client = m_clients.find(remotePort);
    return client == m_clients.end() ? remoteAddress : client->second;
}
