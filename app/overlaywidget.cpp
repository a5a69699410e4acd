/*
 * Paints a translucent sheet over its parent, using an event filter on the parent to keep up with
 * its size and new children.
 */
#include "app/overlaywidget.h"

#include <QEvent>
#include <QPainter>
#include <QResizeEvent>

OverlayWidget::OverlayWidget(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoMousePropagation);
    if (parent) {
        parent->installEventFilter(this);
        // The filter reports later resizes only, so the current size is copied here.
        resize(parent->size());
    }
    raise();
}

bool OverlayWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent()) {
        if (event->type() == QEvent::Resize)
            resize(static_cast<QResizeEvent*>(event)->size());
        else if (event->type() == QEvent::ChildAdded)
            raise();
    }
    return QWidget::eventFilter(watched, event);
}

void OverlayWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // An alpha of 218 out of 255 lets about 15 percent show through.
    painter.fillRect(rect(), QColor(212, 212, 212, 218));
}
