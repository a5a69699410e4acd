#include "platform/launcher.h"
#include "platform/programs.h"
#include "platform/wine.h"
#include "scopedenv.h"
#include "scopedwine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Converts the folders without sorting them, so the comparison also covers their order.
QStringList toQt(const std::vector<std::string>& folders)
{
    QStringList list;
    for (const std::string& folder : folders)
        list << QString::fromStdString(folder);
    return list;
}

} // namespace

class ProgramsTest : public QObject {
    Q_OBJECT

private slots:
    void programFilesFolders_data();
    void programFilesFolders();
    void startsProgramThroughWine_data();
    void startsProgramThroughWine();
    void failsWithoutWine_data();
    void failsWithoutWine();
};

void ProgramsTest::programFilesFolders_data()
{
    QTest::addColumn<QByteArray>("winePrefix"); // null = unset
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QString>("expectedPrefix");

    QTest::newRow("WINEPREFIX set") << QByteArray("/srv/wine prefix") << QByteArray("/home/ann")
                                    << QStringLiteral("/srv/wine prefix");
    // The slash is dropped, so that adding /drive_c does not give a double slash.
    QTest::newRow("WINEPREFIX with trailing slash") << QByteArray("/srv/prefix/") << QByteArray("/home/ann")
                                                    << QStringLiteral("/srv/prefix");
    QTest::newRow("WINEPREFIX unset") << QByteArray() << QByteArray("/home/ann")
                                      << QStringLiteral("/home/ann/.wine");
    // An empty QByteArray made from "" is not null, so this row sets the variable to nothing
    // instead of leaving it unset. Both cases must fall back to .wine in the home folder.
    QTest::newRow("WINEPREFIX empty") << QByteArray("") << QByteArray("/home/bob")
                                      << QStringLiteral("/home/bob/.wine");
}

void ProgramsTest::programFilesFolders()
{
#ifdef Q_OS_WIN
    QCOMPARE(toQt(platform::programFilesFolders()),
             QStringList({QStringLiteral("C:/Program Files (x86)"), QStringLiteral("C:/Program Files")}));
#else
    QFETCH(QByteArray, winePrefix);
    QFETCH(QByteArray, home);
    QFETCH(QString, expectedPrefix);
    // isNull keeps the unset row apart from the empty one; isEmpty would treat them alike.
    const ScopedEnv prefix("WINEPREFIX", winePrefix, !winePrefix.isNull());
    const ScopedEnv homeEnv("HOME", home);

    // The 32-bit folder comes first: that is where 32-bit programs install.
    QCOMPARE(toQt(platform::programFilesFolders()),
             QStringList({expectedPrefix + QStringLiteral("/drive_c/Program Files (x86)"),
                          expectedPrefix + QStringLiteral("/drive_c/Program Files")}));
#endif
}

void ProgramsTest::startsProgramThroughWine_data()
{
    QTest::addColumn<bool>("chosen"); // false: found as "wine" on the PATH
    QTest::addColumn<QByteArray>("winePrefix"); // null = unset; relative to the test's working folder
    QTest::addColumn<QString>("expectedPrefix"); // what Wine is handed; "CWD" stands for the working folder
    QTest::newRow("chosen wine") << true << QByteArray() << QString();
    QTest::newRow("wine from the PATH") << false << QByteArray() << QString();
    QTest::newRow("absolute prefix") << true << QByteArray("/srv/wine prefix") << QStringLiteral("/srv/wine prefix");
    // Wine refuses a relative prefix and starts nothing: the demo's was one.
    QTest::newRow("relative prefix") << true << QByteArray("build/demo-wine") << QStringLiteral("CWD/build/demo-wine");
    QTest::newRow("relative prefix with dots") << false << QByteArray("./a/../demo-wine/")
                                               << QStringLiteral("CWD/demo-wine");
}

void ProgramsTest::startsProgramThroughWine()
{
#ifdef Q_OS_WIN
    QSKIP("Wine is only used outside Windows");
#else
    QFETCH(bool, chosen);
    QFETCH(QByteArray, winePrefix);
    QFETCH(QString, expectedPrefix);
    expectedPrefix.replace(QStringLiteral("CWD"), QDir::currentPath());
    const ScopedEnv prefix("WINEPREFIX", winePrefix, !winePrefix.isNull());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Stands in for wine: records how many arguments it got and each one on its own line.
    const QString script = dir.filePath(chosen ? QStringLiteral("fake wine") : QStringLiteral("wine"));
    const QString record = dir.filePath(QStringLiteral("record.txt"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n"
               "printf '%s\\n' \"$#\" \"$@\" \"${WINEPREFIX-unset}\" > \"$0.tmp\" && mv \"$0.tmp\" \"" + record.toUtf8() + "\"\n");
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const ScopedWine wine(chosen ? script : QString());
    // The script's own tools stay on the PATH, behind it.
    const ScopedEnv path("PATH", QFile::encodeName(dir.path()) + ':' + qgetenv("PATH"));
    const QString program = dir.filePath(QStringLiteral("drive_c/Program Files (x86)/Garmin/BaseCamp/BaseCamp.exe"));
    QVERIFY(platform::startWindowsProgram(QLatin1Char('"') + program + QLatin1Char('"')));

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
    QFile recorded(record);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    // One argument: the path without its quotes, spaces intact; the prefix absolute, or none.
    const QString handedPrefix = winePrefix.isNull() ? QStringLiteral("unset") : expectedPrefix;
    QCOMPARE(QString::fromUtf8(recorded.readAll()),
             QStringLiteral("1\n") + program + QLatin1Char('\n') + handedPrefix + QLatin1Char('\n'));
#endif
}

void ProgramsTest::failsWithoutWine_data()
{
    QTest::addColumn<QString>("chosenWine"); // empty: none chosen
    QTest::addColumn<bool>("wineInEnvironment"); // CARTAVOLTA_WINE names a working stand-in
    QTest::newRow("no wine on the PATH") << QString() << false;
    QTest::newRow("chosen wine does not exist") << QStringLiteral("/nonexistent/wine") << false;
    // Only the start-up of a test or demo build takes the variable; the platform layer never does.
    QTest::newRow("stand-in named by the environment only") << QString() << true;
}

void ProgramsTest::failsWithoutWine()
{
#ifdef Q_OS_WIN
    QSKIP("Wine is only used outside Windows");
#else
    QFETCH(QString, chosenWine);
    QFETCH(bool, wineInEnvironment);
    QTemporaryDir emptyPath;
    QVERIFY(emptyPath.isValid());
    const ScopedWine wine(chosenWine);
    // The only folder on the PATH is empty, so a Wine installed on the computer cannot make the
    // start succeed.
    const ScopedEnv path("PATH", emptyPath.path().toUtf8());
    // The program named here would start without trouble, so if the platform layer read the
    // variable, the last check would fail.
    const ScopedEnv environment("CARTAVOLTA_WINE", "/bin/true", wineInEnvironment);
    // wineExecutable is empty exactly when nothing was chosen. A chosen path is returned even
    // though no such file exists; the failure shows only at the start.
    QVERIFY(platform::wineExecutable().isEmpty() == chosenWine.isEmpty());
    QVERIFY(!platform::startWindowsProgram(QStringLiteral("\"/opt/prefix/drive_c/Program Files/App/App.exe\"")));
#endif
}

QTEST_GUILESS_MAIN(ProgramsTest)
#include "tst_programs.moc"
