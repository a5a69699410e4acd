#pragma once

#ifdef CARTAVOLTA_WITH_SIMULATION

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QThread>

#include <functional>

// Test builds only: where the environment variable `variable` names a file, creates that file
// and waits until a test deletes it (or `stopRequested` says the program is ending), so that a
// test can look at, or start something against, the work at that point.
inline void pauseWhileMarked(const char* variable, const std::function<bool()>& stopRequested = {})
{
    const QString file = qEnvironmentVariable(variable);
    if (file.isEmpty())
        return;
    QFile mark(file);
    if (!mark.open(QIODevice::WriteOnly))
        return;
    mark.close();
    while (QFileInfo::exists(file) && !(stopRequested && stopRequested()))
        QThread::msleep(20);
}

#endif
