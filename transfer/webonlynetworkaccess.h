#pragma once

#include <QNetworkAccessManager>

// The wizard's network access, which fetches web addresses only (isWebAddress), whoever asks:
// a request for anything else (a local file, a share) fails as one of an unknown protocol,
// with nothing read or sent; a redirect is followed only to a web address, and never from https
// to plain http. A refused redirect aborts its reply (the operation-canceled error).
class WebOnlyNetworkAccess : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit WebOnlyNetworkAccess(QObject* parent = nullptr);

    // The redirect rule: from `from` the wizard follows to `to`.
    static bool followsRedirect(const QUrl& from, const QUrl& to);

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice* outgoingData) override;
};
