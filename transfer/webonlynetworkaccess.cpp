#include "transfer/webonlynetworkaccess.h"

#include "transfer/webaddress.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

WebOnlyNetworkAccess::WebOnlyNetworkAccess(QObject* parent)
    : QNetworkAccessManager(parent)
{
    setObjectName(QStringLiteral("WebOnlyNetworkAccess"));
}

bool WebOnlyNetworkAccess::followsRedirect(const QUrl& from, const QUrl& to)
{
    const bool downgrade = from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
                           to.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
    return isWebAddress(to) && !downgrade;
}

QNetworkReply* WebOnlyNetworkAccess::createRequest(Operation operation, const QNetworkRequest& original,
                                                   QIODevice* outgoingData)
{
    QNetworkRequest request(original);
    if (!isWebAddress(request.url())) {
        // No scheme has a handler: the toolkit answers with its unknown-protocol error, later,
        // as for any failed request.
        request.setUrl(QUrl());
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    }
    // Each hop is looked at before it is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = QNetworkAccessManager::createRequest(operation, request, outgoingData);
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (followsRedirect(reply->url(), target)) {
            emit reply->redirectAllowed();
            return;
        }
        // Not from inside the reply's own signal: its failure reaches the receivers from the loop.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    return reply;
}
