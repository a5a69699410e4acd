/*
 * Builds the addresses for the web service and the web site and wraps the service ones in network
 * requests. The action addresses pass name and value pairs to one helper, which encodes them into
 * a query on the base address; the matching request function then settles whether a cache may
 * answer. Nothing is stored here: base address and language are fetched anew for each call, so a
 * changed setting shows in the next address.
 */
#include "core/requests.h"

#include "core/appversion.h"
#include "core/core.h"
#include "core/settings.h"

#include <QUrlQuery>
#include <utility>

namespace {

using Item = std::pair<QString, QString>;

// QUrlQuery alone would keep '+' (read as a space by most servers) and decode "%41";
// encoding each value first leaves only unreserved characters and escapes in it.
QUrl serviceAddress(const QList<Item>& items)
{
    QUrlQuery query;
    // Only values are encoded, since the names are plain literals. A key "A+B&C" goes in as
    // "A%2BB%26C" and stays one item.
    for (const Item& item : items)
        query.addQueryItem(item.first, QString::fromLatin1(QUrl::toPercentEncoding(item.second)));
    QUrl url = Settings::serviceUrl();
    // The query is already encoded, so strict mode takes the escapes as written. Any query in the
    // base address is replaced.
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

QString segment(const QVersionNumber& version, int index)
{
    // Short versions are padded with zeros: 7.2 yields "7", "2" and "0", and a null version yields
    // "0" three times.
    return QString::number(index < version.segmentCount() ? version.segmentAt(index) : 0);
}

QString language()
{
    return Core::instance()->languageCode();
}

QNetworkRequest alwaysNetwork(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    return request;
}

}

namespace Requests {

// Expects the key as typed. A key encoded beforehand would be encoded twice, "%2B" turning into
// "%252B".
QUrl getInfo(const QString& productKey)
{
    return serviceAddress({ { QStringLiteral("action"), QStringLiteral("get_info") },
                            { QStringLiteral("product_key"), productKey },
                            { QStringLiteral("language"), language() },
                            { QStringLiteral("cartavolta_version"), AppVersion::shortVersion } });
}

QNetworkRequest getInfoRequest(const QString& productKey)
{
    return alwaysNetwork(getInfo(productKey));
}

QUrl updateInfoPc(const QString& productKey, const QVersionNumber& latest)
{
    return serviceAddress({ { QStringLiteral("action"), QStringLiteral("update_info_pc") },
                            { QStringLiteral("product_key"), productKey },
                            { QStringLiteral("pc_version_major"), segment(latest, 0) },
                            { QStringLiteral("pc_version_minor"), segment(latest, 1) },
                            { QStringLiteral("pc_version_update"), segment(latest, 2) },
                            { QStringLiteral("language"), language() } });
}

QNetworkRequest updateInfoPcRequest(const QString& productKey, const QVersionNumber& latest)
{
    return alwaysNetwork(updateInfoPc(productKey, latest));
}

QUrl transferSd(const QString& productKey, const QString& cardName, const QVersionNumber& sdVersion)
{
    return serviceAddress({ { QStringLiteral("action"), QStringLiteral("transfer_sd") },
                            { QStringLiteral("product_key"), productKey },
                            { QStringLiteral("product_name_sd"), cardName },
                            { QStringLiteral("sd_version_major"), segment(sdVersion, 0) },
                            { QStringLiteral("sd_version_minor"), segment(sdVersion, 1) },
                            { QStringLiteral("sd_version_update"), segment(sdVersion, 2) },
                            { QStringLiteral("language"), language() } });
}

QNetworkRequest transferSdRequest(const QString& productKey, const QString& cardName, const QVersionNumber& sdVersion)
{
    // Without the attribute Qt's default applies, which prefers the network but may use a cached
    // entry that is still fresh.
    return QNetworkRequest(transferSd(productKey, cardName, sdVersion));
}

QUrl updateInfoSd(const QString& productKey, const QVersionNumber& latest)
{
    return serviceAddress({ { QStringLiteral("action"), QStringLiteral("update_info_sd") },
                            { QStringLiteral("product_key"), productKey },
                            { QStringLiteral("sd_version_major"), segment(latest, 0) },
                            { QStringLiteral("sd_version_minor"), segment(latest, 1) },
                            { QStringLiteral("sd_version_update"), segment(latest, 2) },
                            { QStringLiteral("language"), language() } });
}

QNetworkRequest updateInfoSdRequest(const QString& productKey, const QVersionNumber& latest)
{
    return QNetworkRequest(updateInfoSd(productKey, latest));
}

QUrl versionDocument(qint64 secondsSinceEpoch)
{
    QUrl url = Settings::serviceUrl();
    // Relies on the trailing slash that serviceUrl guarantees: "/api/v2/" becomes
    // "/api/v2/info.xml".
    url.setPath(url.path() + QStringLiteral("info.xml"));
    // Two calls within the same second give the same address.
    url.setQuery(QStringLiteral("t=%1").arg(secondsSinceEpoch));
    return url;
}

QNetworkRequest versionDocumentRequest(qint64 secondsSinceEpoch)
{
    return alwaysNetwork(versionDocument(secondsSinceEpoch));
}

QUrl sitePage(const QString& path)
{
    QUrl url = Settings::siteUrl();
    QString base = url.path();
    // Removes every trailing slash so that the join has exactly one: "/shop//" plus "/review"
    // gives "/shop/review", and a bare "/" becomes empty.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    // A null string removes the query together with its "?"; an empty but non-null one would leave
    // the mark behind.
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

QUrl cartavoltaPage()
{
    return sitePage(QStringLiteral("/cartavolta"));
}

}
