#include "core/mapfolderreplacement.h"
#include "core/mapinstallation.h"
#include "failingdestination.h"
#include "platform/fileworkqueue.h"
#include "scopedenv.h"
#include "mapentry.h"
#include "temphome.h"
#include "zipfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>

Q_DECLARE_METATYPE(MapInstallation::Outcome)

namespace {

using Outcome = MapInstallation::Outcome;

// Set in the environment of the copy of this program that installs a map and ends while the
// old copy is being deleted: the map folder, the staging folder and the pause mark, in lines.
const char* const ExitChild = "CARTAVOLTA_INSTALLATION_EXIT_CHILD";

// The copy of this program started by exitLeavesTheDeletionToTheNextStart: installs the staged
// archive, and returns from main as soon as the deletion of the old copy has begun, as the
// program does when its window is closed on the next page.
int exitChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList paths = qEnvironmentVariable(ExitChild).split(QLatin1Char('\n'));
    const QString maps = paths.value(0);
    const QString staging = paths.value(1);
    const QString mark = paths.value(2);
    MapInstallation installation(staging + QStringLiteral("/map_file.zip"), staging, maps, { { 4101 }, {}, true });
    QObject::connect(&installation, &MapInstallation::unpacked, &installation, &MapInstallation::install);
    int code = 1;
    QObject::connect(&installation, &MapInstallation::finished, &app, [&](const MapInstallation::Result& result) {
        if (result.outcome != Outcome::Installed) {
            app.quit();
            return;
        }
        code = 0;
        auto* poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, &app, [&] {
            if (QFileInfo::exists(mark))
                app.quit();
        });
        poll->start(10);
    });
    installation.unpack();
    app.exec();
    return code;
}

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

// filesWithContent() of the map folder without the staging folder inside it: the maps a user has.
QStringList installedTree(const QString& maps)
{
    QStringList lines = filesWithContent(maps);
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString& line) { return line.startsWith(QLatin1String("CartavoltaDownloads/")); }),
                lines.end());
    return lines;
}

QList<int> ids(const QString& list)
{
    QList<int> result;
    for (const QString& id : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        result.append(id.toInt());
    return result;
}

}

// One installation of a PC map from its archive, on real files: the outcome of each way it can
// fail (and that the installed map is then untouched), the old copy deleted behind the commit,
// and what a deletion stopped at the program's exit leaves for the next start.
class TestMapInstallation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void outcome_data();
    void outcome();
    void fullDiskKeepsTheArchive();
    void finishesBeforeTheOldCopyIsDeleted();
    void stoppedDeletionIsFinishedByTheRecovery_data();
    void stoppedDeletionIsFinishedByTheRecovery();
    void exitLeavesTheDeletionToTheNextStart();

private:
    QString maps() const { return m_root->path() + QStringLiteral("/Garmin/Maps"); }
    QString staging() const { return maps() + QStringLiteral("/CartavoltaDownloads"); }
    QString archive() const { return staging() + QStringLiteral("/map_file.zip"); }
    QString setAside() const { return MapFolderReplacement::setAsideFolderFor(maps()); }

    // Map folders of "folder|id|name" descriptions below `root`, each with a tile of `tiles` files.
    static void makeMaps(const QString& root, const QStringList& layout, int tiles = 1);
    bool writeArchive(const QStringList& layout);
    // Runs the installation to its end; the outcome, and what finished() said.
    MapInstallation::Result run(MapInstallation& installation);

    std::unique_ptr<QTemporaryDir> m_root;
};

void TestMapInstallation::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    QVERIFY(QDir().mkpath(staging()));
}

void TestMapInstallation::cleanup()
{
    platform::FileWorkQueue::instance()->waitUntilDone();
    m_root.reset();
}

void TestMapInstallation::makeMaps(const QString& root, const QStringList& layout, int tiles)
{
    for (const QString& text : layout) {
        const MapEntry map = MapEntry::parse(text);
        const QString folder = root + QLatin1Char('/') + map.folder;
        writeFile(folder + QStringLiteral("/Info.xml"), map.infoXml());
        for (int i = 0; i < tiles; ++i)
            writeFile(folder + QStringLiteral("/tiles/%1/gmap3d.img").arg(i), map.name.toUtf8());
    }
}

bool TestMapInstallation::writeArchive(const QStringList& layout)
{
    QList<ZipFixture::Entry> entries;
    for (const QString& text : layout) {
        const MapEntry map = MapEntry::parse(text);
        entries.append({ map.folder + QStringLiteral("/Info.xml"), map.infoXml() });
        entries.append({ map.folder + QStringLiteral("/tiles/0/gmap3d.img"), map.name.toUtf8() });
    }
    entries.append({ QStringLiteral("Read me.txt"), "stray" });
    return ZipFixture::write(archive(), entries);
}

MapInstallation::Result TestMapInstallation::run(MapInstallation& installation)
{
    QSignalSpy unpacked(&installation, &MapInstallation::unpacked);
    QSignalSpy finished(&installation, &MapInstallation::finished);
    connect(&installation, &MapInstallation::unpacked, &installation, &MapInstallation::install);
    installation.unpack();
    if (!finished.wait(60000))
        return { Outcome::NotInstalled, QStringLiteral("never finished") };
    return finished.takeFirst().at(0).value<MapInstallation::Result>();
}

void TestMapInstallation::outcome_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QStringList>("archived");  // empty: the archive is not a ZIP at all
    QTest::addColumn<QString>("fids");
    QTest::addColumn<QString>("removeFids");
    QTest::addColumn<QStringList>("blockers");  // plain folders in the map folder
    QTest::addColumn<MapInstallation::Outcome>("outcome");
    QTest::addColumn<QString>("reason");  // part of the reason given

    const QStringList old { "Norvanta Topo|4101|2024.1", "Norvanta Other|999|2023.1" };
    QTest::newRow("the same map ID replaces the old map")
        << old << QStringList { "Norvanta Topo 2025|4101|2025.1" } << "4101" << "" << QStringList()
        << Outcome::Installed << "";
    QTest::newRow("a map listed for removal goes without a replacement")
        << old << QStringList { "Norvanta Topo 2025|4101|2025.1" } << "4101" << "999" << QStringList()
        << Outcome::Installed << "";
    QTest::newRow("a damaged archive") << old << QStringList() << "4101" << "" << QStringList()
                                       << Outcome::CorruptArchive << "";
    QTest::newRow("none of the product's maps")
        << old << QStringList { "Norvanta Street|7000|2025.1" } << "4101" << "" << QStringList()
        << Outcome::NoProductMap << "";
    QTest::newRow("an installed map of the product that nothing brings again")
        << QStringList { "Norvanta North|4101|2024.1", "Norvanta South|4102|2024.1" }
        << QStringList { "Norvanta North|4101|2025.1" } << "4101,4102" << "" << QStringList()
        << Outcome::WouldLoseMap << "";
    QTest::newRow("another map inside a folder that goes")
        << QStringList { "Norvanta Topo|4101|2024.1", "Norvanta Topo/Norvanta Inner|999|2023.1" }
        << QStringList { "Norvanta Topo|4101|2025.1" } << "4101" << "" << QStringList()
        << Outcome::OtherMapInside << "";
    QTest::newRow("a rename fails: the new folder's name is taken")
        << old << QStringList { "Norvanta Topo 2025|4101|2025.1" } << "4101" << "" << QStringList { "Norvanta Topo 2025" }
        << Outcome::NotInstalled << "the name is taken";
}

void TestMapInstallation::outcome()
{
    QFETCH(QStringList, installed);
    QFETCH(QStringList, archived);
    QFETCH(QString, fids);
    QFETCH(QString, removeFids);
    QFETCH(QStringList, blockers);
    QFETCH(MapInstallation::Outcome, outcome);
    QFETCH(QString, reason);

    makeMaps(maps(), installed);
    for (const QString& blocker : blockers)
        writeFile(maps() + QLatin1Char('/') + blocker + QStringLiteral("/notes.txt"), "mine");
    if (archived.isEmpty())
        writeFile(archive(), QByteArray(4096, 'x'));
    else
        QVERIFY(writeArchive(archived));
    const QStringList before = installedTree(maps());

    MapInstallation installation(archive(), staging(), maps(), { ids(fids), ids(removeFids), true });
    const MapInstallation::Result result = run(installation);
    QCOMPARE(result.outcome, outcome);
    QVERIFY2(result.reason.contains(reason), qPrintable(result.reason));
    platform::FileWorkQueue::instance()->waitUntilDone();

    QVERIFY(!QFileInfo::exists(setAside()));
    if (outcome != Outcome::Installed) {
        QCOMPARE(installedTree(maps()), before);
        return;
    }
    QVERIFY(!QFileInfo::exists(staging()));
    QStringList expected;
    for (const QString& text : archived) {
        const MapEntry map = MapEntry::parse(text);
        expected << map.folder + QStringLiteral("/Info.xml=") + QString::fromUtf8(map.infoXml())
                 << map.folder + QStringLiteral("/tiles/0/gmap3d.img=") + map.name;
    }
    for (const QString& text : installed) {
        const MapEntry map = MapEntry::parse(text);
        if (!ids(fids + QLatin1Char(',') + removeFids).contains(map.id.toInt()))
            expected << map.folder + QStringLiteral("/Info.xml=") + QString::fromUtf8(map.infoXml())
                     << map.folder + QStringLiteral("/tiles/0/gmap3d.img=") + map.name;
    }
    expected.sort();
    QCOMPARE(filesWithContent(maps()), expected);
}

// The map's volume fills up while unpacking: the run takes back what it wrote, the installed
// map and the verified archive stay, so that the user can make room and unpack again.
void TestMapInstallation::fullDiskKeepsTheArchive()
{
    makeMaps(maps(), { "Norvanta Topo|4101|2024.1" });
    SmallVolume volume(staging(), 256 * 1024);
    if (!volume.isMounted())
        QSKIP(qPrintable(QStringLiteral("no small volume (%1)").arg(volume.errorString())));
    QList<ZipFixture::Entry> entries { { QStringLiteral("Norvanta Topo/Info.xml"),
                                         MapEntry::parse(QStringLiteral("Norvanta Topo|4101|2025.1")).infoXml() } };
    for (int i = 0; i < 8; ++i)  // far more than the volume takes once unpacked
        entries.append({ QStringLiteral("Norvanta Topo/tile%1.img").arg(i), QByteArray(64 * 1024, char('a' + i)) });
    QVERIFY(ZipFixture::write(archive(), entries));
    const QStringList before = filesWithContent(maps() + QStringLiteral("/Norvanta Topo"));

    MapInstallation installation(archive(), staging(), maps(), { { 4101 }, {}, true });
    QCOMPARE(run(installation).outcome, Outcome::DiskFull);
    QVERIFY(QFileInfo::exists(archive()));
    QCOMPARE(filesWithContent(maps() + QStringLiteral("/Norvanta Topo")), before);
    QCOMPARE(QDir(staging()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList { "map_file.zip" });
}

// The new map is in place at the commit, and that is when the caller hears of it: the deletion
// of the old copy comes behind, on the file-work queue.
void TestMapInstallation::finishesBeforeTheOldCopyIsDeleted()
{
    const QString mark = m_root->filePath(QStringLiteral("deleting"));
    ScopedEnv pause("CARTAVOLTA_PAUSE_SET_ASIDE_DELETION", mark.toUtf8());
    makeMaps(maps(), { "Norvanta Topo|4101|2024.1" }, 20);
    QVERIFY(writeArchive({ "Norvanta Topo|4101|2025.1" }));

    MapInstallation installation(archive(), staging(), maps(), { { 4101 }, {}, true });
    QCOMPARE(run(installation).outcome, Outcome::Installed);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(mark), 30000);
    QVERIFY2(QFileInfo::exists(setAside()), "the old copy is still being deleted");
    const MapEntry map = MapEntry::parse(QStringLiteral("Norvanta Topo|4101|2025.1"));
    const QStringList complete { QStringLiteral("Norvanta Topo/Info.xml=") + QString::fromUtf8(map.infoXml()),
                                 QStringLiteral("Norvanta Topo/tiles/0/gmap3d.img=2025.1") };
    QCOMPARE(filesWithContent(maps()), complete);

    QVERIFY(QFile::remove(mark));
    platform::FileWorkQueue::instance()->waitUntilDone();
    QVERIFY(!QFileInfo::exists(setAside()));
    QCOMPARE(filesWithContent(maps()), complete);
}

void TestMapInstallation::stoppedDeletionIsFinishedByTheRecovery_data()
{
    QTest::addColumn<int>("entriesBeforeStop");
    QTest::addColumn<int>("threads");
    QTest::newRow("before the first entry") << 0 << 1;
    QTest::newRow("inside the first folder") << 5 << 1;
    QTest::newRow("midway, on several threads") << 150 << 8;
}

// The program ends while the old copy is being deleted: what is left of it stays under its
// committed journal, the new map is complete, and the next start's recovery deletes the rest
// (never bringing any of it back).
void TestMapInstallation::stoppedDeletionIsFinishedByTheRecovery()
{
    QFETCH(int, entriesBeforeStop);
    QFETCH(int, threads);
    makeMaps(maps(), { "Norvanta North|4101|2024.1", "Norvanta South|4102|2024.1" }, 40);
    makeMaps(staging(), { "Norvanta North|4101|2025.1", "Norvanta South|4102|2025.1" });
    const QStringList newMap = filesWithContent(staging());

    MapFolderReplacement replacement(maps(), setAside());
    QString run;
    QVERIFY(replacement.replaceUntilCommitted(
        { maps() + QStringLiteral("/Norvanta North"), maps() + QStringLiteral("/Norvanta South") },
        { staging() + QStringLiteral("/Norvanta North"), staging() + QStringLiteral("/Norvanta South") }, &run));
    QVERIFY(!run.isEmpty());
    QCOMPARE(filesWithContent(maps()), newMap);

    std::atomic<int> asked { 0 };
    platform::RemovalOptions options = MapInstallation::setAsideRemoval([&] { return asked++ >= entriesBeforeStop; });
    options.threads = threads;
    QVERIFY(!replacement.finishCommitted(run, options));
    QVERIFY2(QFileInfo::exists(run + QStringLiteral("/.cartavolta-journal.json")), "the journal stays");
    QCOMPARE(filesWithContent(maps()), newMap);

    MapInstallation::recoverInterrupted(maps());
    QVERIFY(!QFileInfo::exists(setAside()));
    QCOMPARE(filesWithContent(maps()), newMap);
}

// The program ends while the old copy is still being deleted (here: held at the deletion's
// start). The exit does not wait for it; the new map is complete, the old copy waits under its
// committed journal, and the next start's recovery deletes it.
void TestMapInstallation::exitLeavesTheDeletionToTheNextStart()
{
    makeMaps(maps(), { "Norvanta Topo|4101|2024.1" }, 50);
    QVERIFY(writeArchive({ "Norvanta Topo|4101|2025.1" }));
    const QString mark = m_root->filePath(QStringLiteral("deleting"));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ExitChild), QStringList { maps(), staging(), mark }.join(QLatin1Char('\n')));
    environment.insert(QStringLiteral("CARTAVOLTA_PAUSE_SET_ASIDE_DELETION"), mark);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    const bool ended = child.waitForFinished(60000);
    if (!ended) {
        QFile::remove(mark);  // lets it go
        child.waitForFinished(60000);
    }
    QVERIFY2(ended, "the exit waited for the deletion");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    const MapEntry map = MapEntry::parse(QStringLiteral("Norvanta Topo|4101|2025.1"));
    const QStringList complete { QStringLiteral("Norvanta Topo/Info.xml=") + QString::fromUtf8(map.infoXml()),
                                 QStringLiteral("Norvanta Topo/tiles/0/gmap3d.img=2025.1") };
    QCOMPARE(filesWithContent(maps()), complete);
    QVERIFY2(QFileInfo::exists(setAside()), "the old copy is left for the next start");

    MapInstallation::recoverInterrupted(maps());
    QVERIFY(!QFileInfo::exists(setAside()));
    QCOMPARE(filesWithContent(maps()), complete);
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(ExitChild))
        return exitChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestMapInstallation test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mapinstallation.moc"
