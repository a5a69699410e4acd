/*
 * Sets the service address only once the server has started, so after a failed start isReady()
 * stays false.
 */
#include "oversizedservice.h"

OversizedService::OversizedService(bool announced)
{
    if (!m_server.start())
        return;
    FaultServer::Route answer;
    answer.body = FaultServer::pattern(AnswerSize);
    answer.getLength = announced;
    m_server.setRoute(Path, answer);
    m_serviceHere = std::make_unique<ScopedEnv>("CARTAVOLTA_SERVICE_URL", m_server.url(Path).toEncoded());
}
