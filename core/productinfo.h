#pragma once

#include <QCoreApplication>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

// One preprogrammed card of a product.
struct SdSubproduct
{
    QString name;
    QUrl mapUrl;
    QString md5;
    qint64 size = -1; // the image's length in bytes; -1 when the description does not give it
};

// The PC map of a product: its archive and the map identifiers it installs and removes.
struct PcSubproduct
{
    QUrl mapUrl;
    QString md5;
    QList<int> fids;
    QList<int> removeFids;
};

// The product description the web service sends for the owner's product key.
// Filled once by parse(); a new lookup replaces the whole object.
class ProductInfo
{
    Q_DECLARE_TR_FUNCTIONS(ProductInfo)

public:
    // Thrown by parse() with the translated message to show.
    struct ParseError
    {
        QString message;
    };

    ProductInfo() = default;
    virtual ~ProductInfo() = default;

    // Throws ParseError when a sub-product entry is not an object; every other missing
    // or mistyped value takes its default.
    void parse(const QJsonObject& json);

    const QList<SdSubproduct>& sdSubproducts() const { return m_sdSubproducts; }
    const PcSubproduct& pcSubproduct() const { return m_pcSubproduct; }
    const QString& productName() const { return m_productName; }
    const QString& notice() const { return m_notice; }
    bool isPcProduct() const { return m_isPcProduct; }
    const QUrl& baseCampDownloadUrl() const { return m_baseCampDownloadUrl; }
    const QString& baseCampMd5() const { return m_baseCampMd5; }
    const QUrl& updateGpsFirmwareUrl() const { return m_updateGpsFirmwareUrl; }
    const QUrl& changelogUrl() const { return m_changelogUrl; }
    const QString& additionalGpsDataName() const { return m_additionalGpsDataName; }
    const QUrl& additionalGpsDataUrl() const { return m_additionalGpsDataUrl; }
    const QUrl& additionalGpsDataInstructionsUrl() const { return m_additionalGpsDataInstructionsUrl; }
    const QUrl& majorReleaseUrl() const { return m_majorReleaseUrl; }
    const QVersionNumber& latestVersion() const { return m_latestVersion; }
    const QVersionNumber& sdVersion() const { return m_sdVersion; }
    int majorReleaseVersion() const { return m_majorReleaseVersion; }
    bool majorReleaseAvailable() const { return m_majorReleaseAvailable; }
    bool sdUpdateAvailable() const { return m_sdUpdateAvailable; }

private:
    QList<SdSubproduct> m_sdSubproducts;
    PcSubproduct m_pcSubproduct;
    QString m_productName;
    QString m_notice;
    bool m_isPcProduct = false;
    QUrl m_baseCampDownloadUrl;
    QString m_baseCampMd5;
    QUrl m_updateGpsFirmwareUrl;
    QUrl m_changelogUrl;
    QString m_additionalGpsDataName;
    QUrl m_additionalGpsDataUrl;
    QUrl m_additionalGpsDataInstructionsUrl;
    QUrl m_majorReleaseUrl;
    QVersionNumber m_latestVersion;
    QVersionNumber m_sdVersion;
    int m_majorReleaseVersion = 0;
    bool m_majorReleaseAvailable = false;
    bool m_sdUpdateAvailable = false;
};
