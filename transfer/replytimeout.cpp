#include "transfer/replytimeout.h"

#include <QNetworkReply>
#include <QTimerEvent>

void ReplyTimeout::set(QNetworkReply* reply, int milliseconds)
{
    if (reply)
        new ReplyTimeout(reply, milliseconds);
}

ReplyTimeout::ReplyTimeout(QNetworkReply* reply, int milliseconds)
    : QObject(reply)
{
    if (reply->isRunning())
        m_timer.start(milliseconds, this);
}

ReplyTimeout::~ReplyTimeout() = default;

void ReplyTimeout::timerEvent(QTimerEvent* event)
{
    if (!m_timer.isActive() || event->timerId() != m_timer.timerId())
        return;
    // Stopped first: aborting emits finished(), whose handler may delete the reply and us with it.
    m_timer.stop();
    auto* reply = static_cast<QNetworkReply*>(parent());
    if (reply->isRunning())
        reply->abort();
}
