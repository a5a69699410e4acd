#pragma once

#include "faultserver.h"
#include "scopedenv.h"

#include <memory>

// A stand-in service that answers every request with 128 MiB, its length announced or not: the
// program's service while it lives (CARTAVOLTA_SERVICE_URL), for reports whose answers must be
// neither read nor waited for.
class OversizedService
{
public:
    static constexpr qint64 AnswerSize = 128 * 1024 * 1024;
    static inline const QString Path = QStringLiteral("/service/");

    explicit OversizedService(bool announced);
    bool isReady() const { return m_serviceHere != nullptr; }
    // The requests it had, the connections still open, and how much of its answers went out.
    int gets() const { return m_server.count("GET", Path); }
    int openConnections() const { return m_server.openConnections(); }
    qint64 bytesSent() const { return m_server.bytesSent(Path); }

private:
    FaultServer m_server;
    std::unique_ptr<ScopedEnv> m_serviceHere;
};
