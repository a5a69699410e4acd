#include "winerecorder.h"

#include <QFile>

WineRecorder::WineRecorder()
{
    m_wasSet = qEnvironmentVariableIsSet("CARTAVOLTA_WINE");
    m_previous = qgetenv("CARTAVOLTA_WINE");
    const QString script = m_dir.filePath(QStringLiteral("wine"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(script));
    file.write(QStringLiteral("#!/bin/sh\n"
                              "printf '%s\\n' \"$*\" >> '%1/calls.txt'\n"
                              "if [ \"$1\" = reg ] && [ \"$2\" = query ]; then\n"
                              "    [ -e '%1/key-exists' ] || exit 1\n"
                              "fi\n"
                              "exit 0\n")
                   .arg(m_dir.path())
                   .toUtf8());
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    qputenv("CARTAVOLTA_WINE", QFile::encodeName(script));
}

WineRecorder::~WineRecorder()
{
    if (m_wasSet)
        qputenv("CARTAVOLTA_WINE", m_previous);
    else
        qunsetenv("CARTAVOLTA_WINE");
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
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void WineRecorder::makeUnavailable()
{
    qputenv("CARTAVOLTA_WINE", "/nonexistent/wine-is-not-here");
}
