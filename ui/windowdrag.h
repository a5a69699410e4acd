#pragma once

#include <QPoint>

class QWidget;

// Windows without a frame are dragged from anywhere but a push button.
namespace WindowDrag {

// True when a press at `globalPos` may start a drag: the widget under it is no push button.
bool startsDrag(const QPoint& globalPos);

}
