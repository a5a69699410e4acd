#include "app/singleinstance.h"
#include "app/startup.h"
#include "core/core.h"
#include "core/mapfolderreplacement.h"
#include "pages/sd/cardimagerecord.h"
#include "popupanswerer.h"
#include "temphome.h"
#include "wizardprocess.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QString setAsideFolder()
{
    return MapFolderReplacement::setAsideFolderFor(Core::garminMapsPath());
}

// Every file below the Garmin folder (map folder, staging, set-aside) with its size, sorted.
QStringList garminFiles()
{
    QStringList files;
    QDirIterator it(QFileInfo(Core::garminMapsPath()).absolutePath(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files << QStringLiteral("%1 %2").arg(path).arg(it.fileInfo().size());
    }
    files.sort();
    return files;
}

bool holdsTheLock(qint64 pid);

// Leaves an installation as a process killed between its renames would: the old map set aside,
// the new one not yet in, an unfinished journal. Returns the files before it.
QStringList leaveInterruptedInstallation()
{
    const QString maps = Core::garminMapsPath();
    TempHome::addMapFolder(QStringLiteral("Norvanta Topo East 2024"), QStringLiteral("4201"),
                           QStringLiteral("Topo East 2024.1"));
    const QStringList before = garminFiles();
    const QString incoming = maps + QStringLiteral("/CartavoltaDownloads/Norvanta Topo East");
    QDir().mkpath(incoming);
    TempHome::writeInfoXml(incoming + QStringLiteral("/Info.xml"), QStringLiteral("4201"),
                           QStringLiteral("Topo East 2025.1"));
    int steps = 0;
    MapFolderReplacement run(maps, setAsideFolder());
    run.setCheckpoint([&steps] { return ++steps < 3; });  // after the first rename, journal written
    run.replace({ maps + QStringLiteral("/Norvanta Topo East 2024") }, { incoming });
    return before;
}

// Starts the program and waits until it holds the wizard's lock and is done with its own
// start-up clean-up (whose last step takes the staging folder away).
bool startWizard(WizardProcess& wizard)
{
    const QString staging = Core::stagingFolderPath();
    QDir().mkpath(staging);
    return wizard.start() && holdsTheLock(wizard.pid())
        && QTest::qWaitFor([&] { return !QFileInfo::exists(staging); }, 60000);
}

// Waits until the process `pid` holds the wizard's lock.
bool holdsTheLock(qint64 pid)
{
    const QString path = SingleInstance().lockFilePath();
    return QTest::qWaitFor([&] {
        qint64 holder = 0;
        QString host, application;
        return QLockFile(path).getLockInfo(&holder, &host, &application) && holder == pid;
    }, 60000);
}

}

// One wizard per user at a time, between real processes of the program in one home.
class TestOneWizard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void secondStartLeavesTheRunningWizardsWorkAlone();
    void lockOfAKilledWizardIsTakenOver();
    void unreachableWizardIsNamed();
    void imageOfAKilledCardRun_data();
    void imageOfAKilledCardRun();

private:
    std::unique_ptr<TempHome> m_home;
};

void TestOneWizard::initTestCase()
{
    setUpApplicationLook(*qApp);
}

void TestOneWizard::init()
{
    m_home = std::make_unique<TempHome>();
}

void TestOneWizard::cleanup()
{
    m_home.reset();
}

// What looks like a crashed run to a second start may be the running wizard's: the second
// start goes (the first one asked to come to the front) and leaves it as it is.
void TestOneWizard::secondStartLeavesTheRunningWizardsWorkAlone()
{
    WizardProcess first;
    QVERIFY(startWizard(first));
    leaveInterruptedInstallation();
    const QStringList during = garminFiles();

    WizardProcess second;
    QVERIFY(second.start());
    QTest::qWaitFor([&] { return !second.isRunning() || garminFiles() != during; }, 60000);
    QCOMPARE(garminFiles(), during);
    QVERIFY2(second.waitForExit(60000), "the second start did not go");
    QVERIFY2(second.exitedNormally() && second.exitCode() == 0, second.output().constData());
    QCOMPARE(garminFiles(), during);
    QVERIFY(first.isRunning());
    QVERIFY(holdsTheLock(first.pid()));
}

// A wizard that was killed holds nothing: the next start takes the lock over, finishes what
// the killed one left, and is the one the start after it finds.
void TestOneWizard::lockOfAKilledWizardIsTakenOver()
{
    WizardProcess killed;
    QVERIFY(startWizard(killed));
    const QStringList before = leaveInterruptedInstallation();
    killed.kill();
    QVERIFY(QFileInfo::exists(SingleInstance().lockFilePath()));

    WizardProcess next;
    QVERIFY(next.start());
    QVERIFY(holdsTheLock(next.pid()));
    QVERIFY2(QTest::qWaitFor([&] { return garminFiles() == before; }, 60000), qPrintable(garminFiles().join('\n')));
    QVERIFY(!QFileInfo::exists(setAsideFolder()));
    QVERIFY(next.isRunning());

    WizardProcess third;
    QVERIFY(third.start());
    QVERIFY2(third.waitForExit(60000), "the third start did not go");
    QVERIFY2(third.exitedNormally() && third.exitCode() == 0, third.output().constData());
    QVERIFY(next.isRunning());
}

// A wizard that holds the lock but does not answer (hung, or of an older make) is not taken
// for a crashed one: the start says so and goes.
void TestOneWizard::unreachableWizardIsNamed()
{
    QDir().mkpath(SingleInstance::dataFolder());
    QLockFile silent(SingleInstance().lockFilePath());
    QVERIFY(silent.tryLock(0));
    SingleInstance second;
    QVERIFY(!second.acquire());
    QVERIFY(!second.askRunningToRaise(2000));

    PopupAnswerer popups;
    popups.press(PopupAnswerer::Right);
    SingleInstance::tellAlreadyRunning();
    QVERIFY(popups.waitForAnswered(1));
    QCOMPARE(popups.records().first().header, QStringLiteral("CARTAVOLTA IS ALREADY RUNNING"));
    QCOMPARE(popups.records().first().text,
             QStringLiteral("Cartavolta is already open in another window. Only one can run at a time: please go on "
                            "in the window that is open."));
    QCOMPARE(popups.records().first().rightButton, QStringLiteral("OK"));

    // Once it lets go, the lock is this start's.
    silent.unlock();
    QVERIFY(second.acquire());
}

void TestOneWizard::imageOfAKilledCardRun_data()
{
    QTest::addColumn<QString>("recorded");  // what the record names, below the temporary folder
    QTest::addColumn<bool>("imageGoes");
    QTest::newRow("the image an earlier run left") << "gmapsupp.img" << true;
    QTest::newRow("an image the program did not record") << "earlier/gmapsupp.img" << false;
    QTest::newRow("a record naming another file") << "notes.txt" << false;
}

// A wizard killed in the card flow leaves its downloaded image in the temporary folder, where
// nothing else takes it away: the next start does, where the program's own record says an
// earlier run left it, and nothing the program did not write down.
void TestOneWizard::imageOfAKilledCardRun()
{
    QFETCH(QString, recorded);
    QFETCH(bool, imageGoes);
    QTemporaryDir temporary;
    const QByteArray previousTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    const std::shared_ptr<void> restore(nullptr, [previousTmp](void*) { qputenv("TMPDIR", previousTmp); });
    const QString image = temporary.filePath(QStringLiteral("gmapsupp.img"));
    const QString other = temporary.filePath(QStringLiteral("notes.txt"));
    for (const QString& path : { image, other }) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(256 * 1024, 'i')) > 0);
    }
    QVERIFY(CardImageRecord::write(temporary.filePath(recorded)));

    WizardProcess next;
    QVERIFY(startWizard(next));
    QVERIFY2(QTest::qWaitFor([] { return !QFileInfo::exists(CardImageRecord::recordPath()); }, 60000),
             "the record stays");
    QCOMPARE(QFileInfo::exists(image), !imageGoes);
    QVERIFY(QFileInfo::exists(other));
}

QTEST_MAIN(TestOneWizard)
#include "tst_onewizard.moc"
