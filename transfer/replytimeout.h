#pragma once

#include <QBasicTimer>
#include <QObject>

class QNetworkReply;

// A deadline for one network reply: when the reply still runs after the interval it is aborted,
// so it finishes with the operation-canceled error instead of hanging. It is a child of the
// reply and goes with it.
class ReplyTimeout : public QObject
{
    Q_OBJECT

public:
    // Puts a deadline of `milliseconds` on `reply`; a reply that already finished gets none.
    static void set(QNetworkReply* reply, int milliseconds);

    ~ReplyTimeout() override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    ReplyTimeout(QNetworkReply* reply, int milliseconds);

    QBasicTimer m_timer;
};
