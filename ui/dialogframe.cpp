/*
 * A child of the dialog that filters its parent's events to keep the dialog's size and stay above
 * its siblings, including ones added later.
 */
#include "ui/dialogframe.h"

#include <QEvent>
#include <QResizeEvent>

DialogFrame::DialogFrame(QWidget* dialog)
    : QFrame(dialog)
{
    setObjectName(QStringLiteral("DialogFrame"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    if (dialog) {
        dialog->installEventFilter(this);
        // The filter hears only of later resizes, so the present size is taken here.
        resize(dialog->size());
    }
    raise();
}

bool DialogFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent()) {
        if (event->type() == QEvent::Resize)
            resize(static_cast<QResizeEvent*>(event)->size());
        else if (event->type() == QEvent::ChildAdded)
            raise();
    }
    return QFrame::eventFilter(watched, event);
}
