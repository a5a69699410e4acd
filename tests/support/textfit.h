#pragma once

#include <QStringList>

class QWidget;

// Finds the texts of a laid-out window that need more room than they are given, as a reader
// would see them: a label whose wrapped text is taller than the label or has a word wider than
// it, a label that does not wrap and is narrower or lower than its text, a button whose text is
// wider or taller than the inside of the button (its padding taken off), a list item cut short,
// any of these lying partly outside the widgets that hold it, and a label's text coming closer
// than a few pixels to the window's left or right edge. Only what is shown counts.
namespace TextFit {

// One line per clipped text: "ObjectName (Class): what is missing — the text".
QStringList clippedTexts(QWidget* window);

}
