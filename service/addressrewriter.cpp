#include "addressrewriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

const QSet<QString>& addressKeys()
{
    static const QSet<QString> keys = {
        QStringLiteral("map"),
        QStringLiteral("basecamp_pc_download"),
        QStringLiteral("update_gps_firmware_url"),
        QStringLiteral("changelog_url"),
        QStringLiteral("additional_gps_data_url"),
        QStringLiteral("additional_gps_data_instructions"),
        QStringLiteral("major_product_release_url"),
    };
    return keys;
}

// Colons and brackets are let in for ports and IPv6 literals, as in "[::1]:8080"; a slash, a space
// or an "@" is not.
bool isHostChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'
        || c == ':' || c == '[' || c == ']';
}

class JsonRewriter
{
public:
    explicit JsonRewriter(const QString& base) : m_base(base) {}

    QJsonValue value(const QJsonValue& value, bool isAddress) const
    {
        if (value.isObject())
            return object(value.toObject());
        if (value.isArray()) {
            // A string directly in an array gets no prefix, even under an address key; objects in
            // it have their own keys looked up.
            QJsonArray out;
            for (const QJsonValue& element : value.toArray())
                out.append(this->value(element, false));
            return out;
        }
        if (value.isString()) {
            QString text = value.toString();
            text.replace(QStringLiteral("${BASE}"), m_base);
            if (isAddress && text.startsWith(QLatin1Char('/')) && !text.startsWith(QStringLiteral("//")))
                text.prepend(m_base);
            return text;
        }
        return value;
    }

    QJsonObject object(const QJsonObject& object) const
    {
        QJsonObject out;
        for (auto it = object.begin(); it != object.end(); ++it)
            out.insert(it.key(), value(it.value(), addressKeys().contains(it.key())));
        return out;
    }

private:
    QString m_base;
};

} // namespace

std::string AddressRewriter::productDocument(const std::string& json) const
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return json;
    const JsonRewriter rewriter(QString::fromStdString(m_base));
    const QJsonValue rewritten = rewriter.value(document.isObject() ? QJsonValue(document.object())
                                                                    : QJsonValue(document.array()), false);
    const QJsonDocument out = rewritten.isObject() ? QJsonDocument(rewritten.toObject())
                                                   : QJsonDocument(rewritten.toArray());
    return out.toJson(QJsonDocument::Compact).toStdString();
}

std::string AddressRewriter::text(const std::string& text) const
{
    static const std::string placeholder = "${BASE}";
    std::string out = text;
    // The search resumes behind the inserted base, so a base containing the placeholder could not
    // make the loop endless.
    for (auto at = out.find(placeholder); at != std::string::npos; at = out.find(placeholder, at + m_base.size()))
        out.replace(at, placeholder.size(), m_base);
    return out;
}

std::string AddressRewriter::baseFor(bool tls, const std::string& hostHeader, const std::string& fallbackHost)
{
    // A header of 256 characters or more, or with one bad character, is dropped as a whole. The
    // fallback goes in unchecked, so it must bring any port itself.
    bool usable = !hostHeader.empty() && hostHeader.size() < 256;
    for (char c : hostHeader)
        usable = usable && isHostChar(c);
    return std::string(tls ? "https://" : "http://") + (usable ? hostHeader : fallbackHost);
}
