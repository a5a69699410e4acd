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

void forgetProgramEnd()
{
    // The application's loop clears a pending quit when it starts and when it returns.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QApplication::exec();
}
