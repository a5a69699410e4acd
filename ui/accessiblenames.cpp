/*
 * Derives names from visible text and sets them on widgets found below a root. The two functions
 * that walk a root reach only the children present at the call, so controls added or given new
 * text later need another call.
 */
#include "ui/accessiblenames.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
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
        // Compared with the simplified text, so that stray spaces alone set no name: "NEXT ≻" gets
        // the name "NEXT", while "Cancel" is left as it is.
        if (name != button->text().simplified())
            button->setAccessibleName(name);
    }
}

QString plainText(const QString& text, bool richText)
{
    return richText ? QTextDocumentFragment::fromHtml(text).toPlainText().simplified() : text;
}

QString fromLabel(const QLabel* label)
{
    if (!label)
        return QString();
    // Colons and spaces come off the end one at a time: "Device :" loses the colon, then the
    // space, and gives "Device".
    QString name = label->text().simplified();
    // French puts a no-break space before the colon.
    while (!name.isEmpty() && (name.back() == QLatin1Char(':') || name.back().isSpace()))
        name.chop(1);
    return name;
}

void nameControlParts(QWidget* root)
{
    if (!root)
        return;
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        for (QAbstractButton* button : edit->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (button->accessibleName().isEmpty() && button->text().isEmpty())
                button->setAccessibleName(QCoreApplication::translate("AccessibleNames", "Clear"));
        }
    }
}

}
