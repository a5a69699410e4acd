#pragma once

#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

// Every address the wizard asks the vendor's web service for, built from the base address
// setting. Each request names the owner's product by the product key typed on the lookup page.
// Values are percent-encoded one by one, so no character of a key or a card name can add,
// cut or rename a query item.
namespace Requests {

// How long each reply may take before it is given up (ReplyTimeout).
constexpr int LookupDeadlineMs = 15000;
constexpr int ReportDeadlineMs = 15000;
constexpr int VersionCheckDeadlineMs = 5000;

// action=get_info: the product description.
QUrl getInfo(const QString& productKey);
// The get_info request as it is sent: never answered from a cache.
QNetworkRequest getInfoRequest(const QString& productKey);

// The three reports after an update or a card transfer, each address with its request as it is
// sent: the PC report is never answered from a cache, the two card reports are plain requests.
QUrl updateInfoPc(const QString& productKey, const QVersionNumber& latest);
QNetworkRequest updateInfoPcRequest(const QString& productKey, const QVersionNumber& latest);
QUrl transferSd(const QString& productKey, const QString& cardName, const QVersionNumber& sdVersion);
QNetworkRequest transferSdRequest(const QString& productKey, const QString& cardName, const QVersionNumber& sdVersion);
QUrl updateInfoSd(const QString& productKey, const QVersionNumber& latest);
QNetworkRequest updateInfoSdRequest(const QString& productKey, const QVersionNumber& latest);

// The wizard's version document; the time in the query keeps every cache out of the way.
QUrl versionDocument(qint64 secondsSinceEpoch);
QNetworkRequest versionDocumentRequest(qint64 secondsSinceEpoch);

// A page of the vendor's web site, `path` starting with a slash ("/review").
QUrl sitePage(const QString& path);
// The site's page about the wizard, where new versions are downloaded.
QUrl cartavoltaPage();

}
