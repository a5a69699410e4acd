/*
 * Runs the event loop under a local single-shot timer, so the deadline ends with the call.
 */
#include "programexit.h"

#include <QApplication>
#include <QTimer>

int runUntilProgramEnds(int timeoutMs)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    deadline.start(timeoutMs);
    return QApplication::exec();
}
