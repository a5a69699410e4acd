#include "ui/windowdrag.h"

#include <QApplication>
#include <QPushButton>

namespace WindowDrag {

bool startsDrag(const QPoint& globalPos)
{
    return !qobject_cast<QPushButton*>(QApplication::widgetAt(globalPos));
}

}
