/*
 * Puts a shell script in Wine's place. Script and test share two files in the temporary folder:
 * calls.txt, which the script appends to and calls() reads afresh each time, and key-exists, whose
 * mere presence lets "reg query" succeed. The members are initialised in the order they are
 * declared, so the folder and the script exist before m_wine gets the path.
 */
#include "winerecorder.h"

#include <QFile>
#include <QTest>

WineRecorder::WineRecorder()
    : m_valid(writeScript())
    , m_wine(scriptPath())
{
    if (!m_valid)
        qWarning("WineRecorder: cannot write %s", qPrintable(scriptPath()));
}

QString WineRecorder::scriptPath() const
{
    return m_dir.filePath(QStringLiteral("wine"));
}

bool WineRecorder::writeScript() const
{
    QFile file(scriptPath());
    if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly))
        return false;
    // One short append per call: a reader sees whole lines.
    file.write(QStringLiteral("#!/bin/sh\n"
                              "printf '%s\\n' \"$*\" >> '%1/calls.txt'\n"
                              "if [ \"$1\" = reg ] && [ \"$2\" = query ]; then\n"
                              "    [ -e '%1/key-exists' ] || exit 1\n"
                              "fi\n"
                              "exit 0\n")
                   .arg(m_dir.path())
                   .toUtf8());
    file.close();
    // Without the execute bit the script could not be started as a program.
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

void WineRecorder::setRegistryKeyExists(bool exists)
{
    const QString marker = m_dir.filePath(QStringLiteral("key-exists"));
    if (exists) {
        QFile file(marker);
        file.open(QIODevice::WriteOnly);
    } else {
        QFile::remove(marker);
    }
}

QStringList WineRecorder::calls() const
{
    QFile file(m_dir.filePath(QStringLiteral("calls.txt")));
    // No file yet means no call yet, so the list is empty.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool WineRecorder::waitForCalls(int count, int timeoutMs) const
{
    // qWaitFor() keeps handling events between looks.
    return QTest::qWaitFor([&] { return calls().size() >= count; }, timeoutMs);
}

void WineRecorder::makeUnavailable()
{
    ScopedWine::choose(ScopedWine::missing());
}
