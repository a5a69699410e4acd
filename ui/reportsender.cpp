#include "ui/reportsender.h"

#include "ui/popup.h"
#include "core/core.h"
#include "transfer/replysizelimit.h"
#include "transfer/replytimeout.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>

namespace {

// Sent, capped, under its deadline, and gone with its end whoever still listens to it.
QNetworkReply* sendRequest(const QNetworkRequest& request, const ReportSender::Policy& policy)
{
    QNetworkReply* reply = Core::instance()->networkManager()->get(request);
    ReplySizeLimit::set(reply);
    if (policy.deadlineMs > 0)
        ReplyTimeout::set(reply, policy.deadlineMs);
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    return reply;
}

}

QString ReportSender::failureText()
{
    return tr("Updating new map version information failed.");
}

void ReportSender::send(QObject* context, const QNetworkRequest& request, const Policy& policy, const Steps& steps)
{
    QNetworkReply* reply = sendRequest(request, policy);
    QObject::connect(reply, &QNetworkReply::finished, context, [context, reply, request, policy, steps] {
        const bool delivered = reply->error() == QNetworkReply::NoError;
        if (steps.ended)
            steps.ended(delivered);
        if (delivered) {
            if (steps.done)
                steps.done(true);
            return;
        }
        // The popup runs from the loop, not inside the reply's signal: the reply ends and goes
        // while it is open, and the toolkit must be done with it first.
        QMetaObject::invokeMethod(
            context,
            [alive = QPointer<QObject>(context), request, policy, done = steps.done] {
                Popup::showError(failureText());
                if (policy.sendAgainOnFailure)
                    sendRequest(request, policy);  // its answer reaches nobody and only frees the reply
                if (alive && done)
                    done(false);
            },
            Qt::QueuedConnection);
    });
}
