#include "core/lookupanswer.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

LookupAnswer refused(const QString& message)
{
    LookupAnswer answer;
    answer.error = message.trimmed().isEmpty() ? LookupAnswer::corruptedText() : message;
    return answer;
}

}

QString LookupAnswer::corruptedText()
{
    // The page shows the message; its translation lives with the page.
    return QCoreApplication::translate("ProductLookupPage", "Corrupted product info detected");
}

LookupAnswer LookupAnswer::read(const QByteArray& body)
{
    // The service refuses a key with a message of its own instead of a description.
    static const QByteArray refusal("Error:");
    if (body.startsWith(refusal)) {
        const QString message = QString::fromUtf8(body.mid(refusal.size())).trimmed();
        LookupAnswer answer = refused(message);
        answer.errorFromService = !message.trimmed().isEmpty();
        return answer;
    }

    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !(document.isObject() || document.isArray())
        || (document.isArray() && document.array().isEmpty()))
        return refused(QString());
    // The description comes alone or as the first element of an array.
    const QJsonObject product = document.isArray() ? document.array().first().toObject() : document.object();

    auto info = std::make_unique<ProductInfo>();
    try {
        info->parse(product);
    } catch (const ProductInfo::ParseError& error) {
        return refused(error.message);
    }
    LookupAnswer answer;
    answer.info = std::move(info);
    return answer;
}
