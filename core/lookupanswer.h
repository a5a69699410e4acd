#pragma once

#include "core/productinfo.h"

#include <QByteArray>
#include <QString>
#include <memory>

// What the service's answer to a product lookup comes to: either the product's description or
// the message to show the owner, never both and never neither.
struct LookupAnswer
{
    std::unique_ptr<ProductInfo> info;
    QString error;  // translated; not blank whenever info is null
    bool errorFromService = false;  // the service's own words, to be shown as plain text

    // The body is the service's text as received: a refusal ("Error: <message>"), or the JSON
    // description alone or as the first element of an array.
    static LookupAnswer read(const QByteArray& body);
    // The message for an answer that is no description (also one too large to read).
    static QString corruptedText();
};
