#pragma once

#include <QtGlobal>

class QNetworkReply;

// A cap on the size of an answer the program reads into memory (a product description, the
// version document, a report's reply): a reply that announces or brings more is aborted, so it
// finishes with the operation-canceled error, and exceeded() tells why.
namespace ReplySizeLimit {

// Far above any real answer, far below what could hurt.
constexpr qint64 AnswerBytes = 4 * 1024 * 1024;

void set(QNetworkReply* reply, qint64 maxBytes = AnswerBytes);
bool exceeded(const QNetworkReply* reply);

}
