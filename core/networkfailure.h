#pragma once

#include <QNetworkReply>
#include <QString>

// What the owner is told when a request to the service fails: the toolkit's own words for the
// failure, with the address cut down to where it went (no query, which carries the product key,
// and no credentials), and then one plain sentence that says what to do about this kind of
// failure.
namespace NetworkFailure {

QString message(const QNetworkReply* reply);

// The sentence for a kind of failure: no network, no answer, no secure connection, the service
// refusing the request.
QString advice(QNetworkReply::NetworkError error);

// The toolkit's words in the chosen language: the toolkit leaves a failed HTTP status ("Error
// transferring URL - server replied: REASON") untranslated, so that one sentence is translated here;
// any other text is returned as it is.
QString inChosenLanguage(const QString& toolkitText);

// `text` with every form of `url` in it replaced by the address without query and credentials.
QString withoutSecrets(QString text, const QUrl& url);

}
