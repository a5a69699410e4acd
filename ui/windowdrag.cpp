/*
 * Drags a window by keeping the pointer's offset from its corner, taken at the press, constant.
 */
#include "ui/windowdrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

void WindowDrag::press(const QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    dragging = startsDrag(global);
    // Pressed at (500, 300) with the window at (400, 250), the offset is (100, 50).
    dragOffset = global - m_window->pos();
}

void WindowDrag::move(const QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && dragging)
        m_window->move(event->globalPosition().toPoint() - dragOffset);
}

bool WindowDrag::startsDrag(const QPoint& globalPos)
{
    return !qobject_cast<QPushButton*>(QApplication::widgetAt(globalPos));
}
