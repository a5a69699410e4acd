#include "core/networkfailure.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace NetworkFailure {

QString withoutSecrets(QString text, const QUrl& url)
{
    if (url.isEmpty())
        return text;
    // For user u, password p, host h, path /a and query k=1, this keeps only the scheme, h and /a.
    const QString safe = url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    // The replacement matches exact text, and the message may spell the URL decoded or
    // percent-encoded, with or without credentials, so each spelling is tried in turn.
    for (const QUrl::FormattingOptions form : { QUrl::FormattingOptions(QUrl::PrettyDecoded),
                                                QUrl::FormattingOptions(QUrl::FullyEncoded),
                                                QUrl::FormattingOptions(QUrl::RemoveUserInfo),
                                                QUrl::FormattingOptions(QUrl::RemoveUserInfo | QUrl::FullyEncoded) }) {
        const QString shown = url.toString(form);
        // Replacing an empty string would insert the address between the characters of the text.
        if (!shown.isEmpty())
            text.replace(shown, safe);
    }
    // The display form drops the password but keeps the user name and query, a spelling the loop
    // does not cover.
    const QString display = url.toDisplayString();
    if (!display.isEmpty())
        text.replace(display, safe);
    return text;
}

QString inChosenLanguage(const QString& toolkitText)
{
    static const QRegularExpression statusFailure(
        QStringLiteral("^Error transferring (.*) - server replied: (.*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = statusFailure.match(toolkitText);
    if (!match.hasMatch())
        return toolkitText;
    return QCoreApplication::translate("NetworkFailure", "Error transferring %1 - server replied: %2")
        .arg(match.captured(1), match.captured(2));
}

QString advice(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyTimeoutError:
        return QCoreApplication::translate("NetworkFailure", "The Norvanta service did not answer; try again later.");
    case QNetworkReply::SslHandshakeFailedError:
        return QCoreApplication::translate("NetworkFailure",
                                           "No secure connection to the Norvanta service could be made. Check your "
                                           "computer's date and time, then try again.");
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return QCoreApplication::translate("NetworkFailure", "The Norvanta service could not handle the request; try again later.");
    // Takes every other code, such as a host name that was not found, but also NoError, so ask
    // only about a failed request.
    default:
        return QCoreApplication::translate("NetworkFailure", "Check your internet connection and try again.");
    }
}

QString message(const QNetworkReply* reply)
{
    if (!reply)
        return QString();
    return withoutSecrets(inChosenLanguage(reply->errorString()), reply->url()) + QStringLiteral("\n\n") + advice(reply->error());
}

}
