/*
 * An event filter owned by the widget waits for its first paint, queues the work on a zero timer
 * and deletes itself. The timer is bound to the widget too, so destroying it before the timer
 * fires drops the work.
 */
#include "ui/afterfirstpaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

class FirstPaintWatcher final : public QObject
{
public:
    FirstPaintWatcher(QWidget* widget, std::function<void()> work)
        : QObject(widget)
        , m_work(std::move(work))
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_work) {
            watched->removeEventFilter(this);
            // After the paint has been handed to the screen, not inside it.
            QTimer::singleShot(0, watched, std::move(m_work));
            // A moved-from std::function has an unspecified state; clearing it keeps the test
            // above reliable.
            m_work = nullptr;
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_work;
};

} // namespace

void runAfterFirstPaint(QWidget* widget, std::function<void()> work)
{
    new FirstPaintWatcher(widget, std::move(work));
}
