#pragma once

#include <QString>
#include <Qt>

// Word wrapping breaks a line only between words, so a long run without spaces (a folder path, a
// web address, a name written as one word) runs past the edge of its label. These put zero-width
// break opportunities into such runs, after their separators and at least every few characters,
// so that they wrap like the rest of the text. Runs short enough to be words are left as they are;
// markup (tags and their attributes, entities) stays whole.
namespace LineBreaks {

QString inRichText(const QString& html);
QString inPlainText(const QString& text);
// As a label shows `text` in `format` (Qt::AutoText: rich text when it looks like markup).
QString inText(const QString& text, Qt::TextFormat format);

}
