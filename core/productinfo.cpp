#include "core/productinfo.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

QUrl urlOf(const QJsonValue& value)
{
    const QString text = value.toString();
    return text.isEmpty() ? QUrl() : QUrl(text, QUrl::TolerantMode);
}

QVersionNumber versionOf(const QJsonObject& json, const char* major, const char* minor, const char* update)
{
    return QVersionNumber(json.value(QLatin1String(major)).toInt(0), json.value(QLatin1String(minor)).toInt(0),
                          json.value(QLatin1String(update)).toInt(0));
}

}

void ProductInfo::parse(const QJsonObject& json)
{
    const auto corrupted = [] { return ParseError { tr("Corrupted product info detected") }; };

    m_productName = json.value(QLatin1String("product_name")).toString();
    m_notice = json.value(QLatin1String("notice")).toString().trimmed();
    m_isPcProduct = json.value(QLatin1String("format")).toString(QStringLiteral("SD")) != QLatin1String("SD");
    m_latestVersion = versionOf(json, "latest_version_major", "latest_version_minor", "latest_version_update");
    m_baseCampDownloadUrl = urlOf(json.value(QLatin1String("basecamp_pc_download")));
    m_baseCampMd5 = json.value(QLatin1String("basecamp_pc_md5")).toString();
    m_sdVersion = versionOf(json, "sd_version_major", "sd_version_minor", "sd_version_update");

    for (const QJsonValue& element : json.value(QLatin1String("subproducts_SD")).toArray()) {
        if (!element.isObject())
            throw corrupted();
        const QJsonObject card = element.toObject();
        // The length is optional: it lets the card pages tell an image cut short from a whole one.
        const QJsonValue size = card.value(QLatin1String("size"));
        const qint64 length = size.isDouble() && size.toDouble() > 0 ? size.toInteger(-1) : -1;
        m_sdSubproducts.append({ card.value(QLatin1String("name")).toString(), urlOf(card.value(QLatin1String("map"))),
                                 card.value(QLatin1String("md5")).toString(), length });
    }

    const QJsonArray pcList = json.value(QLatin1String("subproducts_PC")).toArray();
    if (!pcList.isEmpty()) {
        if (!pcList.first().isObject())
            throw corrupted();
        const QJsonObject pc = pcList.first().toObject();
        m_pcSubproduct.mapUrl = urlOf(pc.value(QLatin1String("map")));
        m_pcSubproduct.md5 = pc.value(QLatin1String("md5")).toString();

        const QJsonValue fid = pc.value(QLatin1String("fid"));
        if (fid.isArray()) {
            for (const QJsonValue& id : fid.toArray())
                m_pcSubproduct.fids.append(id.toInt(0));
        } else {
            m_pcSubproduct.fids.append(fid.toInt(0));
        }

        const QJsonValue removeFid = pc.value(QLatin1String("remove_fid"));
        if (removeFid.isArray()) {
            for (const QJsonValue& id : removeFid.toArray())
                m_pcSubproduct.removeFids.append(id.toInt(0));
        } else if (!removeFid.isUndefined() && !removeFid.isNull() && removeFid.toInt(0) > 0) {
            m_pcSubproduct.removeFids.append(removeFid.toInt(0));
        }
    }

    m_changelogUrl = urlOf(json.value(QLatin1String("changelog_url")));
    m_updateGpsFirmwareUrl = urlOf(json.value(QLatin1String("update_gps_firmware_url")));
    m_additionalGpsDataName = json.value(QLatin1String("additional_gps_data_name")).toString();
    m_additionalGpsDataUrl = urlOf(json.value(QLatin1String("additional_gps_data_url")));
    m_additionalGpsDataInstructionsUrl = urlOf(json.value(QLatin1String("additional_gps_data_instructions")));
    m_majorReleaseAvailable = json.value(QLatin1String("major_product_release_available")).toBool(false);
    m_majorReleaseUrl = urlOf(json.value(QLatin1String("major_product_release_url")));
    m_majorReleaseVersion = json.value(QLatin1String("major_product_release_version")).toInt(0);
    m_sdUpdateAvailable = QVersionNumber::compare(m_latestVersion, m_sdVersion) > 0;
}
