#include "transfer/replysizelimit.h"

#include <QNetworkReply>

namespace {
constexpr char ExceededProperty[] = "cartavolta_answer_too_large";
}

namespace ReplySizeLimit {

void set(QNetworkReply* reply, qint64 maxBytes)
{
    if (!reply || reply->isFinished())
        return;
    // The network layer stops taking the answer in once one byte more than the cap waits unread:
    // however late the check below runs, no more than that is ever held or fetched.
    reply->setReadBufferSize(maxBytes + 1);
    const auto check = [reply, maxBytes](qint64 received, qint64 total) {
        if (received <= maxBytes && total <= maxBytes)
            return;
        reply->setProperty(ExceededProperty, true);
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, check] {
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        check(0, known ? announced : -1);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, check);
}

bool exceeded(const QNetworkReply* reply)
{
    return reply && reply->property(ExceededProperty).toBool();
}

}
