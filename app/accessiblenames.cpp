/*
 * Derives the wording for screen readers from on-screen text by dropping arrow characters or
 * markup.
 */
#include "app/accessiblenames.h"

#include <QAbstractButton>
#include <QTextDocumentFragment>
#include <QWidget>

namespace AccessibleNames {

QString withoutArrows(const QString& text)
{
    QString name = text;
    name.remove(QChar(0x227B)).remove(QChar(0x227A));
    return name.simplified();
}

void nameButtons(QWidget* root)
{
    if (!root)
        return;
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        const QString name = withoutArrows(button->text());
        // Both sides are simplified, so extra spaces alone set no name: "NEXT ≻" gets "NEXT",
        // while "OK" keeps its default.
        if (name != button->text().simplified())
            button->setAccessibleName(name);
    }
}

QString plainText(const QString& text, bool richText)
{
    return richText ? QTextDocumentFragment::fromHtml(text).toPlainText().simplified() : text;
}

}
