#include "core/appversioncheck.h"

#include "core/appversion.h"
#include "core/requests.h"
#include "core/versiondocument.h"
#include "core/weblink.h"
#include "transfer/replysizelimit.h"
#include "transfer/replytimeout.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QVersionNumber>

namespace {

// The document names the download page; only a web address is opened from it, anything else
// (a local file, another scheme) falls back to the vendor's own page.
QUrl downloadPage(const QString& urlWindows)
{
    const QUrl url(urlWindows, QUrl::TolerantMode);
    if (isWebAddress(url))
        return url;
    return Requests::cartavoltaPage();
}

}

AppVersionCheck::AppVersionCheck(QNetworkAccessManager* network, QObject* parent)
    : QObject(parent)
    , m_network(network)
{
}

// A reply still coming belongs to the network manager, which ends it.
AppVersionCheck::~AppVersionCheck() = default;

void AppVersionCheck::start()
{
    QNetworkReply* reply = m_network->get(Requests::versionDocumentRequest(QDateTime::currentSecsSinceEpoch()));
    ReplyTimeout::set(reply, Requests::VersionCheckDeadlineMs);
    ReplySizeLimit::set(reply);
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, &AppVersionCheck::onReplyFinished);
}

const AppVersionCheck::Outcome& AppVersionCheck::outcome() const
{
    return m_outcome;
}

void AppVersionCheck::onReplyFinished()
{
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    // No network, an HTTP error or the deadline: nothing is known.
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->deleteLater();
    m_outcome = judge(body, AppVersion::shortVersion);
    emit finished();
}

AppVersionCheck::Outcome AppVersionCheck::judge(const QByteArray& body, const QString& running)
{
    const VersionDocument document = VersionDocument::read(body);
    const QVersionNumber version = QVersionNumber::fromString(running);
    const QVersionNumber current = QVersionNumber::fromString(document.current);
    const QVersionNumber minimum = QVersionNumber::fromString(document.minimum);

    Outcome outcome;
    outcome.downloadPage = downloadPage(document.urlWindows);
    if (!minimum.isNull() && version < minimum) {
        outcome.verdict = Verdict::UpdateRequired;
        if (!current.isNull())
            outcome.current = document.current;
    } else if (!current.isNull() && version < current) {
        outcome.verdict = Verdict::UpdateAvailable;
        outcome.current = document.current;
    }
    return outcome;
}
