// The vendor's version document as the version check reads it.
#include "core/versiondocument.h"
#include "fuzzsupport.h"

#include <QVersionNumber>
#include <QXmlStreamWriter>

namespace {

// A clean document holding the values that were read.
QByteArray written(const VersionDocument& document)
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("cartavolta"));
    writer.writeTextElement(QStringLiteral("current"), document.current);
    writer.writeTextElement(QStringLiteral("minimum"), document.minimum);
    writer.writeTextElement(QStringLiteral("url_windows"), document.urlWindows);
    writer.writeEndElement();
    writer.writeEndDocument();
    return out;
}

bool same(const VersionDocument& a, const VersionDocument& b)
{
    return a.current == b.current && a.minimum == b.minimum && a.urlWindows == b.urlWindows;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const VersionDocument document = VersionDocument::read(fuzz::bytes(data, size));
    for (const QString* text : { &document.current, &document.minimum, &document.urlWindows })
        FUZZ_CHECK(*text == text->trimmed(), "every text is trimmed");

    // What was read survives being written out and read again.
    const VersionDocument reread = VersionDocument::read(written(document));
    FUZZ_CHECK(same(reread, document), "the values read back unchanged");

    // The version check compares these; a number too large for a segment must not wrap around.
    for (int segment : QVersionNumber::fromString(document.current).segments())
        FUZZ_CHECK(segment >= 0, "no negative version segment");
    return 0;
}
