#include "platform/drives.h"
#include "scopedenv.h"
#include "simulateddrives.h"
#include "simulation/environmentsimulation.h"
#ifndef Q_OS_WIN
#include "platform/wine.h"
#include "scopedwine.h"
#endif

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

namespace {

QStringList roots()
{
    QStringList out;
    for (const std::string& root : platform::drives().listVolumeRoots())
        out << QString::fromStdString(root);
    return out;
}

} // namespace

// What a test or demo build's start-up takes from the environment, and that nothing else does.
class SimulationTest : public QObject {
    Q_OBJECT

private slots:
    void startUpTakesTheEnvironment_data();
    void startUpTakesTheEnvironment();
};

void SimulationTest::startUpTakesTheEnvironment_data()
{
    QTest::addColumn<QString>("drivesVariable"); // "<folder>": the folder with one card; null: unset
    QTest::addColumn<QString>("wineVariable");   // null: unset
    QTest::addColumn<bool>("simulatesDrives");

    QTest::newRow("nothing asked") << QString() << QString() << false;
    QTest::newRow("empty variables") << QString("") << QString("") << false;
    QTest::newRow("drives folder") << QStringLiteral("<folder>") << QString() << true;
    // As the demo names it, below the folder it starts in.
    QTest::newRow("relative drives folder") << QStringLiteral("<relative>") << QString() << true;
    QTest::newRow("wine") << QString() << QStringLiteral("/opt/stand-in/wine") << false;
    QTest::newRow("both") << QStringLiteral("<folder>") << QStringLiteral("/opt/stand-in/wine") << true;
}

void SimulationTest::startUpTakesTheEnvironment()
{
    QFETCH(QString, drivesVariable);
    QFETCH(QString, wineVariable);
    QFETCH(bool, simulatesDrives);

    // What was in place before: a test's own drives and, outside Windows, its own Wine.
    SimulatedDrives outer;
    const QStringList before { outer.insert(QStringLiteral("OUTER")) };
#ifndef Q_OS_WIN
    const ScopedWine outerWine(QStringLiteral("/opt/outer/wine"));
#endif

    // The folder the environment names, with one card in it.
    QTemporaryDir named;
    QVERIFY(named.isValid());
    const QString card = named.filePath(QStringLiteral("CARD"));
    QVERIFY(QDir().mkpath(card));
    QFile description(card + QStringLiteral("/.drive.json"));
    QVERIFY(description.open(QIODevice::WriteOnly));
    description.write(R"({"label": "MAPS"})");
    description.close();
    const QString startedIn = QDir::currentPath();
    const auto backWhereStarted = qScopeGuard([&] { QDir::setCurrent(startedIn); });
    if (drivesVariable == QLatin1String("<folder>")) {
        drivesVariable = named.path();
    } else if (drivesVariable == QLatin1String("<relative>")) {
        QVERIFY(QDir::setCurrent(QFileInfo(named.path()).path()));
        drivesVariable = QFileInfo(named.path()).fileName();
    }
    // Roots are absolute whatever the variable says.
    const QString cardRoot = QDir::cleanPath(QDir(drivesVariable).absoluteFilePath(QStringLiteral("CARD")));

    const ScopedEnv drivesEnv("CARTAVOLTA_SIMULATED_DRIVES", QFile::encodeName(drivesVariable), !drivesVariable.isNull());
    const ScopedEnv wineEnv("CARTAVOLTA_WINE", QFile::encodeName(wineVariable), !wineVariable.isNull());

    // The variables alone change nothing: the platform layer never reads them.
    QCOMPARE(roots(), before);
#ifndef Q_OS_WIN
    QCOMPARE(platform::wineExecutable(), QStringLiteral("/opt/outer/wine"));
#endif

    {
        const simulation::EnvironmentSimulation startUp;
        QCOMPARE(startUp.drives() != nullptr, simulatesDrives);
        QCOMPARE(roots(), simulatesDrives ? QStringList { cardRoot } : before);
        if (simulatesDrives)
            QCOMPARE(QString::fromStdString(platform::drives().volumeLabel(cardRoot.toStdString())), QStringLiteral("MAPS"));
#ifndef Q_OS_WIN
        QCOMPARE(platform::wineExecutable(), wineVariable.isEmpty() ? QStringLiteral("/opt/outer/wine") : wineVariable);
#endif
    }

    // Gone with it, back to what was there.
    QCOMPARE(roots(), before);
#ifndef Q_OS_WIN
    QCOMPARE(platform::wineExecutable(), QStringLiteral("/opt/outer/wine"));
#endif
}

QTEST_GUILESS_MAIN(SimulationTest)
#include "tst_simulation.moc"
