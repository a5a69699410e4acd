#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

// A window without a frame dragged with the mouse from anywhere but a push button: a press
// outside push buttons starts the drag, a move with the left button held moves the window,
// the release ends it. The window's mouse-event overrides hand their events here.
class WindowDrag
{
public:
    explicit WindowDrag(QWidget* window)
        : m_window(window)
    {
    }

    void press(const QMouseEvent* event);
    void move(const QMouseEvent* event);
    void release() { dragging = false; }

    // True when a press at `globalPos` may start a drag: the widget under it is no push button.
    static bool startsDrag(const QPoint& globalPos);

private:
    QWidget* m_window;
    // The press position relative to the window's top-left corner, in screen coordinates.
    QPoint dragOffset;
    // A press outside push buttons is held.
    bool dragging = false;
};
