#include "mapentry.h"
#include "app/mainwindow.h"
#include "app/pagefactory.h"
#include "app/popupdialog.h"
#include "app/singleinstance.h"
#include "app/startup.h"
#include "bindmount.h"
#include "core/runproperties.h"
#include "core/core.h"
#include "core/productinfo.h"
#include "flowrig.h"
#include "core/mapfolderreplacement.h"
#include "platform/fileworkqueue.h"
#include "pefixture.h"
#include "failingdestination.h"
#include "faultserver.h"
#include "oversizedservice.h"
#include "scopedenv.h"
#include "protectedfile.h"
#include "urlrecorder.h"
#include "scopedwine.h"
#include "winerecorder.h"
#include "wizardprocess.h"
#include "zipfixture.h"
#include "replyemissions.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QStackedWidget>
#include <QThread>
#include <atomic>
#include <memory>

namespace {

// One key serves as the name the product is published under, the text typed into the key page and
// the key expected in the reports, so the three cannot drift apart.
const QString ProductKey = QStringLiteral("KEY-PC");
// Expected for a wrong digest, for an archive that cannot be unpacked and for an archive without
// any of the product's maps: the user reads the same question in the three cases.
const QString Corrupt = QStringLiteral("The downloaded map is corrupt. Would you like to try downloading again?");
// Kept with its markup, because labelText() returns a label's raw text and the comparison is
// exact.
const QString Downloading = QStringLiteral("<html><head/><body><p>Downloading map(s)...</p></body></html>");
const QString NotInstalled =
    QStringLiteral("The downloaded map could not be installed. Your installed map has been left as it was.");
const QString ReportFailed = QStringLiteral("Updating new map version information failed.");
// The placeholder is filled with the folder above the map folder, not with the map folder itself.
const QString DiskFull =
    QStringLiteral("There is not enough free space on <b>%1</b> to unpack the map. Free some space and try again.");

// Asked for at every use rather than stored, since the home changes from test to test and
// homeNamedLikeTheVendor() even changes it in the middle of a test.
QString mapsFolder()
{
    return Core::garminMapsPath();
}

// A pause hook of the test build: the program's file work stops where the hook is named and waits
// while the mark file it writes there exists. Going out of scope lifts the hook and lets paused
// work go on, whatever the test did.
class PauseHook
{
public:
    explicit PauseHook(const char* variable)
        : m_variable(variable)
        , m_mark(m_marks.filePath(QStringLiteral("mark")))
    {
        qputenv(m_variable, m_mark.toUtf8());
    }
    ~PauseHook()
    {
        qunsetenv(m_variable);
        resume();
    }
    PauseHook(const PauseHook&) = delete;
    PauseHook& operator=(const PauseHook&) = delete;

    bool isPaused() const { return QFileInfo::exists(m_mark); }
    void resume() const { QFile::remove(m_mark); }

private:
    const char* m_variable;
    QTemporaryDir m_marks;
    QString m_mark;
};

// Lies inside the map folder, so it turns up in mapsState() for as long as it exists;
// withStaging() is there for comparisons made during that time.
QString stagingFolder()
{
    return mapsFolder() + QStringLiteral("/CartavoltaDownloads");
}

// A sibling of the map folder, so mapsState() cannot see it and tests have to check for it
// separately. Sharing the parent also puts it on the small volume when one is mounted there.
QString setAsideFolder()
{
    return QFileInfo(mapsFolder()).absolutePath() + QStringLiteral("/CartavoltaSetAside");
}

// Notes every event of one type a widget gets.
class EventWatcher : public QObject
{
public:
    EventWatcher(QObject* watched, QEvent::Type type, std::function<void()> seen)
        : m_type(type), m_seen(std::move(seen))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            m_seen();
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

void installMaps(const QStringList& maps)
{
    for (const QString& text : maps) {
        const MapEntry map = MapEntry::parse(text);
        TempHome::addMapFolder(map.folder, map.id, map.name);
    }
}

// The archive of a product: one folder per map with its Info.xml and a map file, and a stray
// file at the top that only the staging folder's clean-up takes away.
QByteArray mapArchive(const QStringList& maps, const QList<ZipFixture::Entry>& extra = {})
{
    QList<ZipFixture::Entry> entries;
    for (const QString& text : maps) {
        const MapEntry map = MapEntry::parse(text);
        entries.append({ map.folder + QStringLiteral("/"), {} });
        entries.append({ map.folder + QStringLiteral("/Info.xml"), map.infoXml() });
        entries.append({ map.folder + QStringLiteral("/gmap3d.img"), QByteArray(4096, 'm') + map.name.toUtf8() });
    }
    entries.append({ QStringLiteral("Read me.txt"), "stray" });
    entries.append(extra);
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("map.zip"));
    if (!ZipFixture::write(zip, entries))
        qFatal("cannot write the archive");
    QFile file(zip);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QJsonArray ids(const QList<int>& list)
{
    QJsonArray array;
    for (int id : list)
        array.append(id);
    return array;
}

// The map folder as the tests compare it: "folder|id|version" for every map folder at the top,
// the bare name for anything else, sorted.
QStringList mapsState()
{
    QStringList state;
    // Hidden and system entries are included so that a leftover the user would not notice still
    // shows up as a difference.
    const QFileInfoList entries =
        QDir(mapsFolder()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QString info = entry.absoluteFilePath() + QStringLiteral("/Info.xml");
        // A folder without Info.xml, such as the staging folder, falls to the bare name. The
        // version keeps the segments it was written with, so "2025.1" and "2025.1.0" are different
        // states and a test has to expect the exact form.
        if (entry.isDir() && QFileInfo::exists(info))
            state << QStringLiteral("%1|%2|%3").arg(entry.fileName()).arg(Core::readMapId(info)).arg(
                         Core::readMapVersion(info).toString());
        else
            state << entry.fileName();
    }
    // Lists compare element by element, so an expected state has to be sorted as well or written
    // down in this order.
    state.sort();
    return state;
}

// Every file below `root` with its size, except those below `except`.
QStringList filesBelow(const QString& root, const QString& except = QString())
{
    // Compares paths and sizes, not contents, and lists no folders: an empty folder goes unnoticed
    // here but is caught by mapsState() when it lies at the top.
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The slash is part of the prefix so that a sibling whose name merely begins like the
        // excluded folder stays in the list. An empty exclusion leaves nothing out.
        if (!except.isEmpty() && path.startsWith(except + QLatin1Char('/')))
            continue;
        files << QStringLiteral("%1 %2").arg(path).arg(it.fileInfo().size());
    }
    files.sort();
    return files;
}

// The map folder's state while a download or installation is going on: with its staging folder.
QStringList withStaging(QStringList state)
{
    // Sorted again because the added name belongs in front of the "Norvanta" folders, where
    // mapsState() will list it.
    state << QStringLiteral("CartavoltaDownloads");
    state.sort();
    return state;
}

// Writes a file of `bytes` bytes that takes up room until the test removes it.
bool fillWith(const QString& path, qint64 bytes)
{
    // Writes real bytes instead of just setting a length, so that the room is actually used up. A
    // short write or a failing flush gives false, which keeps a test from running on a volume that
    // is not as full as it assumes.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(bytes, 'f')) == bytes && file.flush();
}

// Installs two old maps and another one, then runs the replacement of the two by new ones and
// stops it after step `killedAt`, as a process killed there would. Returns the map folder's state
// before the run (empty when the run did not stop where it should).
QStringList killInstallationAt(int killedAt)
{
    // The third map is not part of the replacement; it is there to show that a map outside the
    // product survives both the interruption and the recovery.
    installMaps({ "Norvanta Topo North 2024|4101|Topo North 2024.1", "Norvanta Topo South 2024|4102|Topo South 2024.1",
                  "Norvanta Other|999|Other 2023.1" });
    // Taken before the staging folder is made, so this is the clean state a recovery has to get
    // back to.
    const QStringList before = mapsState();
    QDir().mkpath(stagingFolder());
    for (const QString& name : { QStringLiteral("North"), QStringLiteral("South") }) {
        // The new folders lack the year in their names, so old and new can lie side by side, and a
        // half-done replacement can be told from either end state.
        const QString folder = stagingFolder() + QStringLiteral("/Norvanta Topo ") + name;
        QDir().mkpath(folder);
        // Three segments are needed here: a map at 2025.1 counts as older than the product's
        // 2025.1.0, and the status page would offer an update after a completed installation.
        TempHome::writeInfoXml(folder + QStringLiteral("/Info.xml"), name == QLatin1String("North") ? "4101" : "4102",
                               QStringLiteral("Topo %1 2025.1.0").arg(name));
    }
    int steps = 0;
    MapFolderReplacement installation(mapsFolder(), setAsideFolder());
    // The checkpoint answers true until its call number killedAt and false from then on. With
    // killedAt at 6, calls one to five let the work go on and the sixth stops it.
    installation.setCheckpoint([&] { return ++steps < killedAt; });
    installation.replace({ mapsFolder() + QStringLiteral("/Norvanta Topo North 2024"),
                           mapsFolder() + QStringLiteral("/Norvanta Topo South 2024") },
                         { stagingFolder() + QStringLiteral("/Norvanta Topo North"),
                           stagingFolder() + QStringLiteral("/Norvanta Topo South") });
    // Fewer steps mean the replacement ended before the chosen point, more steps mean it went on
    // after being told to stop. In both cases the caller gets an empty list and fails at once
    // instead of testing some other state.
    return steps == killedAt ? before : QStringList();
}

// A missing page or label yields a text such as "<no InfoLabel>", so the comparison fails with a
// message that names what was not found, where a null pointer would crash the test program.
QString labelText(QWidget* page, const char* name)
{
    auto* label = page ? page->findChild<QLabel*>(QLatin1String(name)) : nullptr;
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

}

// The PC map flow against the stand-in service in a home of its own: BaseCamp closed and set,
// the status page chosen, the archive downloaded, checked, unpacked and installed without ever
// losing the installed map, the version reported, and the way out through MapInstall.
class TestPcFlow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the tests among the private slots. initTestCase() runs once, init() and
    // cleanup() run around every test and data row, and a slot ending in _data fills the table for
    // the test of that name.
    void initTestCase();
    void init();
    void cleanup();

    void wholeRun_data();
    void wholeRun();
    void viewMapOnPc_data();
    void viewMapOnPc();
    void statusPageDispatch_data();
    void statusPageDispatch();
    void firstMatchingMapDecides();
    void partlyInstalledProduct_data();
    void partlyInstalledProduct();
    void statusPageButtons_data();
    void statusPageButtons();
    void corruptDigestOffersANewDownload_data();
    void corruptDigestOffersANewDownload();
    void unusableArchive_data();
    void unusableArchive();
    void failingMoveKeepsTheInstalledMap_data();
    void failingMoveKeepsTheInstalledMap();
    void interruptedInstallationIsRestored();
    void archiveWithoutTheProductsMaps_data();
    void archiveWithoutTheProductsMaps();
    void archiveMissingAnInstalledMap_data();
    void archiveMissingAnInstalledMap();
    void homeNamedLikeTheVendor();
    void killedInstallationIsFinishedAtStart_data();
    void killedInstallationIsFinishedAtStart();
    void mapsAreReadOnlyAfterTheRecovery();
    void secondStartLeavesTheSwapAlone();
    void pageMovesOnWhileTheOldCopyIsDeleted();
    void undeletableSetAsideCopyIsToldOnce();
    void stagingFolderOfItsOwnIsEmptiedAtStart_data();
    void stagingFolderOfItsOwnIsEmptiedAtStart();
    void fullDiskWhileUnpacking();
    void freeSpaceIsCheckedWhereTheMapGoes();
    void failedReportIsSentOnceMore();
    void silentServiceDoesNotHoldTheReport();
    void oversizedReportAnswers_data();
    void oversizedReportAnswers();
    void productNameIsShownAsWritten();
    void majorRelease_data();
    void majorRelease();
    void transferToGps3StartsMapInstall();
    void continueWhenMapInstallNeverStarted();
    void programStartsOnceThePageIsPainted_data();
    void programStartsOnceThePageIsPainted();
    void demoCatalogueLeadsToTheUpdatePage();
    void closingBaseCampIsShownWhileWineIsSlow();

private:
    void installBaseCamp();
    QJsonObject product(const QString& format, const QString& mapUrl, const QString& md5, const QList<int>& fids,
                        const QList<int>& removeFids = {}, int majorRelease = 0) const;
    // Publishes `json` under the test's key and makes it the current product, as a lookup does.
    void useProduct(const QJsonObject& json);
    // Publishes an archive; returns its absolute address and sets `md5` to its digest.
    QString publishArchive(const QByteArray& zip, QString* md5);
    // Language, lookup, firmware advice: returns the firmware page.
    QWidget* runToFirmwarePage(const QJsonObject& json);
    // The product whose published archive brings both maps in their 2025 edition.
    QJsonObject productOfBothMaps2025();
    // Through the firmware advice to the updates offered for `json`, and UPDATE NOW.
    bool pressUpdateNow(const QJsonObject& json);
    bool waitForPage(const QString& name, int timeoutMs = 20000);
    bool waitForGpsDataPage();
    QList<ServiceLauncher::Report> pcReports() const;

    // Exactly the old map, file for file; nothing staged or set aside is left; nothing reported.
    void verifyInstalledMapKept(const QStringList& before, const QStringList& filesBefore);
    // Mounts a small file system over the Garmin folder (maps and set-aside copies alike).
    bool mountSmallGarminVolume(qint64 bytes);

    std::unique_ptr<FlowRig> m_rig;
    std::unique_ptr<WineRecorder> m_wine;
    std::unique_ptr<SmallVolume> m_volume;
    std::unique_ptr<BindMount> m_bind;
};

// The look belongs to the application and not to a window, so setting it once before the first
// test is enough.
void TestPcFlow::initTestCase()
{
    setUpApplicationLook(*qApp);
}

void TestPcFlow::init()
{
    // The home and the service come first, since the programs are written into that home and the
    // window is opened on it.
    m_rig = std::make_unique<FlowRig>();
    QVERIFY(m_rig->isServing());
    m_wine = std::make_unique<WineRecorder>();
    QVERIFY(m_wine->isValid());
    // The usual case is a BaseCamp that has been run before and has its settings key.
    // statusPageDispatch() changes this for its own rows.
    m_wine->setRegistryKeyExists(true);
    // The programs have to be in place before the window opens, so that the flow finds them
    // whenever it looks.
    installBaseCamp();
    m_rig->openWindow();
}

void TestPcFlow::cleanup()
{
    // The window and its pages let go of the files on the small volume before it goes, and
    // it goes before the home it is mounted in.
    if (m_rig)
        m_rig->closeWindow();
    m_bind.reset();
    m_volume.reset();
    m_rig.reset();
    m_wine.reset();
}

void TestPcFlow::verifyInstalledMapKept(const QStringList& before, const QStringList& filesBefore)
{
    // The two comparisons complement each other: this one notices a changed ID or version, the
    // next one a file that was added, lost or resized. A failed check returns from this helper
    // alone, which is why the callers use it as their last step.
    QCOMPARE(mapsState(), before);
    QCOMPARE(filesBelow(mapsFolder()), filesBefore);
    // It goes in the background once the page has gone.
    QTRY_VERIFY(!QFileInfo::exists(stagingFolder()));
    QVERIFY(!QFileInfo::exists(setAsideFolder()));
    QVERIFY(pcReports().isEmpty());
}

bool TestPcFlow::mountSmallGarminVolume(qint64 bytes)
{
    // Has to be called before any map is put in place, because mounting over a folder hides what
    // it already contains. A false return lets the caller skip the test, with the reason printed,
    // on machines that do not allow mounting.
    m_volume = std::make_unique<SmallVolume>(QFileInfo(mapsFolder()).absolutePath(), bytes);
    if (!m_volume->isMounted())
        qWarning("%s", qPrintable(m_volume->errorString()));
    return m_volume->isMounted();
}

void TestPcFlow::installBaseCamp()
{
    // Also needed after a test has swapped the home, since a new home starts without these
    // programs.
    QVERIFY(m_rig->home().addBaseCamp(4, 7, 0));
    QVERIFY(PeFixture::write(m_rig->home().garminProgramsFolder() + QStringLiteral("/MapInstall/MapInstall.exe"), 4, 3, 0, 0));
}

QJsonObject TestPcFlow::product(const QString& format, const QString& mapUrl, const QString& md5,
                                const QList<int>& fids, const QList<int>& removeFids, int majorRelease) const
{
    // Tests that never reach the download pass an empty address and digest.
    QJsonObject pc { { "map", mapUrl }, { "md5", md5 }, { "fid", ids(fids) } };
    // The key is left out altogether when nothing is to be removed, rather than sent as an empty
    // list.
    if (!removeFids.isEmpty())
        pc.insert(QStringLiteral("remove_fid"), ids(removeFids));
    // The product is at version 2025.1.0. A test that wants another version inserts the same keys
    // again afterwards, since inserting an existing key replaces its value.
    QJsonObject json { { "product_name", "Norvanta Topo Alps" },
                       { "format", format },
                       { "latest_version_major", 2025 },
                       { "latest_version_minor", 1 },
                       { "latest_version_update", 0 },
                       { "subproducts_PC", QJsonArray { pc } },
                       { "changelog_url", m_rig->service().rootUrl().resolved(QUrl("changelog")).toString() },
                       { "major_product_release_url",
                         m_rig->service().rootUrl().resolved(QUrl("major-release")).toString() } };
    // Both keys appear together or not at all.
    if (majorRelease > 0) {
        json.insert(QStringLiteral("major_product_release_available"), true);
        json.insert(QStringLiteral("major_product_release_version"), majorRelease);
    }
    return json;
}

// Spares a test the walk through the key page. The product still has to be published, because the
// service refuses reports for keys it does not know.
void TestPcFlow::useProduct(const QJsonObject& json)
{
    m_rig->catalogue().addProduct(ProductKey, json);
    // Handed to Core and not deleted here.
    auto* info = new ProductInfo;
    info->parse(json);
    Core::instance()->setProductInfo(info);
    Core::instance()->setProductKey(ProductKey);
}

QString TestPcFlow::publishArchive(const QByteArray& zip, QString* md5)
{
    *md5 = TestCatalogue::md5Of(zip);
    // Dropping the first character keeps the path relative. A reference that starts with a slash
    // would replace the whole path of the service's address instead of being appended to it.
    return m_rig->service().rootUrl().resolved(QUrl(m_rig->catalogue().addFile(QStringLiteral("maps/alps.zip"), zip).mid(1))).toString();
}

QJsonObject TestPcFlow::productOfBothMaps2025()
{
    QString md5;
    const QString url = publishArchive(
        mapArchive({ "Norvanta Topo North|4101|Topo North 2025.1", "Norvanta Topo South|4102|Topo South 2025.1" }),
        &md5);
    return product(QStringLiteral("PC"), url, md5, { 4101, 4102 });
}

bool TestPcFlow::pressUpdateNow(const QJsonObject& json)
{
    QWidget* firmware = runToFirmwarePage(json);
    if (!firmware)
        return false;
    QTest::mouseClick(button(firmware, "NextButton"), Qt::LeftButton);
    if (!waitForPage(QStringLiteral("PCUpdatesAvailablePage")))
        return false;
    QTest::mouseClick(button(m_rig->window().currentPage(), "UpdateNowButton"), Qt::LeftButton);
    return true;
}

// Walks the opening pages by mouse and keyboard, as a user would, and returns null as soon as a
// page is not the expected one. Maps have to be installed before this call, because the pages on
// the way depend on them.
QWidget* TestPcFlow::runToFirmwarePage(const QJsonObject& json)
{
    m_rig->catalogue().addProduct(ProductKey, json);
    QTest::mouseClick(button(m_rig->window().currentPage(), "EnglishButton"), Qt::LeftButton);
    // This question appears when there are installed maps to choose for; otherwise the language
    // choice leads straight on.
    if (m_rig->window().currentPageName() == QLatin1String("InstallUpdateUninstallPage"))
        QTest::mouseClick(button(m_rig->window().currentPage(), "InstallUpdateButton"), Qt::LeftButton);
    if (m_rig->window().currentPageName() != QLatin1String("HighSpeedConnectionRequiredPage"))
        return nullptr;
    QTest::mouseClick(button(m_rig->window().currentPage(), "NextButton"), Qt::LeftButton);
    auto* edit = m_rig->window().currentPage()->findChild<QLineEdit*>(QStringLiteral("ProductKeyEdit"));
    if (!edit)
        return nullptr;
    QTest::keyClicks(edit, ProductKey);
    QTest::keyClick(edit, Qt::Key_Return);
    // The clicks above change the page before they return, but the key is looked up at the
    // service, so this last step has to be waited for.
    return waitForPage(QStringLiteral("UpdateFirmwarePage")) ? m_rig->window().currentPage() : nullptr;
}

bool TestPcFlow::waitForPage(const QString& name, int timeoutMs)
{
    // Processes events while it waits, so downloads, timers and background work go on.
    if (QTest::qWaitFor([&] { return m_rig->window().currentPageName() == name; }, timeoutMs))
        return true;
    // The caller's QVERIFY can only say that the wait was false; this line tells which page the
    // flow got stuck on.
    qWarning("waited for %s, the window shows %s", qPrintable(name), qPrintable(m_rig->window().currentPageName()));
    return false;
}

bool TestPcFlow::waitForGpsDataPage()
{
    // Without additional GPS data that page hands over to the closing page at once.
    const QString gpsData = FlowWindow::expectedName(PageId::DownloadGPSDataPage);
    // Either page counts as arrival, as the first one may already have been left between two looks
    // at the window.
    return QTest::qWaitFor([&] {
        const QString name = m_rig->window().currentPageName();
        return name == gpsData || name == QLatin1String("ThankYouPage");
    }, 10000);
}

// Asks the service afresh at each call, so it can be polled with QTRY_COMPARE until a report sent
// in the background arrives. Reports of other actions are filtered out and cannot disturb the
// counts.
QList<ServiceLauncher::Report> TestPcFlow::pcReports() const
{
    QList<ServiceLauncher::Report> reports;
    for (const ServiceLauncher::Report& report : m_rig->service().reports()) {
        if (report.action == QLatin1String("update_info_pc"))
            reports << report;
    }
    return reports;
}

void TestPcFlow::wholeRun_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QStringList>("archive");
    QTest::addColumn<QList<int>>("fids");
    QTest::addColumn<QList<int>>("removeFids");
    QTest::addColumn<QString>("statusPage");  // what the BaseCamp page opens
    QTest::addColumn<QStringList>("expected");

    // The third part means something different in the two notations: here it is the sub-product
    // name written into Info.xml, while in the expected states it is the version read back from
    // it, so "Topo North 2025.1" becomes "2025.1".
    const QString north = QStringLiteral("Norvanta Topo North|4101|Topo North 2025.1");
    const QString south = QStringLiteral("Norvanta Topo South|4102|Topo South 2025.1");
    const QStringList both { QStringLiteral("Norvanta Topo North|4101|2025.1"),
                             QStringLiteral("Norvanta Topo South|4102|2025.1") };

    QTest::newRow("first installation") << "PC" << QStringList() << QStringList { north, south }
                                        << QList<int> { 4101, 4102 } << QList<int>() << "DownloadMapPCPage" << both;
    // The installed folders have other names than the new ones, so they can only be matched by
    // their IDs 4101 and 4102. Map 999 is not the product's and has to stay.
    QTest::newRow("update: two new folders replace the installed ones")
        << "PC"
        << QStringList { "Norvanta Alps N 2024|4101|Alps North 2024.1", "Norvanta Alps S 2024|4102|Alps South 2024.1",
                         "Norvanta Other|999|Other 2023.1" }
        << QStringList { north, south } << QList<int> { 4101, 4102 } << QList<int>() << "PCUpdatesAvailablePage"
        << both + QStringList { "Norvanta Other|999|2023.1" };
    // The archive also holds map 200, which is not among the product's IDs and must not reach the
    // map folder.
    QTest::newRow("card product: only the card's map goes onto the PC")
        << "SD" << QStringList { "Norvanta Card|100|Card 2024.1" }
        << QStringList { "Norvanta Card|100|Card 2025.1", "Norvanta Extra|200|Extra 2025.1" } << QList<int> { 100 }
        << QList<int>() << "PCUpdatesAvailablePage" << QStringList { "Norvanta Card|100|2025.1" };
    // A map on the removal list does not count as an installed version, so the flow goes straight
    // to the download, yet the map is gone once the new one is in.
    QTest::newRow("a map listed for removal only")
        << "PC" << QStringList { "Norvanta Legacy|300|Legacy 2019.1" } << QStringList { north } << QList<int> { 4101 }
        << QList<int> { 300 } << "DownloadMapPCPage" << QStringList { "Norvanta Topo North|4101|2025.1" };
    // The new folder can only move in after the old one of the same name has been moved out of its
    // way.
    QTest::newRow("old and new version in folders of the same name")
        << "PC" << QStringList { "Norvanta Topo North|4101|Topo North 2024.1" } << QStringList { north }
        << QList<int> { 4101 } << QList<int>() << "PCUpdatesAvailablePage"
        << QStringList { "Norvanta Topo North|4101|2025.1" };
}

void TestPcFlow::wholeRun()
{
    QFETCH(QString, format);
    QFETCH(QStringList, installed);
    QFETCH(QStringList, archive);
    QFETCH(QList<int>, fids);
    QFETCH(QList<int>, removeFids);
    QFETCH(QString, statusPage);
    QFETCH(QStringList, expected);
    expected.sort();
    const bool pc = format == QLatin1String("PC");

    installMaps(installed);
    QString md5;
    const QString url = publishArchive(mapArchive(archive), &md5);
    // Only the first run of the table announces a major release.
    const int major = installed.isEmpty() ? 2026 : 0;
    QWidget* firmware = runToFirmwarePage(product(format, url, md5, fids, removeFids, major));
    QVERIFY(firmware);

    if (pc) {
        QTest::mouseClick(button(firmware, "NextButton"), Qt::LeftButton);
    } else {
        // A card product comes here after its cards, through the view-on-PC question.
        m_rig->popups().press(PopupAnswerer::Right);  // View Map on PC? YES
        m_rig->popups().press(PopupAnswerer::Right);  // Install Map on PC? YES
        m_rig->window().goTo(PageId::ViewMapOnPCPage);
        QVERIFY(m_rig->popups().waitForAnswered(2));
        QCOMPARE(m_rig->popups().records().at(0).header, QStringLiteral("VIEW MAP ON PC?"));
        QCOMPARE(m_rig->popups().records().at(1).header, QStringLiteral("INSTALL MAP ON PC?"));
        QVERIFY(m_rig->popups().records().at(1).warningShown);
    }
    QVERIFY(waitForPage(statusPage));
    // BaseCamp is closed before anything else, and its setting written.
    const QStringList calls = m_wine->calls();
    QCOMPARE(calls.value(0), QStringLiteral("taskkill /im BaseCamp.exe /f"));
    QVERIFY2(calls.contains(QStringLiteral("reg add HKCU\\Software\\Garmin\\BaseCamp\\Settings /v Detail /t "
                                           "REG_BINARY /d 07000000 /f")),
             qPrintable(calls.join(QLatin1Char('\n'))));
    if (statusPage == QLatin1String("PCUpdatesAvailablePage"))
        QTest::mouseClick(button(m_rig->window().currentPage(), "UpdateNowButton"), Qt::LeftButton);

    QVERIFY(waitForPage(QStringLiteral("InformNewPCVersionPage")));
    QCOMPARE(mapsState(), expected);
    QVERIFY2(!QFileInfo::exists(stagingFolder()), "the staging folder goes with the stray file and the archive");
    // The old copy is deleted behind the next page.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(setAsideFolder()), 30000);
    const QString confirmation = labelText(m_rig->window().currentPage(), "InfoLabel");
    QVERIFY2(confirmation.contains(QStringLiteral("Norvanta Topo Alps</span>")), qPrintable(confirmation));
    QVERIFY2(confirmation.contains(QStringLiteral("on your PC is now at version <span style=\" font-weight:600;\">"
                                                  "2025.1.0</span>.")),
             qPrintable(confirmation));

    QTRY_COMPARE(pcReports().size(), 1);
    const ServiceLauncher::Report report = pcReports().first();
    QCOMPARE(report.productKey, ProductKey);
    QCOMPARE(report.values.value(QStringLiteral("pc_version_major")), QStringLiteral("2025"));
    QCOMPARE(report.values.value(QStringLiteral("pc_version_minor")), QStringLiteral("1"));
    QCOMPARE(report.values.value(QStringLiteral("pc_version_update")), QStringLiteral("0"));
    QCOMPARE(report.values.value(QStringLiteral("language")), QStringLiteral("EN"));

    const int popupsBefore = int(m_rig->popups().records().size());
    if (pc)
        m_rig->popups().press(PopupAnswerer::Right);  // Transfer To GPS: YES
    QTest::mouseClick(button(m_rig->window().currentPage(), "NextButton"), Qt::LeftButton);
    QCOMPARE(m_rig->window().currentPageName(), QStringLiteral("MajorReleaseAvailablePage"));
    if (major > 0) {
        QTRY_VERIFY(button(m_rig->window().currentPage(), "SkipButton")->isVisible());
        QTest::mouseClick(button(m_rig->window().currentPage(), "SkipButton"), Qt::LeftButton);
    }
    if (!pc) {
        QVERIFY(waitForGpsDataPage());
        QCOMPARE(m_rig->popups().records().size(), popupsBefore);
        return;
    }
    QVERIFY(waitForPage(QStringLiteral("TransferToGPS2Page")));
    QCOMPARE(m_rig->popups().records().last().header, QStringLiteral("TRANSFER TO GPS"));
    QTest::mouseClick(button(m_rig->window().currentPage(), "NextButton"), Qt::LeftButton);
    QCOMPARE(m_rig->window().currentPageName(), QStringLiteral("TransferToGPS3Page"));
    QTRY_VERIFY(m_wine->calls().last().endsWith(QStringLiteral("MapInstall.exe")));
    QTest::mouseClick(button(m_rig->window().currentPage(), "ContinueButton"), Qt::LeftButton);
    QVERIFY(waitForGpsDataPage());
}

void TestPcFlow::viewMapOnPc_data()
{
    // The rows cover the two questions a card owner may get: the second popup depends on whether
    // BaseCamp is installed, and its answer decides whether the flow goes on or turns off to the
    // BaseCamp download.
    QTest::addColumn<bool>("baseCamp");
    QTest::addColumn<QList<int>>("answers");  // PopupAnswerer buttons, in order
    QTest::addColumn<QString>("second");      // header of the second popup, if any
    QTest::addColumn<QString>("next");        // empty: on through the major-release page
    QTest::newRow("NO") << true << QList<int> { PopupAnswerer::Left } << "" << "";
    QTest::newRow("YES with BaseCamp: closed, then the install question")
        << true << QList<int> { PopupAnswerer::Right, PopupAnswerer::Left } << "INSTALL MAP ON PC?" << "";
    QTest::newRow("YES without BaseCamp, SKIP") << false << QList<int> { PopupAnswerer::Right, PopupAnswerer::Left }
                                                << "GARMIN BASECAMP REQUIRED" << "";
    QTest::newRow("YES without BaseCamp, NEXT")
        << false << QList<int> { PopupAnswerer::Right, PopupAnswerer::Right } << "GARMIN BASECAMP REQUIRED"
        << FlowWindow::expectedName(PageId::DownloadBaseCampPage);
}

void TestPcFlow::viewMapOnPc()
{
    QFETCH(bool, baseCamp);
    QFETCH(QList<int>, answers);
    QFETCH(QString, second);
    QFETCH(QString, next);
    if (!baseCamp) {
        // Without its program file BaseCamp counts as not installed, even though MapInstall and
        // the settings key are still there.
        QVERIFY(QFile::remove(m_rig->home().garminProgramsFolder() + QStringLiteral("/BaseCamp/BaseCamp.exe")));
    }
    // A card product: the major-release page then asks nothing.
    useProduct(product(QStringLiteral("SD"), QString(), QString(), { 4101 }));
    // The table stores the buttons as plain integers, which are turned back into the enumeration
    // here.
    for (int answer : answers)
        m_rig->popups().press(PopupAnswerer::Button(answer));
    m_rig->window().goTo(PageId::ViewMapOnPCPage);
    QVERIFY(m_rig->popups().waitForAnswered(int(answers.size())));
    QCOMPARE(m_rig->popups().records().first().header, QStringLiteral("VIEW MAP ON PC?"));
    QCOMPARE(m_rig->popups().records().first().text,
             QStringLiteral("Would you like to be able to view your preprogrammed card on your PC in Garmin BaseCamp?"));
    if (!second.isEmpty())
        QCOMPARE(m_rig->popups().records().at(1).header, second);
    if (second == QLatin1String("GARMIN BASECAMP REQUIRED")) {
        QCOMPARE(m_rig->popups().records().at(1).leftButton, QStringLiteral("SKIP"));
        QCOMPARE(m_rig->popups().records().at(1).rightButton, QStringLiteral("NEXT \u227B"));
    }
    if (next.isEmpty())
        QVERIFY(waitForGpsDataPage());
    else
        QVERIFY(waitForPage(next));
    // BaseCamp is closed only on the way into the PC flow.
    QCOMPARE(m_wine->calls().contains(QStringLiteral("taskkill /im BaseCamp.exe /f")),
             second == QLatin1String("INSTALL MAP ON PC?"));
}

void TestPcFlow::statusPageDispatch_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("version");  // PC_MAP_VERSION afterwards
    QTest::addColumn<bool>("settingsKey");  // BaseCamp's settings key exists
    QTest::addColumn<bool>("wine");  // a Wine to run taskkill and reg with

    QTest::newRow("24.1 is older than 24.2.0") << QStringList { "Norvanta A|4101|Topo 24.1" }
                                               << "PCUpdatesAvailablePage" << "24.1" << true << true;
    // Versions are compared segment by segment, and when one runs out first, the shorter one is
    // the older: 24.2 comes before 24.2.0. The missing settings key in this row also checks that
    // no setting is written then.
    QTest::newRow("24.2 is older than 24.2.0, fewer segments")
        << QStringList { "Norvanta A|4101|Topo 24.2" } << "PCUpdatesAvailablePage" << "24.2" << false << true;
    QTest::newRow("24.2.0 is up to date") << QStringList { "Norvanta A|4101|Topo 24.2.0" }
                                          << "NoPCUpdatesAvailablePage" << "24.2.0" << true << true;
    // Without Wine none of the commands can run, and the right status page has to appear all the
    // same.
    QTest::newRow("newer than the product") << QStringList { "Norvanta A|4101|Topo 25.0" }
                                            << "NoPCUpdatesAvailablePage" << "25.0" << true << false;
    QTest::newRow("unreadable version: up to date, empty version")
        << QStringList { "Norvanta A|4101|Topo" } << "NoPCUpdatesAvailablePage" << "" << true << true;
    // The map without an ID has the older version 20.1. If it were taken for the product's map,
    // the updates page would open instead.
    QTest::newRow("a description without ID is passed over")
        << QStringList { "Norvanta Broken||Topo 20.1", "Norvanta A|4101|Topo 24.2.0" } << "NoPCUpdatesAvailablePage"
        << "24.2.0" << true << true;
    QTest::newRow("no map of the product: the download at once")
        << QStringList { "Norvanta Other|999|Other 20.1" } << "DownloadMapPCPage" << "" << true << true;
}

void TestPcFlow::statusPageDispatch()
{
    QFETCH(QStringList, installed);
    QFETCH(QString, page);
    QFETCH(QString, version);
    QFETCH(bool, settingsKey);
    QFETCH(bool, wine);
    installMaps(installed);
    m_wine->setRegistryKeyExists(settingsKey);
    if (!wine)
        WineRecorder::makeUnavailable();
    QJsonObject json = product(QStringLiteral("PC"), QString(), QString(), { 4101 });
    json.insert(QStringLiteral("latest_version_major"), 24);
    json.insert(QStringLiteral("latest_version_minor"), 2);
    useProduct(json);

    m_rig->window().goTo(PageId::CloseGarminPage);
    QVERIFY(waitForPage(page));
    QCOMPARE(RunProperties::pcMapVersion(m_rig->window().window()), version);
    QVERIFY(m_rig->popups().records().isEmpty());

    const QStringList calls = m_wine->calls();
    const QString regAdd = QStringLiteral("reg add HKCU\\Software\\Garmin\\BaseCamp\\Settings /v Detail /t "
                                          "REG_BINARY /d 07000000 /f");
    if (wine) {
        QCOMPARE(calls.value(0), QStringLiteral("taskkill /im BaseCamp.exe /f"));
        QCOMPARE(calls.value(1), QStringLiteral("reg query HKCU\\Software\\Garmin\\BaseCamp\\Settings"));
        QCOMPARE(calls.contains(regAdd), settingsKey);
    } else {
        QVERIFY(calls.isEmpty());
    }

    QWidget* shown = m_rig->window().currentPage();
    const QString bold = QStringLiteral("<span style=\" font-weight:600;\">");
    if (page == QLatin1String("PCUpdatesAvailablePage")) {
        const QString text = labelText(shown, "InfoLabel");
        QVERIFY2(text.contains(QStringLiteral("your map on your PC.")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\u00a0\u00a0\u00a0\u00a0\u00a0Your version: ") + bold + version
                               + QStringLiteral("<br/>")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Available version: ") + bold + QStringLiteral("24.2.0</span>")),
                 qPrintable(text));
        for (const char* name : { "SkipButton", "UpdateNowButton" })
            QCOMPARE(button(shown, name)->height(), 65);
    } else if (page == QLatin1String("NoPCUpdatesAvailablePage")) {
        QCOMPARE(labelText(shown, "InfoLabelTop"), QStringLiteral("Your map is already\nup to date on your PC."));
        QCOMPARE(labelText(shown, "InfoLabel"),
                 QStringLiteral("<html><head/><body><p>Your version: ") + bold + version
                     + QStringLiteral("<br/></span>Available version: ") + bold
                     + QStringLiteral("24.2.0</span></p></body></html>"));
        for (const char* name : { "ReinstallButton", "NextButton" })
            QCOMPARE(button(shown, name)->height(), 65);
    }
}

void TestPcFlow::firstMatchingMapDecides()
{
    installMaps({ "Norvanta A|4101|Topo 24.1", "Norvanta B|4102|Topo 24.2.0", "Norvanta C|4101|Topo 23.0" });
    useProduct(product(QStringLiteral("PC"), QString(), QString(), { 4101, 4102 }));
    const QString first = Core::installedMapInfoFiles().value(0);
    const QString version = Core::readMapVersion(first).toString();

    m_rig->window().goTo(PageId::CloseGarminPage);
    QVERIFY(waitForPage(QStringLiteral("PCUpdatesAvailablePage")));  // every one of them is older
    QCOMPARE(RunProperties::pcMapVersion(m_rig->window().window()), version);
}

void TestPcFlow::partlyInstalledProduct_data()
{
    QTest::addColumn<QStringList>("installed");  // "folder|id|name"; the id "folder": Info.xml is a folder
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("installs");  // the download then puts both maps in place

    const QString east = QStringLiteral("Norvanta Topo East|4101|Topo East 2025.1.0");
    QTest::newRow("one of the two maps deleted: the download") << QStringList { east } << "DownloadMapPCPage" << true;
    QTest::newRow("the missing map's ID outside the vendor's folders")
        << QStringList { east, "Garmin Topo|4102|Foreign 2025.1.0" } << "DownloadMapPCPage" << true;
    // The folders in the way of the new one are not the product's maps: they stay, and the
    // installation says it could not be done.
    QTest::newRow("a folder of the missing map's name holds another map")
        << QStringList { east, "Norvanta Topo West|999|Other 2025.1.0" } << "DownloadMapPCPage" << false;
    QTest::newRow("the missing map's Info.xml is a folder")
        << QStringList { east, "Norvanta Topo West|folder|" } << "DownloadMapPCPage" << false;
    QTest::newRow("both there under other names: up to date")
        << QStringList { "Norvanta E|4101|Topo East 2025.1.0", "Norvanta W|4102|Topo West 2025.1.0" }
        << "NoPCUpdatesAvailablePage" << false;
    QTest::newRow("both there, older: the update")
        << QStringList { "Norvanta Topo East|4101|Topo East 2024.1", "Norvanta Topo West|4102|Topo West 2024.1" }
        << "PCUpdatesAvailablePage" << false;
}

// A product of two maps counts as installed only with both: a missing one is downloaded, however
// its folder was named, and the installation brings the whole product back.
void TestPcFlow::partlyInstalledProduct()
{
    QFETCH(QStringList, installed);
    QFETCH(QString, page);
    QFETCH(bool, installs);
    for (const QString& text : installed) {
        const MapEntry map = MapEntry::parse(text);
        if (map.id != QLatin1String("folder")) {
            TempHome::addMapFolder(map.folder, map.id, map.name);
            continue;
        }
        QVERIFY(QDir().mkpath(mapsFolder() + QLatin1Char('/') + map.folder + QStringLiteral("/Info.xml")));
    }
    const QString east = QStringLiteral("Norvanta Topo East|4101|Topo East 2025.1.0");
    const QString west = QStringLiteral("Norvanta Topo West|4102|Topo West 2025.1.0");
    QString md5;
    const QString url = publishArchive(mapArchive({ east, west }), &md5);
    useProduct(product(QStringLiteral("PC"), url, md5, { 4101, 4102 }));

    if (page == QLatin1String("DownloadMapPCPage") && !installs) {
        m_rig->popups().press(PopupAnswerer::Right);  // could not be installed: BACK
        m_rig->popups().press(PopupAnswerer::Left);   // Transfer To GPS: SKIP
    }
    m_rig->window().goTo(PageId::CloseGarminPage);
    QVERIFY(waitForPage(page));
    QVERIFY(m_rig->popups().records().isEmpty());
    if (page != QLatin1String("DownloadMapPCPage"))
        return;
    if (!installs) {
        QVERIFY(m_rig->popups().waitForAnswered(1, 20000));
        QCOMPARE(m_rig->popups().records().first().text, NotInstalled);
        QVERIFY(waitForGpsDataPage());
        QVERIFY(pcReports().isEmpty());
        return;
    }
    QVERIFY(waitForPage(QStringLiteral("InformNewPCVersionPage")));
    const QStringList state = mapsState();
    QVERIFY2(state.contains(QStringLiteral("Norvanta Topo East|4101|2025.1.0")), qPrintable(state.join(", ")));
    QVERIFY2(state.contains(QStringLiteral("Norvanta Topo West|4102|2025.1.0")), qPrintable(state.join(", ")));
    QTRY_COMPARE(pcReports().size(), 1);
}

void TestPcFlow::statusPageButtons_data()
{
    // The page is stored as an integer and converted back in the test.
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<QString>("next");
    QTest::newRow("UPDATE NOW") << int(PageId::PCUpdatesAvailablePage) << "UpdateNowButton" << "DownloadMapPCPage";
    QTest::newRow("SKIP the update") << int(PageId::PCUpdatesAvailablePage) << "SkipButton"
                                     << "MajorReleaseAvailablePage";
    QTest::newRow("REINSTALL MAP") << int(PageId::NoPCUpdatesAvailablePage) << "ReinstallButton"
                                   << "DownloadMapPCPage";
    QTest::newRow("NEXT when up to date") << int(PageId::NoPCUpdatesAvailablePage) << "NextButton"
                                          << "MajorReleaseAvailablePage";
    QTest::newRow("NEXT after the new version") << int(PageId::InformNewPCVersionPage) << "NextButton"
                                                << "MajorReleaseAvailablePage";
    QTest::newRow("SKIP MapInstall") << int(PageId::TransferToGPS2Page) << "SkipButton"
                                     << FlowWindow::expectedName(PageId::DownloadGPSDataPage);
    QTest::newRow("NEXT to MapInstall") << int(PageId::TransferToGPS2Page) << "NextButton" << "TransferToGPS3Page";
}

void TestPcFlow::statusPageButtons()
{
    QFETCH(int, page);
    QFETCH(QString, pressed);
    QFETCH(QString, next);
    useProduct(product(QStringLiteral("PC"), QString(), QString(), { 4101 }));
    QWidget* shown = m_rig->window().goTo(PageId(page));
    QTest::mouseClick(button(shown, pressed.toLatin1().constData()), Qt::LeftButton);
    // No waiting here: these buttons change the page before the click returns.
    QCOMPARE(m_rig->window().currentPageName(), next);
}

void TestPcFlow::corruptDigestOffersANewDownload_data()
{
    QTest::addColumn<bool>("upperCase");  // the right digest, in upper case
    QTest::newRow("another file's digest") << false;
    QTest::newRow("the digest in upper case is the same digest") << true;
}

void TestPcFlow::corruptDigestOffersANewDownload()
{
    QFETCH(bool, upperCase);
    if (upperCase) {
        QString md5;
        const QString url = publishArchive(mapArchive({ "Norvanta Topo North|4101|Topo North 2025.1" }), &md5);
        // The service may write the digest in capitals; the comparison must not depend on the
        // case, so this run has to go through without a single popup.
        useProduct(product(QStringLiteral("PC"), url, md5.toUpper(), { 4101 }));
        m_rig->window().goTo(PageId::DownloadMapPCPage);
        QVERIFY(waitForPage(QStringLiteral("InformNewPCVersionPage")));
        QVERIFY(m_rig->popups().records().isEmpty());
        QCOMPARE(mapsState(), QStringList { "Norvanta Topo North|4101|2025.1" });
        return;
    }
    // Slow enough files that the downloading text can be seen again after YES.
    QVERIFY(m_rig->restartService({ QStringLiteral("--delay"), QStringLiteral("/files/=400") }));
    installMaps({ "Norvanta Topo North|4101|Topo North 2024.1" });
    // Taken before the download starts, while there is no staging folder in the map folder.
    const QStringList before = mapsState();
    QString md5;
    const QString url = publishArchive(mapArchive({ "Norvanta Topo North|4101|Topo North 2025.1" }), &md5);
    // The archive itself is intact, but the published digest belongs to other bytes, so each
    // download of it fails the check.
    useProduct(product(QStringLiteral("PC"), url, TestCatalogue::md5Of("other"), { 4101 }));

    m_rig->popups().press(PopupAnswerer::Right);  // YES: download again
    m_rig->popups().press(PopupAnswerer::Left);   // NO: give up
    m_rig->popups().press(PopupAnswerer::Left);   // Transfer To GPS: SKIP
    QWidget* page = m_rig->window().goTo(PageId::DownloadMapPCPage);
    QVERIFY(m_rig->popups().waitForAnswered(1, 20000));
    // This text can only be seen between the first answer and the second popup, and shows that YES
    // really started over.
    QTRY_COMPARE(labelText(page, "InfoLabel"), Downloading);
    QVERIFY(m_rig->popups().waitForAnswered(2, 20000));
    for (int i = 0; i < 2; ++i) {
        const PopupRecord shown = m_rig->popups().records().at(i);
        QCOMPARE(shown.header, QStringLiteral("ERROR"));
        QCOMPARE(shown.text, Corrupt);
        QCOMPARE(shown.leftButton, QStringLiteral("NO"));
        QCOMPARE(shown.rightButton, QStringLiteral("YES"));
    }
    QVERIFY(waitForGpsDataPage());
    // Two requests: the first download and the one repeated after YES. A third would mean that NO
    // was not respected.
    QCOMPARE(m_rig->service().logLines().filter(QStringLiteral("\"GET /files/maps/alps.zip")).size(), 2);
    QCOMPARE(mapsState(), before);
    QVERIFY(pcReports().isEmpty());
}

void TestPcFlow::unusableArchive_data()
{
    QTest::addColumn<QByteArray>("zip");
    // The test publishes the digest of exactly the bytes in the table, so the digest check passes
    // in all rows and it is the unpacking that has to refuse the archive.
    const QByteArray good = mapArchive({ "Norvanta Topo North|4101|Topo North 2025.1" });
    QTest::newRow("damaged: cut in the middle") << good.left(good.size() / 2);
    QTest::newRow("not an archive at all") << QByteArray(8192, '\x5a');
    // These paths climb out of the folder they are unpacked into. The third begins with an
    // ordinary map folder, so looking at the start of a path is not enough to notice it.
    const QList<ZipFixture::Entry> hostile {
        { QStringLiteral("../../escaped-garmin.txt"), "out" },
        { QStringLiteral("../../../../../escaped-home.txt"), "out" },
        { QStringLiteral("Norvanta Topo North/../../Norvanta Escaped/Info.xml"), "out" },
    };
    // The bad entry follows a complete map with the product's own ID. The archive has to be turned
    // down as a whole, not installed without that entry.
    for (const ZipFixture::Entry& entry : hostile)
        QTest::newRow(qPrintable(QStringLiteral("zip-slip: ") + entry.path))
            << mapArchive({ "Norvanta Topo North|4101|Topo North 2025.1" }, { entry });
}

void TestPcFlow::unusableArchive()
{
    QFETCH(QByteArray, zip);
    installMaps({ "Norvanta Topo North|4101|Topo North 2024.1" });
    const QStringList before = mapsState();
    const QString garmin = QFileInfo(mapsFolder()).absolutePath();
    // The staging folder is left out because the download is allowed to write there. Any other
    // file in the home has to be the same before and after.
    const QStringList homeBefore = filesBelow(m_rig->home().path(), stagingFolder());
    QString md5;
    const QString url = publishArchive(zip, &md5);
    useProduct(product(QStringLiteral("PC"), url, md5, { 4101 }));

    m_rig->popups().press(PopupAnswerer::Left);  // NO
    m_rig->popups().press(PopupAnswerer::Left);  // Transfer To GPS: SKIP
    m_rig->window().goTo(PageId::DownloadMapPCPage);
    QVERIFY(m_rig->popups().waitForAnswered(1, 20000));
    QCOMPARE(m_rig->popups().records().first().text, Corrupt);
    QVERIFY(waitForGpsDataPage());

    // Nothing outside the staging folder changed, in the Garmin folders or anywhere in the home.
    QCOMPARE(mapsState(), before);
    QCOMPARE(filesBelow(m_rig->home().path(), stagingFolder()), homeBefore);
    // Looks from one level above the home, where a file that climbed out of the home altogether
    // would not appear in the comparison before.
    QVERIFY(filesBelow(QFileInfo(m_rig->home().path()).absolutePath()).filter(QStringLiteral("escaped")).isEmpty());
    QVERIFY(!QFileInfo::exists(garmin + QStringLiteral("/Norvanta Escaped")));
    QVERIFY(pcReports().isEmpty());
}

void TestPcFlow::failingMoveKeepsTheInstalledMap_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("obstacle");  // a regular file of this name in the map folder

    QTest::newRow("a file where a new map folder must go")
        << QStringList { "Norvanta Topo North 2024|4101|Topo North 2024.1" } << "Norvanta Topo South";
    QTest::newRow("a folder of another map with the new folder's name")
        << QStringList { "Norvanta Topo North 2024|4101|Topo North 2024.1", "Norvanta Topo South|555|Foreign 2020.1" }
        << "";
    // Setting the product's folder aside would take the other map along, and nothing brings it back.
    QTest::newRow("another map inside the product's folder")
        << QStringList { "Norvanta Topo North 2024|4101|Topo North 2024.1",
                         "Norvanta Topo North 2024/Norvanta Extra|555|Extra 2020.1" }
        << "";
}

void TestPcFlow::failingMoveKeepsTheInstalledMap()
{
    QFETCH(QStringList, installed);
    QFETCH(QString, obstacle);
    installMaps(installed);
    if (!obstacle.isEmpty()) {
        QFile file(mapsFolder() + QLatin1Char('/') + obstacle);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a folder");
    }
    const QStringList before = mapsState();
    const QStringList filesBefore = filesBelow(mapsFolder());
    useProduct(productOfBothMaps2025());

    m_rig->popups().press(PopupAnswerer::Right);  // the error: BACK
    m_rig->popups().press(PopupAnswerer::Left);   // Transfer To GPS: SKIP
    m_rig->window().goTo(PageId::DownloadMapPCPage);
    QVERIFY(m_rig->popups().waitForAnswered(1, 20000));
    QCOMPARE(m_rig->popups().records().first().header, QStringLiteral("ERROR"));
    QCOMPARE(m_rig->popups().records().first().text, NotInstalled);
    QVERIFY(waitForGpsDataPage());

    verifyInstalledMapKept(before, filesBefore);
}

void TestPcFlow::interruptedInstallationIsRestored()
{
    // A run that died mid-install left two maps set aside and a half-filled staging folder.
    const QString run = setAsideFolder() + QStringLiteral("/20250101-120000-000/");
    QDir().mkpath(run + QStringLiteral("Norvanta Topo North 2024"));
    TempHome::writeInfoXml(run + QStringLiteral("Norvanta Topo North 2024/Info.xml"), QStringLiteral("4101"),
                           QStringLiteral("Topo North 2024.1"));
    QDir().mkpath(run + QStringLiteral("Norvanta Foreign"));
    TempHome::writeInfoXml(run + QStringLiteral("Norvanta Foreign/Info.xml"), QStringLiteral("777"),
                           QStringLiteral("Foreign 2022.1"));
    QDir().mkpath(stagingFolder() + QStringLiteral("/Norvanta Half"));
    QFile junk(stagingFolder() + QStringLiteral("/Norvanta Half/junk.bin"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.close();

    useProduct(productOfBothMaps2025());
    m_rig->window().goTo(PageId::DownloadMapPCPage);
    QVERIFY(waitForPage(QStringLiteral("InformNewPCVersionPage")));

    // The product's old map came back and was then replaced; the other map is back in place.
    QCOMPARE(mapsState(), (QStringList { "Norvanta Foreign|777|2022.1", "Norvanta Topo North|4101|2025.1",
                                         "Norvanta Topo South|4102|2025.1" }));
    // The old copy is deleted behind the next page.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(setAsideFolder()), 30000);
    QTRY_COMPARE(pcReports().size(), 1);
}

void TestPcFlow::archiveWithoutTheProductsMaps_data()
{
    QTest::addColumn<QStringList>("archive");
    // The vendor's name is matched with its exact case, so a folder that starts with NORVANTA does
    // not count as one of the product's.
    QTest::newRow("the vendor's name spelt in capitals") << QStringList { "NORVANTA Topo North|4101|Topo North 2025.1" };
    QTest::newRow("a map whose ID is not the product's") << QStringList { "Norvanta Topo North|999|Topo North 2025.1" };
    // Leaves an archive that contains nothing but the stray file.
    QTest::newRow("no map folder at all") << QStringList();
}

// A packaging slip at the vendor: the archive is whole and its digest right, but none of its maps
// is one of the product's. The installed map stays, and no new version is reported.
void TestPcFlow::archiveWithoutTheProductsMaps()
{
    QFETCH(QStringList, archive);
    installMaps({ "Norvanta Topo North|4101|Topo North 2024.1", "Norvanta Legacy|300|Legacy 2019.1" });
    const QStringList before = mapsState();
    const QStringList filesBefore = filesBelow(mapsFolder());
    QString md5;
    const QString url = publishArchive(mapArchive(archive), &md5);
    // Map 300 is listed for removal and has to stay as well: without a new map to install, nothing
    // may be taken away.
    useProduct(product(QStringLiteral("PC"), url, md5, { 4101 }, { 300 }));

    m_rig->popups().press(PopupAnswerer::Left);  // try again? NO
    m_rig->popups().press(PopupAnswerer::Left);  // Transfer To GPS: SKIP
    m_rig->window().goTo(PageId::DownloadMapPCPage);
    QVERIFY(m_rig->popups().waitForAnswered(1, 20000));
    QCOMPARE(m_rig->popups().records().first().text, Corrupt);
    QVERIFY(waitForGpsDataPage());

    verifyInstalledMapKept(before, filesBefore);
}

void TestPcFlow::archiveMissingAnInstalledMap_data()
{
    QTest::addColumn<QByteArray>("zip");
    const QString east = QStringLiteral("Norvanta Topo East|4101|Topo East 2025.2.0");
    const QByteArray tiles(4096, 'w');
    QTest::newRow("the other map's Info.xml is a folder")
        << mapArchive({ east }, { { QStringLiteral("Norvanta Topo West/"), {} },
                                  { QStringLiteral("Norvanta Topo West/Info.xml/"), {} },
                                  { QStringLiteral("Norvanta Topo West/Info.xml/ID.txt"), "4102" },
                                  { QStringLiteral("Norvanta Topo West/gmap3d.img"), tiles } });
    QTest::newRow("the other map is not in the archive") << mapArchive({ east });
    QTest::newRow("the other map's Info.xml gives no ID")
        << mapArchive({ east, QStringLiteral("Norvanta Topo West||Topo West 2025.2.0") });
    QTest::newRow("the other map's folder holds another map")
        << mapArchive({ east, QStringLiteral("Norvanta Topo West|999|Topo West 2025.2.0") });
}

// A packaging slip that would cost the user a map: the archive is whole and brings one of the
// product's maps, but not the other installed one. Nothing is installed, nothing reported.
void TestPcFlow::archiveMissingAnInstalledMap()
{
    QFETCH(QByteArray, zip);
    installMaps({ "Norvanta Topo East|4101|Topo East 2025.1.0", "Norvanta Topo West|4102|Topo West 2025.1.0" });
    const QStringList before = mapsState();
    const QStringList filesBefore = filesBelow(mapsFolder());
    QString md5;
    const QString url = publishArchive(zip, &md5);
    QJsonObject json = product(QStringLiteral("PC"), url, md5, { 4101, 4102 });
    json.insert(QStringLiteral("latest_version_minor"), 2);
    useProduct(json);

    m_rig->popups().press(PopupAnswerer::Left);  // try again? NO
    m_rig->popups().press(PopupAnswerer::Left);  // Transfer To GPS: SKIP
    m_rig->window().goTo(PageId::PCUpdatesAvailablePage);
    QTest::mouseClick(button(m_rig->window().currentPage(), "UpdateNowButton"), Qt::LeftButton);
    QVERIFY(m_rig->popups().waitForAnswered(1, 20000));
    QCOMPARE(m_rig->popups().records().first().header, QStringLiteral("ERROR"));
    QCOMPARE(m_rig->popups().records().first().text, Corrupt);
    QVERIFY(waitForGpsDataPage());
    QCOMPARE(m_rig->popups().records().size(), 2);

    verifyInstalledMapKept(before, filesBefore);
}

// A user whose account is named like the vendor: another vendor's map that happens to carry the
// product's ID is neither taken for the installed version nor removed by the installation.
void TestPcFlow::homeNamedLikeTheVendor()
{
    // The old rig has to be gone before the new one is built. Assigning directly would construct
    // the second while the first still exists, and the first would be torn down after the second
    // had been set up.
    m_rig.reset();
    m_rig = std::make_unique<FlowRig>(QStringLiteral("Norvanta"));
    QVERIFY(m_rig->isServing());
    installBaseCamp();
    m_rig->openWindow();
    // If the path did not contain the vendor's name, the test would pass without testing anything.
    QVERIFY(mapsFolder().contains(QLatin1String("/Norvanta/")));
    // Its version is higher than the product's 2025.1.0, so taking it for the product's map would
    // open the up-to-date page instead of the download.
    installMaps({ "Garmin Topo|4101|Foreign 2026.1" });

    QString md5;
    const QString url = publishArchive(mapArchive({ "Norvanta Topo North|4101|Topo North 2025.1" }), &md5);
    m_rig->popups().press(PopupAnswerer::Left);  // Transfer To GPS: SKIP
    QWidget* firmware = runToFirmwarePage(product(QStringLiteral("PC"), url, md5, { 4101 }));
    QVERIFY(firmware);
    QTest::mouseClick(button(firmware, "NextButton"), Qt::LeftButton);
    // Nothing of the product is installed: straight to the download, not to a status page.
    QVERIFY(waitForPage(QStringLiteral("DownloadMapPCPage")));
    QVERIFY(waitForPage(QStringLiteral("InformNewPCVersionPage")));
    // Two maps with the same ID end up side by side, because the folder name decides which of them
    // is the product's.
    QCOMPARE(mapsState(), (QStringList { "Garmin Topo|4101|2026.1", "Norvanta Topo North|4101|2025.1" }));
}

void TestPcFlow::killedInstallationIsFinishedAtStart_data()
{
    QTest::addColumn<int>("killedAt");     // the step of the installation the process died after
    QTest::addColumn<bool>("newVersion");  // whether the new maps are what the next start finds
    // The replacement calls its checkpoint after: the journal is written (1); North is set aside
    // (2) and that is recorded (3); South likewise (4, 5); the new North is moved in (6, 7); the
    // new South (8, 9); the commit (10); each old copy deleted (11, 12); the journal removed (13).
    QTest::newRow("after the journal was written") << 1 << false;
    QTest::newRow("after the first folder was set aside") << 2 << false;
    QTest::newRow("between setting aside and moving in") << 5 << false;
    QTest::newRow("with one new folder moved in") << 6 << false;
    QTest::newRow("with both moved in, before the commit") << 9 << false;
    // The commit is the turning point: a run stopped at step 9 or earlier is rolled back to the
    // old maps, and one stopped at step 10 or later is completed with the new ones.
    QTest::newRow("right after the commit") << 10 << true;
    QTest::newRow("while the old copies were deleted") << 11 << true;
}

// The machine went down in the middle of an installation. The next start finds the old map
// complete (and offers the update again) or the new one complete (and says it is up to date),
// never a mixture, and nothing is left set aside or staged.
void TestPcFlow::killedInstallationIsFinishedAtStart()
{
    QFETCH(int, killedAt);
    QFETCH(bool, newVersion);
    const QStringList before = killInstallationAt(killedAt);
    // An empty list would mean that the replacement did not stop at the chosen step.
    QVERIFY(!before.isEmpty());

    m_rig->openWindow();  // the next start
    QCOMPARE(mapsState(), newVersion ? (QStringList { "Norvanta Other|999|2023.1", "Norvanta Topo North|4101|2025.1.0",
                                                      "Norvanta Topo South|4102|2025.1.0" })
                                     : before);
    QVERIFY(!QFileInfo::exists(setAsideFolder()));
    QVERIFY(!QFileInfo::exists(stagingFolder()));

    // The version is 2025.1.0, so the restored 2024.1 maps lead to the updates page and the new
    // 2025.1.0 maps to the up-to-date page.
    useProduct(product(QStringLiteral("PC"), QString(), QString(), { 4101, 4102 }));
    m_rig->window().goTo(PageId::CloseGarminPage);
    QVERIFY(waitForPage(newVersion ? QStringLiteral("NoPCUpdatesAvailablePage") : QStringLiteral("PCUpdatesAvailablePage")));
}

// A second start of the program (a double click on the icon) while this wizard is between two
// renames of its swap finds it running: it brings this window to the front and goes without
// taking the swap for a crashed one; the swap then completes.
void TestPcFlow::secondStartLeavesTheSwapAlone()
{
    SingleInstance first;
    QVERIFY(first.acquire());
    int raised = 0;
    connect(&first, &SingleInstance::raiseRequested, this, [&raised] { ++raised; });
    const PauseHook swap("CARTAVOLTA_PAUSE_SWAP");

    installMaps({ "Norvanta Topo North 2024|4101|Topo North 2024.1", "Norvanta Topo South 2024|4102|Topo South 2024.1" });
    QVERIFY(fillWith(mapsFolder() + QStringLiteral("/Norvanta Topo North 2024/my notes.txt"), 64));
    QVERIFY(pressUpdateNow(productOfBothMaps2025()));
    QVERIFY2(QTest::qWaitFor([&] { return swap.isPaused(); }, 60000), "the swap never came to its pause");

    const QString root = QFileInfo(mapsFolder()).absolutePath();
    const QStringList filesDuringSwap = filesBelow(root);
    QStringList journals;
    for (const QString& line : filesDuringSwap) {
        if (line.contains(QStringLiteral(".cartavolta-journal.json ")))
            journals << line.left(line.lastIndexOf(QLatin1Char(' ')));
    }
    QCOMPARE(journals.size(), 1);
    QFile journalFile(journals.first());
    QVERIFY(journalFile.open(QIODevice::ReadOnly));
    const QByteArray journal = journalFile.readAll();
    journalFile.close();
    QVERIFY(QFileInfo::exists(stagingFolder()));

    WizardProcess second;
    QVERIFY(second.start());
    // Whatever it does to the swap shows before it goes, if it goes at all.
    QTest::qWaitFor([&] { return !second.isRunning() || filesBelow(root) != filesDuringSwap; }, 60000);
    QCOMPARE(filesBelow(root), filesDuringSwap);
    QVERIFY2(second.waitForExit(60000), "the second start did not go");
    QVERIFY2(second.exitedNormally() && second.exitCode() == 0, second.output().constData());
    QCOMPARE(raised, 1);
    QCOMPARE(filesBelow(root), filesDuringSwap);
    QVERIFY(journalFile.open(QIODevice::ReadOnly));
    QCOMPARE(journalFile.readAll(), journal);
    journalFile.close();

    swap.resume();
    QVERIFY(waitForPage(QStringLiteral("InformNewPCVersionPage"), 60000));
    QCOMPARE(mapsState(), (QStringList { "Norvanta Topo North|4101|2025.1", "Norvanta Topo South|4102|2025.1" }));
    // The old copy is deleted behind the next page.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(setAsideFolder()), 30000);
    QTRY_COMPARE(pcReports().size(), 1);
}

// Once the new map is in place (the swap's journal committed) the user is not held on
// "Installing..." while the old copy is deleted: here the deletion is held at its start, and the
// page still moves on, the new map complete, the report sent. The old copy goes behind it.
void TestPcFlow::pageMovesOnWhileTheOldCopyIsDeleted()
{
    const PauseHook deletion("CARTAVOLTA_PAUSE_SET_ASIDE_DELETION");

    installMaps({ "Norvanta Topo North 2024|4101|Topo North 2024.1", "Norvanta Topo South 2024|4102|Topo South 2024.1" });
    QVERIFY(pressUpdateNow(productOfBothMaps2025()));

    QVERIFY(waitForPage(QStringLiteral("InformNewPCVersionPage"), 60000));
    QVERIFY2(deletion.isPaused(), "the deletion of the old copy has begun");
    QVERIFY2(QFileInfo::exists(setAsideFolder()), "the old copy is still being deleted");
    const QStringList newMap { "Norvanta Topo North|4101|2025.1", "Norvanta Topo South|4102|2025.1" };
    QCOMPARE(mapsState(), newMap);
    QTRY_COMPARE(pcReports().size(), 1);

    deletion.resume();
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(setAsideFolder()), 30000);
    QCOMPARE(mapsState(), newMap);
}

// An old copy that nothing can delete (a file in use, a folder of another owner) stays with its
// committed journal and every start tries again; the user is told once where it is and how
// much it holds, and the starts after that try again without a word.
void TestPcFlow::undeletableSetAsideCopyIsToldOnce()
{
    m_rig->closeWindow();
    QVERIFY(!killInstallationAt(10).isEmpty());  // committed, the old copies not yet deleted
    const QString run =
        QDir(setAsideFolder()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).value(0).absoluteFilePath();
    QVERIFY(!run.isEmpty());
    auto stuck = std::make_unique<ProtectedFile>(run + QStringLiteral("/Norvanta Topo North 2024/in use.img"));
    if (!stuck->isProtected())
        QSKIP("no file can be protected from deletion here");
    const QStringList newMaps { "Norvanta Other|999|2023.1", "Norvanta Topo North|4101|2025.1.0",
                                "Norvanta Topo South|4102|2025.1.0" };

    for (int start = 1; start <= 3; ++start) {
        if (start == 3)
            stuck.reset();  // whatever held it let go
        m_rig->openWindow();
        // One answer queued at every start: a popup that should not come is seen, not left open.
        m_rig->popups().press(PopupAnswerer::Right);
        QTest::mouseClick(button(m_rig->window().currentPage(), "EnglishButton"), Qt::LeftButton);
        QVERIFY(waitForPage(QStringLiteral("InstallUpdateUninstallPage")));
        QCOMPARE(mapsState(), newMaps);
        if (start == 1) {
            QCOMPARE(m_rig->popups().records().size(), 1);
            const PopupRecord told = m_rig->popups().records().first();
            QCOMPARE(told.header, QStringLiteral("REPLACED MAP NOT DELETED"));
            qint64 bytes = 0;
            for (const QString& line : filesBelow(run))
                bytes += line.mid(line.lastIndexOf(QLatin1Char(' ')) + 1).toLongLong();
            QVERIFY2(told.text.contains(QStringLiteral("<b>%1</b> (%2)").arg(run, QLocale().formattedDataSize(bytes))),
                     qPrintable(told.text));
            QCOMPARE(told.rightButton, QStringLiteral("OK"));
        } else {
            QCOMPARE(m_rig->popups().records().size(), 0);
        }
        QCOMPARE(QFileInfo::exists(run), start < 3);
        QVERIFY(!QFileInfo::exists(run + QStringLiteral("/Norvanta Topo South 2024")));
        m_rig->closeWindow();
    }
    QVERIFY(!QFileInfo::exists(setAsideFolder()));
}

// The recovery runs off the GUI thread while the window is up. A language chosen meanwhile
// leads on only once it is done: the list of installed maps (for the uninstall choice) is read
// from the map folder as the recovery left it, never from the half-replaced one.
void TestPcFlow::mapsAreReadOnlyAfterTheRecovery()
{
    m_rig->closeWindow();
    const QStringList before = killInstallationAt(6);  // one new folder moved in, nothing committed
    QVERIFY(!before.isEmpty());

    // Holds the queue's thread until released, and releases it whatever way the test ends.
    auto released = std::make_shared<std::atomic<bool>>(false);
    const std::shared_ptr<void> release(nullptr, [released](void*) { *released = true; });
    platform::FileWorkQueue::instance()->run([released] {
        while (!*released)
            QThread::msleep(5);
        return true;
    });
    // As the program starts.
    finishInterruptedInstallation();
    auto window = std::make_unique<MainWindow>();
    RunProperties::setVersionChecked(window.get(), true);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto* container = window->findChild<QStackedWidget*>(QStringLiteral("ContainerWidget"));
    QVERIFY(container);
    const auto pageName = [container] {
        return container->currentWidget() ? container->currentWidget()->objectName() : QString();
    };
    QTRY_COMPARE(pageName(), QStringLiteral("ChooseLanguagePage"));

    QTest::mouseClick(button(container->currentWidget(), "EnglishButton"), Qt::LeftButton);
    QTest::qWait(300);
    QCOMPARE(pageName(), QStringLiteral("ChooseLanguagePage"));
    // The window answers meanwhile; a second click changes nothing.
    QTest::mouseClick(button(container->currentWidget(), "EnglishButton"), Qt::LeftButton);
    QTest::qWait(100);
    QCOMPARE(pageName(), QStringLiteral("ChooseLanguagePage"));
    QVERIFY2(QFileInfo::exists(setAsideFolder()), "the recovery is still waiting");

    *released = true;
    QTRY_COMPARE(pageName(), QStringLiteral("InstallUpdateUninstallPage"));
    QCOMPARE(mapsState(), before);
    QStringList listed = Core::instance()->installedMapFolders();
    listed.sort();
    QCOMPARE(listed, (QStringList { "Norvanta Other", "Norvanta Topo North 2024", "Norvanta Topo South 2024" }));
    QVERIFY(!QFileInfo::exists(setAsideFolder()));
    QVERIFY(!QFileInfo::exists(stagingFolder()));
    window.reset();
    platform::FileWorkQueue::instance()->waitUntilDone();
}

void TestPcFlow::stagingFolderOfItsOwnIsEmptiedAtStart_data()
{
    QTest::addColumn<bool>("fileSystemOfItsOwn");  // else a folder of the same disk mounted there
    QTest::newRow("a file system of its own") << true;
    QTest::newRow("a folder of the same disk mounted there") << false;
}

// The user gave the staging folder a file system of its own. What a killed run left there (the
// archive, the unpacked copies) goes at the next start, the mount point stays; a mount below it
// would be left alone (see the removal's tests).
void TestPcFlow::stagingFolderOfItsOwnIsEmptiedAtStart()
{
    QFETCH(bool, fileSystemOfItsOwn);
    m_rig->closeWindow();
    platform::FileWorkQueue::instance()->waitUntilDone();
    const QString shared = m_rig->home().path() + QStringLiteral("/staging-disk");
    if (fileSystemOfItsOwn) {
        m_volume = std::make_unique<SmallVolume>(stagingFolder(), 8 << 20);
        if (!m_volume->isMounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: %1").arg(m_volume->errorString())));
    } else {
        QVERIFY(QDir().mkpath(shared));
        m_bind = std::make_unique<BindMount>(shared, stagingFolder());
        if (!m_bind->isMounted())
            QSKIP(qPrintable(QStringLiteral("cannot bind-mount a folder: %1").arg(m_bind->errorString())));
    }
    const QStringList left { QStringLiteral("map_file.zip"), QStringLiteral("Norvanta Topo North/Info.xml"),
                             QStringLiteral("Norvanta Topo North/tiles/0001.img") };
    for (const QString& file : left) {
        const QString path = stagingFolder() + QLatin1Char('/') + file;
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(QByteArray(4096, 'm')) == 4096);
    }
    const QStringList mapsBefore = mapsState();

    m_rig->openWindow();  // the next start
    platform::FileWorkQueue::instance()->waitUntilDone();
    QVERIFY2(QFileInfo(stagingFolder()).isDir(), "the mount point stays");
    QCOMPARE(QDir(stagingFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList());
    if (!fileSystemOfItsOwn)
        QCOMPARE(QDir(shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(mapsState(), mapsBefore);
}

// The map's volume fills up while the map is unpacked (a small archive of a big map). The user is
// told so, in words of its own, and not that the map is corrupt; the installed map stays as it
// was; once room is made, TRY AGAIN unpacks the verified archive again and installs it.
void TestPcFlow::fullDiskWhileUnpacking()
{
    // The sizes fit together as follows: of 24 MiB the filler takes 12, so the 16 MiB map file
    // cannot be unpacked. With the filler gone it fits and leaves about 8 MiB.
    if (!mountSmallGarminVolume(24 << 20))
        QSKIP("needs the right to mount a small file system");
    installMaps({ "Norvanta Topo North|4101|Topo North 2024.1" });
    const QStringList before = mapsState();
    const QStringList filesBefore = filesBelow(mapsFolder());
    const QString filler = QFileInfo(mapsFolder()).absolutePath() + QStringLiteral("/filler.bin");
    QVERIFY(fillWith(filler, 12 << 20));
    QString md5;
    // The map file is 16 MiB of zero bytes, which compress to very little. The archive thus passes
    // the check made before the download, which goes by the archive's size, and the disk fills up
    // while unpacking.
    const QString url = publishArchive(
        mapArchive({ "Norvanta Topo North|4101|Topo North 2025.1" },
                   { { QStringLiteral("Norvanta Topo North/tiles.img"), QByteArray(16 << 20, '\0') } }),
        &md5);
    useProduct(product(QStringLiteral("PC"), url, md5, { 4101 }));

    QStringList mapsWhenAsked;
    QStringList filesWhenAsked;
    // The state is recorded first, then room is made, then the button is clicked, because the
    // second attempt begins with the click.
    m_rig->popups().handle([&](PopupDialog* dialog) {
        mapsWhenAsked = mapsState();
        // The staging folder is excluded since it may hold a partly unpacked map at this moment.
        filesWhenAsked = filesBelow(mapsFolder(), stagingFolder());
        QFile::remove(filler);  // the user makes room
        dialog->findChild<QPushButton*>(QStringLiteral("RightPopupButton"))->click();
    });
    m_rig->popups().press(PopupAnswerer::Left);  // Transfer To GPS: SKIP
    m_rig->window().goTo(PageId::DownloadMapPCPage);
    QVERIFY(m_rig->popups().waitForAnswered(1, 30000));
    const PopupRecord full = m_rig->popups().records().first();
    QCOMPARE(full.header, QStringLiteral("ERROR"));
    QCOMPARE(full.text, DiskFull.arg(QFileInfo(mapsFolder()).absolutePath()));
    QCOMPARE(full.leftButton, QStringLiteral("CANCEL"));
    QCOMPARE(full.rightButton, QStringLiteral("TRY AGAIN"));
    // While the user is asked, the installed map is exactly as it was.
    QCOMPARE(mapsWhenAsked, withStaging(before));
    QCOMPARE(filesWhenAsked, filesBefore);

    QVERIFY(waitForPage(QStringLiteral("InformNewPCVersionPage"), 30000));
    QCOMPARE(mapsState(), QStringList { "Norvanta Topo North|4101|2025.1" });
    // The full size shows that the second attempt wrote the file from the start to its end and did
    // not keep a truncated piece from the first.
    QCOMPARE(QFileInfo(mapsFolder() + QStringLiteral("/Norvanta Topo North/tiles.img")).size(), qint64(16 << 20));
    QTRY_COMPARE(pcReports().size(), 1);
    // One request in total: TRY AGAIN works from the archive already downloaded and checked.
    QCOMPARE(m_rig->service().logLines().filter(QStringLiteral("\"GET /files/maps/alps.zip")).size(), 1);
}

// The archive and the unpacked map go to the Garmin folder's volume, not to the temporary
// folder's: that is the volume whose room is checked, three times the archive's size.
void TestPcFlow::freeSpaceIsCheckedWhereTheMapGoes()
{
    // With 8 of 16 MiB filled, about 8 are free. The archive is a little over 3 MiB and needs
    // three times that, more than 9, so the check refuses. Removing the filler leaves enough.
    if (!mountSmallGarminVolume(16 << 20))
        QSKIP("needs the right to mount a small file system");
    const QString filler = QFileInfo(mapsFolder()).absolutePath() + QStringLiteral("/filler.bin");
    QVERIFY(fillWith(filler, 8 << 20));
    // Every byte is set by the loop, so nothing uninitialized gets into the archive.
    QByteArray tiles(3 << 20, Qt::Uninitialized);
    for (int i = 0; i < tiles.size(); ++i)
        tiles[i] = char((i * 2654435761u) >> 13);
    QString md5;
    // Stored without compression, so that the archive really is as large as the map file; the
    // check goes by that size.
    const QString url = publishArchive(
        mapArchive({ "Norvanta Topo North|4101|Topo North 2025.1" },
                   { { QStringLiteral("Norvanta Topo North/tiles.img"), tiles, ZipFixture::Method::Stored } }),
        &md5);
    useProduct(product(QStringLiteral("PC"), url, md5, { 4101 }));

    m_rig->popups().handle([&](PopupDialog* dialog) {
        QFile::remove(filler);
        dialog->findChild<QPushButton*>(QStringLiteral("RightPopupButton"))->click();
    });
    m_rig->popups().press(PopupAnswerer::Left);  // Transfer To GPS: SKIP
    m_rig->window().goTo(PageId::DownloadMapPCPage);
    QVERIFY(m_rig->popups().waitForAnswered(1, 20000));
    // This message names the map folder, unlike the one for a disk that fills up while unpacking,
    // which names the folder above it.
    QCOMPARE(m_rig->popups().records().first().text,
             QStringLiteral("Not enough free space on main drive for download and installation.<br/>Map folder: <b>%1</b>")
                 .arg(mapsFolder()));
    QVERIFY(waitForPage(QStringLiteral("InformNewPCVersionPage")));
    QCOMPARE(mapsState(), QStringList { "Norvanta Topo North|4101|2025.1" });
}

void TestPcFlow::failedReportIsSentOnceMore()
{
    // The failed report's popup stays a while: its reply never goes inside its own signal.
    const ReplyEmissions emissions;
    QString md5;
    const QString url = publishArchive(mapArchive({ "Norvanta Topo North|4101|Topo North 2025.1" }), &md5);
    const QJsonObject json = product(QStringLiteral("PC"), url, md5, { 4101 });
    useProduct(json);
    // The service refuses reports for keys it does not know: the first report fails. The key is
    // known again by the time the user closes the error, so the repeat is recorded.
    const QString productFile = m_rig->catalogue().path() + QStringLiteral("/products/") + ProductKey + QStringLiteral(".json");
    QVERIFY(QFile::remove(productFile));
    m_rig->popups().handle([&](PopupDialog* dialog) {
        m_rig->catalogue().addProduct(ProductKey, json);
        QTest::qWait(300);
        dialog->findChild<QPushButton*>(QStringLiteral("RightPopupButton"))->click();
    });

    m_rig->window().goTo(PageId::DownloadMapPCPage);
    QVERIFY(m_rig->popups().waitForAnswered(1, 20000));
    QCOMPARE(m_rig->popups().records().first().header, QStringLiteral("ERROR"));
    QCOMPARE(m_rig->popups().records().first().text, ReportFailed);
    QVERIFY(waitForPage(QStringLiteral("InformNewPCVersionPage")));
    QCOMPARE(mapsState(), QStringList { "Norvanta Topo North|4101|2025.1" });

    QTRY_COMPARE(pcReports().size(), 1);
    QCOMPARE(pcReports().first().values.value(QStringLiteral("pc_version_major")), QStringLiteral("2025"));
    QTRY_COMPARE(m_rig->service().logLines().filter(QStringLiteral("action=update_info_pc")).size(), 2);
    QCOMPARE(m_rig->service().logLines().filter(QStringLiteral("action=update_info_pc")).first().section(QLatin1Char('"'), 2).trimmed().left(3),
             QStringLiteral("400"));
    QVERIFY2(emissions.destroyedMidSignal().isEmpty(), qPrintable(emissions.destroyedMidSignal().join(QStringLiteral(", "))));
}

// The service takes the version report and never answers: after the report's deadline the user
// hears that it failed, and the flow goes on as after any failed report.
void TestPcFlow::silentServiceDoesNotHoldTheReport()
{
    // Only the paths of the interface are held back, so the archive below /files/ still arrives
    // normally and the installation is over before the report gets stuck.
    QVERIFY(m_rig->restartService({ QStringLiteral("--delay"), QStringLiteral("/api/v2/=120000") }));
    QString md5;
    // Published after the restart, so that the address is formed from the service as it now runs.
    const QString url = publishArchive(mapArchive({ "Norvanta Topo North|4101|Topo North 2025.1" }), &md5);
    useProduct(product(QStringLiteral("PC"), url, md5, { 4101 }));
    m_rig->popups().press(PopupAnswerer::Right);
    m_rig->window().goTo(PageId::DownloadMapPCPage);
    // Has to be longer than the report's own deadline, after which the error appears.
    QVERIFY(m_rig->popups().waitForAnswered(1, 40000));
    QCOMPARE(m_rig->popups().records().first().text, ReportFailed);
    QVERIFY(waitForPage(QStringLiteral("InformNewPCVersionPage")));
    // A failed report does not undo the installation.
    QCOMPARE(mapsState(), QStringList { "Norvanta Topo North|4101|2025.1" });
}

// The report's answer is never read, and neither the report nor its repeat takes in more than the
// cap on answers, whatever the service sends: both stop short of an answer far larger than the
// cap, and the flow goes on as after any failed report.
void TestPcFlow::oversizedReportAnswers_data()
{
    QTest::addColumn<bool>("announced");
    QTest::newRow("length announced") << true;
    QTest::newRow("length not announced") << false;
}

void TestPcFlow::oversizedReportAnswers()
{
    QFETCH(bool, announced);
    QString md5;
    const QString url = publishArchive(mapArchive({ "Norvanta Topo North|4101|Topo North 2025.1" }), &md5);
    useProduct(product(QStringLiteral("PC"), url, md5, { 4101 }));
    const OversizedService service(announced);
    QVERIFY(service.isReady());

    m_rig->popups().press(PopupAnswerer::Right);
    m_rig->window().goTo(PageId::DownloadMapPCPage);
    QVERIFY(m_rig->popups().waitForAnswered(1, 40000));
    QCOMPARE(m_rig->popups().records().first().text, ReportFailed);
    QVERIFY(waitForPage(QStringLiteral("InformNewPCVersionPage")));
    QCOMPARE(mapsState(), QStringList { "Norvanta Topo North|4101|2025.1" });
    QTRY_COMPARE(service.gets(), 2);

    // Both answers ended by the wizard, each after a few megabytes at most (what the sockets
    // hold besides the cap).
    QTRY_COMPARE_WITH_TIMEOUT(service.openConnections(), 0, 20000);
    QVERIFY2(service.bytesSent() < OversizedService::AnswerSize / 2, qPrintable(QString::number(service.bytesSent())));
}

// The name comes from the service: placeholders in it are its own characters.
void TestPcFlow::productNameIsShownAsWritten()
{
    QJsonObject json = product(QStringLiteral("PC"), QString(), QString(), { 4101 });
    // Contains both things that could go wrong: placeholders that a later arg() would fill in, and
    // tags that a rich-text label would interpret.
    json.insert(QStringLiteral("product_name"), QStringLiteral("Topo %2 <b>%3</b>"));
    useProduct(json);
    QWidget* page = m_rig->window().goTo(PageId::InformNewPCVersionPage);
    // Rendering the text shows what the user sees. Had the name been inserted without escaping,
    // its bold tags would be missing from the plain text.
    QTextDocument shown;
    shown.setHtml(labelText(page, "InfoLabel"));
    // Zero-width spaces are invisible to the user but would break up the name in the search below.
    const QString text = shown.toPlainText().remove(QChar(0x200B));
    QVERIFY2(text.contains(QStringLiteral("Topo %2 <b>%3</b>")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("version 2025.1.0")), qPrintable(text));
}

void TestPcFlow::majorRelease_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("majorRelease");  // 0: none announced
    QTest::newRow("24.2.0 with a major release 25") << "PC" << 25;
    QTest::newRow("no major release: the transfer question") << "PC" << 0;
    QTest::newRow("card product: no transfer question") << "SD" << 0;
    QTest::newRow("card product with a major release") << "SD" << 25;
}

void TestPcFlow::majorRelease()
{
    QFETCH(QString, format);
    QFETCH(int, majorRelease);
    QJsonObject json = product(format, QString(), QString(), { 4101 }, {}, majorRelease);
    // Makes the installed generation 24.2.0, older than the announced release 25.
    json.insert(QStringLiteral("latest_version_major"), 24);
    json.insert(QStringLiteral("latest_version_minor"), 2);
    useProduct(json);
    const bool pc = format == QLatin1String("PC");

    QElapsedTimer shown;
    // Stays negative if the question never comes up.
    qint64 askedAfter = -1;
    bool emptyMeanwhile = false;
    if (pc) {
        // Card products get no handler: for them a popup would be an error, and the check further
        // down wants none at all.
        m_rig->popups().handle([&](PopupDialog* dialog) {
            askedAfter = shown.elapsed();
            // Looked at while the question is open, since afterwards the page has been left. It
            // has to be true in the row with a major release too, so the page must clear its
            // content again after SKIP.
            emptyMeanwhile = !button(m_rig->window().currentPage(), "SkipButton")->isVisible()
                             && !m_rig->window().currentPage()->findChild<QLabel*>(QStringLiteral("InfoLabel"))->isVisible();
            dialog->findChild<QPushButton*>(QStringLiteral("RightPopupButton"))->click();
        });
    }
    // Started before the page is opened, so that the measured time includes the opening.
    shown.start();
    QWidget* page = m_rig->window().goTo(PageId::MajorReleaseAvailablePage);
    QCOMPARE(page->objectName(), QStringLiteral("MajorReleaseAvailablePage"));
    QVERIFY(!button(page, "SkipButton")->isVisible());

    if (majorRelease > 0) {
        QTRY_VERIFY(button(page, "SkipButton")->isVisible());
        const QString bold = QStringLiteral("<span style=\" font-weight:600;\">");
        const QString text = labelText(page, "InfoLabel");
        // The major number alone is shown, so 24.2.0 appears as 24.
        QVERIFY2(text.contains(QStringLiteral("Your version: ") + bold + QStringLiteral("24</span>")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Available version: ") + bold + QStringLiteral("25</span>")),
                 qPrintable(text));
        for (const char* name : { "HeaderLabel", "InfoLabel" })
            QVERIFY(page->findChild<QLabel*>(QLatin1String(name))->isVisible());
        QVERIFY(button(page, "LearMoreButton")->isVisible());
        QVERIFY(button(page, "WhatsChangedButton")->isVisible());
        QCOMPARE(button(page, "LearMoreButton")->height(), 65);
        // Set up just before the two clicks to collect the addresses they open.
        UrlRecorder browser;
        QTest::mouseClick(button(page, "LearMoreButton"), Qt::LeftButton);
        QTest::mouseClick(button(page, "WhatsChangedButton"), Qt::LeftButton);
        QCOMPARE(browser.opened(), (QList<QUrl> { m_rig->service().rootUrl().resolved(QUrl("major-release")),
                                                  m_rig->service().rootUrl().resolved(QUrl("changelog")) }));
        // Opening the links must not end the page; only SKIP leads on.
        QCOMPARE(m_rig->window().currentPage(), page);
        QTest::mouseClick(button(page, "SkipButton"), Qt::LeftButton);
    }

    if (!pc) {
        QVERIFY(waitForGpsDataPage());
        QVERIFY(m_rig->popups().records().isEmpty());
        return;
    }
    QVERIFY(waitForPage(QStringLiteral("TransferToGPS2Page")));
    const PopupRecord question = m_rig->popups().records().first();
    QCOMPARE(question.header, QStringLiteral("TRANSFER TO GPS"));
    QCOMPARE(question.text, QStringLiteral("Would you like to transfer your map(s) now to your GPS using Garmin "
                                           "MapInstall? You can always do so later."));
    QCOMPARE(question.leftButton, QStringLiteral("SKIP"));
    QCOMPARE(question.rightButton, QStringLiteral("YES"));
    QVERIFY(emptyMeanwhile);
    // Without a release the question must not appear while the page is still being opened, but
    // after a short pause. With a release the time also covers the clicks above and says nothing.
    if (majorRelease == 0)
        QVERIFY2(askedAfter >= 50, qPrintable(QString::number(askedAfter)));
}

void TestPcFlow::transferToGps3StartsMapInstall()
{
    // The page is opened directly, without the earlier pages of the flow, so the detection is run
    // here first.
    QVERIFY(Core::instance()->detectBaseCamp());
    useProduct(product(QStringLiteral("PC"), QString(), QString(), { 4101 }));
    QWidget* page = m_rig->window().goTo(PageId::TransferToGPS3Page);
    QVERIFY2(labelText(page, "InfoLabel").contains(QStringLiteral("please run it from the Start Menu.")),
             qPrintable(labelText(page, "InfoLabel")));
    // Exactly one command: opening this page starts MapInstall and does not close BaseCamp.
    QTRY_COMPARE(m_wine->calls().size(), 1);
    const QString started = m_wine->calls().first();
    // Two places are accepted for the program, a folder of its own or the Garmin folder itself.
    QVERIFY2(started.endsWith(QStringLiteral("/Garmin/MapInstall/MapInstall.exe"))
                 || started.endsWith(QStringLiteral("/Garmin/MapInstall.exe")),
             qPrintable(started));
    QVERIFY2(!started.contains(QLatin1Char('"')), "started by its path, not its quoted form");
    QTest::mouseClick(button(page, "ContinueButton"), Qt::LeftButton);
    QVERIFY(waitForGpsDataPage());
}

void TestPcFlow::continueWhenMapInstallNeverStarted()
{
    // Has to come before the page opens, since the page starts MapInstall on its own.
    WineRecorder::makeUnavailable();
    useProduct(product(QStringLiteral("PC"), QString(), QString(), { 4101 }));
    QWidget* page = m_rig->window().goTo(PageId::TransferToGPS3Page);
    QTest::qWait(300);  // past the start, which fails silently
    QCOMPARE(m_rig->window().currentPage(), page);
    // A failed start is not reported to the user; the text on the page already says how to run the
    // program by hand.
    QVERIFY(m_rig->popups().records().isEmpty());
    QCOMPARE(button(page, "ContinueButton")->height(), 65);
    QTest::mouseClick(button(page, "ContinueButton"), Qt::LeftButton);
    QVERIFY(waitForGpsDataPage());
}

void TestPcFlow::programStartsOnceThePageIsPainted_data()
{
    QTest::addColumn<int>("pageId");
    QTest::addColumn<QString>("program");
    QTest::newRow("MapInstall") << int(PageId::TransferToGPS3Page) << QStringLiteral("/MapInstall.exe");
    QTest::newRow("BaseCamp installer") << int(PageId::InstallBaseCampPage) << QStringLiteral("/install_basecamp.exe");
}

void TestPcFlow::programStartsOnceThePageIsPainted()
{
    // Wine may take seconds to bring a program up: the page that starts it must be on screen
    // by then, its text painted, not a blank window waiting for the program.
    QFETCH(int, pageId);
    QFETCH(QString, program);
    QVERIFY(Core::instance()->detectBaseCamp());
    useProduct(product(QStringLiteral("PC"), QString(), QString(), { 4101 }));
    std::unique_ptr<QWidget> page(createPage(PageId(pageId)));
    QVERIFY(page);
    bool painted = false;
    auto* text = page->findChild<QLabel*>(QStringLiteral("InfoLabel"));
    QVERIFY(text);
    EventWatcher paints(text, QEvent::Paint, [&painted] { painted = true; });
    // Kept off screen well past any fixed delay: nothing starts.
    QTest::qWait(600);
    QVERIFY(m_wine->calls().isEmpty());

    page->resize(800, 600);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    QVERIFY(m_wine->waitForCalls(1));
    QVERIFY(painted);
    QVERIFY2(m_wine->calls().first().endsWith(program), qPrintable(m_wine->calls().first()));
}

void TestPcFlow::demoCatalogueLeadsToTheUpdatePage()
{
    // The demo's catalogue, walked as its README says: last year's map first, then this year's
    // is an update, and once installed it is up to date.
    QProcess generator;
    generator.start(ServiceLauncher::serviceBinary(), { QStringLiteral("generate-sample"), m_rig->catalogue().path() });
    QVERIFY(generator.waitForFinished(30000));
    QCOMPARE(generator.exitCode(), 0);
    QTest::mouseClick(button(m_rig->window().currentPage(), "EnglishButton"), Qt::LeftButton);
    QVERIFY(waitForPage(QStringLiteral("HighSpeedConnectionRequiredPage")));
    QTest::mouseClick(button(m_rig->window().currentPage(), "NextButton"), Qt::LeftButton);

    const auto install = [this](const char* key, const char* statusPage) {
        QVERIFY(waitForPage(QStringLiteral("ProductLookupPage")));
        auto* edit = m_rig->window().currentPage()->findChild<QLineEdit*>(QStringLiteral("ProductKeyEdit"));
        QVERIFY(edit);
        QTest::keyClicks(edit, QLatin1String(key));
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(waitForPage(QStringLiteral("UpdateFirmwarePage")));
        QTest::mouseClick(button(m_rig->window().currentPage(), "NextButton"), Qt::LeftButton);
        if (statusPage) {
            QVERIFY(waitForPage(QLatin1String(statusPage)));
            const QString versions = labelText(m_rig->window().currentPage(), "InfoLabel");
            QVERIFY2(versions.contains(QStringLiteral("2024.3.0")) && versions.contains(QStringLiteral("2025.1.0")),
                     qPrintable(versions));
            QTest::mouseClick(button(m_rig->window().currentPage(), "UpdateNowButton"), Qt::LeftButton);
        }
        QVERIFY(waitForPage(QStringLiteral("InformNewPCVersionPage"), 60000));
        // On through the last page's "Update Another Product".
        QTest::mouseClick(button(m_rig->window().goTo(PageId::ThankYouPage), "UpdateAnotherButton"), Qt::LeftButton);
    };
    install("DEMO-PC-2024", nullptr);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(mapsState(), QStringList({ QStringLiteral("Norvanta Topo Alps North|4101|2024.3.0"),
                                        QStringLiteral("Norvanta Topo Alps South|4102|2024.3.0") }));
    install("DEMO-PC-2025", "PCUpdatesAvailablePage");
    if (QTest::currentTestFailed())
        return;

    QVERIFY(waitForPage(QStringLiteral("ProductLookupPage")));
    auto* edit = m_rig->window().currentPage()->findChild<QLineEdit*>(QStringLiteral("ProductKeyEdit"));
    QTest::keyClicks(edit, QStringLiteral("DEMO-PC-2025"));
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(waitForPage(QStringLiteral("UpdateFirmwarePage")));
    QTest::mouseClick(button(m_rig->window().currentPage(), "NextButton"), Qt::LeftButton);
    QVERIFY(waitForPage(QStringLiteral("NoPCUpdatesAvailablePage")));
}

void TestPcFlow::closingBaseCampIsShownWhileWineIsSlow()
{
    // Wine preparing a new prefix takes seconds before BaseCamp's closing even starts: the page
    // in front of the user meanwhile says what is going on.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString started = dir.filePath(QStringLiteral("started"));
    QFile script(dir.filePath(QStringLiteral("slow wine")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ntouch '" + started.toUtf8() + "'\nsleep 2\nexit 0\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const ScopedWine slowWine(script.fileName());

    useProduct(product(QStringLiteral("PC"), QString(), QString(), { 4101 }));
    QWidget* page = m_rig->window().goTo(PageId::CloseGarminPage);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), 10000);
    QCOMPARE(m_rig->window().currentPage(), page);
    auto* text = page->findChild<QLabel*>(QStringLiteral("InfoLabel"));
    QVERIFY(text);
    QVERIFY(text->isVisible());
    QCOMPARE(text->text(), QStringLiteral("Closing Garmin BaseCamp and looking for the map installed on your PC..."));
    QVERIFY(waitForPage(QStringLiteral("DownloadMapPCPage")));
}

// Supplies main() with the application object the widgets need. The moc file is included after it
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestPcFlow)
#include "tst_pcflow.moc"
