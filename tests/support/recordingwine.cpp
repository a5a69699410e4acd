/*
 * Writes a shell script that logs its arguments, points CARTAVOLTA_WINE at it and reads the log
 * back on request. The constructor saves the old variable before touching it, and sets the new
 * value after the script is written, closed and made executable.
 */
#include "recordingwine.h"

#include <QFile>
#include <QTest>

namespace {

QString recordPath(const QTemporaryDir& dir)
{
    return dir.filePath(QStringLiteral("runs.txt"));
}

}

RecordingWine::RecordingWine()
    : m_hadPrevious(qEnvironmentVariableIsSet("CARTAVOLTA_WINE"))
    , m_previous(qgetenv("CARTAVOLTA_WINE"))
{
    const QString script = m_dir.filePath(QStringLiteral("wine"));
    QFile file(script);
    if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly))
        return;
    // One short append per start: a reader sees whole lines.
    const QByteArray record = QFile::encodeName(recordPath(m_dir));
    // "$*" joins the arguments with spaces, so a start with setup.exe and /S is logged as
    // "setup.exe /S".
    file.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + record + "'\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("CARTAVOLTA_WINE", QFile::encodeName(script));
    m_valid = true;
}

RecordingWine::~RecordingWine()
{
    if (m_hadPrevious)
        qputenv("CARTAVOLTA_WINE", m_previous);
    else
        qunsetenv("CARTAVOLTA_WINE");
}

QStringList RecordingWine::runs() const
{
    QFile file(recordPath(m_dir));
    // Until the first start there is no record file, which counts as no runs.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool RecordingWine::waitForRuns(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return runs().size() >= count; }, timeoutMs);
}
