#pragma once

#include <QString>

class QLabel;
class QWidget;

// Names that screen readers read where the screen shows pictures or arrows.
namespace AccessibleNames {

// A button's text without the arrows that point the way (≻, ≺): a reader would spell them out.
QString withoutArrows(const QString& text);

// Gives every button under `root` whose text carries an arrow the name without it.
void nameButtons(QWidget* root);

// What a text shows once its markup is gone.
QString plainText(const QString& text, bool richText);

// The name a field takes from the label in front of it: its text without the colon ("Device:").
QString fromLabel(const QLabel* label);

// Names the parts of controls under `root` that come without one (a text field's clear button).
void nameControlParts(QWidget* root);

}
