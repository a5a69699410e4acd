#pragma once

#include <QObject>

class QWidget;

// What makes the wizard usable without a mouse, in one place instead of in every page.
namespace KeyboardNavigation {

// The control a page's keyboard user starts on: its text field if it has one, else the enabled
// button that carries the page forward, else its first choice (a list, a drop-down), else its
// first control in reading order that is not text.
QWidget* mainControl(QWidget* page);

// Chains `first` and then the page's focusable controls top to bottom, left to right.
void orderByReading(QWidget* first, QWidget* page);

// Puts the focus where the page's keyboard user starts: on its main control or, while it has
// none that is enabled, on the page itself, so that no key meant for the page reaches anything
// else in the window. A button that carries the page forward takes the focus from the page as
// soon as it is enabled.
void focusPage(QWidget* page);

}

// Enter and Return press the button that has the focus in the watched window (a plain button
// outside a dialog reacts only to Space).
class EnterPressesFocusedButton : public QObject
{
    Q_OBJECT

public:
    explicit EnterPressesFocusedButton(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
};
