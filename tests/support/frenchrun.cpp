/*
 * Copies the running test program and the French translation into a temporary folder, runs the
 * copy as a child process with the chosen functions, and turns its exit into a pass or failure of
 * the calling test. A failed check returns from this function only, so the caller's next
 * statements still run.
 */
#include "frenchrun.h"

#include "childprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

void runTestsInFrench(const char* variable, const QString& value, const QStringList& functions)
{
    const QString qm = qEnvironmentVariable("CARTAVOLTA_BUILD_DIR") + QStringLiteral("/translations/cartavolta_fr.qm");
    QVERIFY2(QFile::exists(qm), qPrintable(qm));
    // Declared before the process, so it is destroyed after it: the folder goes only once the
    // child has ended.
    QTemporaryDir layout;
    QVERIFY(QDir().mkpath(layout.filePath(QStringLiteral("translations"))));
    const QString program = layout.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    QVERIFY(QFile::copy(qm, layout.filePath(QStringLiteral("translations/cartavolta_fr.qm"))));

    QProcess french;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(variable), value);
    french.setProcessEnvironment(environment);
    french.setProcessChannelMode(QProcess::MergedChannels);
    ChildProcess::endsWithThisProcess(french);
    french.start(program, functions);
    QVERIFY(french.waitForStarted());
    QVERIFY2(french.waitForFinished(240000), "the French run did not end");
    const QByteArray output = french.readAll();
    const bool passed = french.exitStatus() == QProcess::NormalExit && french.exitCode() == 0;
    // Printed before the check below, which returns on failure.
    if (!passed)
        std::fputs(output.constData(), stdout);
    QVERIFY2(passed, "the French run failed (its output is above)");
}
