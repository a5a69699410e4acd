#include "core/versiondocument.h"

#include <QXmlStreamReader>

VersionDocument VersionDocument::read(const QByteArray& body)
{
    VersionDocument document;
    QXmlStreamReader reader(body);
    while (!reader.atEnd() && !reader.hasError()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        QString* target = nullptr;
        const QStringView name = reader.name();
        if (name == QLatin1String("current"))
            target = &document.current;
        else if (name == QLatin1String("minimum"))
            target = &document.minimum;
        else if (name == QLatin1String("url_windows"))
            target = &document.urlWindows;
        // On a child element this returns the text before it and sets the error that ends the loop.
        if (target)
            *target = reader.readElementText().trimmed();
    }
    return document;
}
