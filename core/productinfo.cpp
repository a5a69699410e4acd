#include "core/productinfo.h"

#include "transfer/webaddress.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

// The largest version segment or map identifier a description may carry; anything beyond is
// nonsense from the service, not a map.
constexpr double LargestNumber = 999999999;

ProductInfo::ParseError corrupted()
{
    return ProductInfo::ParseError { ProductInfo::tr("Corrupted product info detected") };
}

bool isMissing(const QJsonValue& value)
{
    return value.isUndefined() || value.isNull();
}

// A key that is there must hold the type it is read as: a description with a number where a
// name belongs, or a list where a number belongs, is corrupted rather than quietly empty.
QString stringOf(const QJsonObject& json, const char* key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (isMissing(value))
        return QString();
    if (!value.isString())
        throw corrupted();
    return value.toString();
}

bool boolOf(const QJsonObject& json, const char* key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (isMissing(value))
        return false;
    if (!value.isBool())
        throw corrupted();
    return value.toBool();
}

// A whole number from 0 up to LargestNumber; `fallback` when the key is missing.
int numberOf(const QJsonValue& value, int fallback = 0)
{
    if (isMissing(value))
        return fallback;
    const double number = value.isDouble() ? value.toDouble() : -1;
    if (number < 0 || number > LargestNumber || number != double(qint64(number)))
        throw corrupted();
    return int(number);
}

QJsonArray arrayOf(const QJsonObject& json, const char* key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (isMissing(value))
        return {};
    if (!value.isArray())
        throw corrupted();
    return value.toArray();
}

QUrl urlOf(const QJsonObject& json, const char* key)
{
    const QString text = stringOf(json, key);
    return text.isEmpty() ? QUrl() : QUrl(text, QUrl::TolerantMode);
}

// An address the wizard downloads from: none, or a web address. A description that would have it
// fetch a local file, a share or anything else is corrupted.
QUrl downloadUrlOf(const QJsonObject& json, const char* key)
{
    const QUrl url = urlOf(json, key);
    if (!url.isEmpty() && !isWebAddress(url))
        throw corrupted();
    return url;
}

QVersionNumber versionOf(const QJsonObject& json, const char* major, const char* minor, const char* update)
{
    return QVersionNumber(numberOf(json.value(QLatin1String(major))), numberOf(json.value(QLatin1String(minor))),
                          numberOf(json.value(QLatin1String(update))));
}

}

void ProductInfo::parse(const QJsonObject& json)
{
    m_productName = stringOf(json, "product_name");
    m_notice = stringOf(json, "notice").trimmed();
    const QString format = stringOf(json, "format");
    m_isPcProduct = !format.isNull() && format != QLatin1String("SD");
    m_latestVersion = versionOf(json, "latest_version_major", "latest_version_minor", "latest_version_update");
    m_baseCampDownloadUrl = downloadUrlOf(json, "basecamp_pc_download");
    m_baseCampMd5 = stringOf(json, "basecamp_pc_md5");
    m_sdVersion = versionOf(json, "sd_version_major", "sd_version_minor", "sd_version_update");

    for (const QJsonValue& element : arrayOf(json, "subproducts_SD")) {
        if (!element.isObject())
            throw corrupted();
        const QJsonObject card = element.toObject();
        // The length is optional: it lets the card pages tell an image cut short from a whole one.
        const QJsonValue size = card.value(QLatin1String("size"));
        const qint64 length = size.isDouble() && size.toDouble() > 0 ? size.toInteger(-1) : -1;
        m_sdSubproducts.append({ stringOf(card, "name"), downloadUrlOf(card, "map"), stringOf(card, "md5"), length });
    }

    const QJsonArray pcList = arrayOf(json, "subproducts_PC");
    if (!pcList.isEmpty()) {
        if (!pcList.first().isObject())
            throw corrupted();
        const QJsonObject pc = pcList.first().toObject();
        m_pcSubproduct.mapUrl = downloadUrlOf(pc, "map");
        m_pcSubproduct.md5 = stringOf(pc, "md5");

        const QJsonValue fid = pc.value(QLatin1String("fid"));
        if (fid.isArray()) {
            for (const QJsonValue& id : fid.toArray())
                m_pcSubproduct.fids.append(numberOf(id));
        } else {
            m_pcSubproduct.fids.append(numberOf(fid));
        }

        const QJsonValue removeFid = pc.value(QLatin1String("remove_fid"));
        if (removeFid.isArray()) {
            for (const QJsonValue& id : removeFid.toArray())
                m_pcSubproduct.removeFids.append(numberOf(id));
        } else if (removeFid.isDouble() && removeFid.toDouble() <= 0) {
            // 0 or below names no map to remove.
        } else if (!isMissing(removeFid)) {
            m_pcSubproduct.removeFids.append(numberOf(removeFid));
        }
    }

    m_changelogUrl = urlOf(json, "changelog_url");
    m_updateGpsFirmwareUrl = urlOf(json, "update_gps_firmware_url");
    m_additionalGpsDataName = stringOf(json, "additional_gps_data_name");
    m_additionalGpsDataUrl = downloadUrlOf(json, "additional_gps_data_url");
    m_additionalGpsDataInstructionsUrl = urlOf(json, "additional_gps_data_instructions");
    m_majorReleaseAvailable = boolOf(json, "major_product_release_available");
    m_majorReleaseUrl = urlOf(json, "major_product_release_url");
    m_majorReleaseVersion = numberOf(json.value(QLatin1String("major_product_release_version")));
    m_sdUpdateAvailable = QVersionNumber::compare(m_latestVersion, m_sdVersion) > 0;
}
