#include "app/mainwindow.h"
#include "app/popupdialog.h"
#include "app/startup.h"
#include "core/core.h"
#include "core/productinfo.h"
#include "faultserver.h"
#include "filecontent.h"
#include "ui/pagedownload.h"
#include "bindmount.h"
#include "pages/companion/downloadfolder.h"
#include "pages/pc/downloadmappcpage.h"
#include "popupanswerer.h"
#include "protectedfile.h"
#include "scopedenv.h"
#include "scopedwine.h"
#include "temphome.h"
#include "testcatalogue.h"
#include "transfer/filedownload.h"
#include "programexit.h"
#include "replyemissions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QAccessible>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/mount.h>
#include <sys/resource.h>

namespace {

using Route = FaultServer::Route;
constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;
constexpr int Tick = 50;  // display interval of these tests, in ms

qint64 sizeOf(const QString& path)
{
    return QFileInfo(path).size();
}

// A folder on a volume that holds only a little: a small tmpfs mounted on it where the test may
// mount one, else a file-size limit for this process (writes beyond it fail, as on a full disk).
class FullDisk
{
public:
    FullDisk(const QString& folder, qint64 capacity)
        : m_path(folder)
    {
        QDir().mkpath(folder);
        const QByteArray where = QFile::encodeName(m_path);
        const QByteArray options = "size=" + QByteArray::number(capacity);
        if (::mount("tmpfs", where.constData(), "tmpfs", 0, options.constData()) == 0) {
            m_mounted = true;
            return;
        }
        if (::getrlimit(RLIMIT_FSIZE, &m_previous) != 0)
            return;
        rlimit limit = m_previous;
        limit.rlim_cur = rlim_t(capacity);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        m_limited = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FullDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
        if (m_limited) {
            ::setrlimit(RLIMIT_FSIZE, &m_previous);
            std::signal(SIGXFSZ, m_previousHandler);
        }
    }
    bool usable() const { return m_mounted || m_limited; }

private:
    QString m_path;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_previous {};
    void (*m_previousHandler)(int) = SIG_DFL;
};

// What one display tick showed.
struct TickSeen
{
    qint64 received;
    QString downloaded;
    QString time;
    unsigned stallCountAfter;
};

// What the PC map download page says, as the user reads it.
QString failureText()
{
    return QStringLiteral("Download failed. Would you like to try again?");
}

QString spaceMessage()
{
    return QStringLiteral("Not enough free space on main drive for download and installation.<br/>Map folder: <b>%1</b>")
        .arg(QDir::toNativeSeparators(Core::garminMapsPath()).toHtmlEscaped());
}

}

Q_DECLARE_METATYPE(FaultServer::Route)

// The download through the PC map download page, with that page's own settings, form and
// texts: real window, real popups, real loopback HTTP from a server that misbehaves on purpose,
// real files in the page's own staging folder. Only the page's next step (the digest check,
// which the PC flow tests) is replaced by one that counts its runs.
class TestDownloadEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void completes_data();
    void completes();
    void spaceMessageAfterEverySizeRequest_data();
    void spaceMessageAfterEverySizeRequest();
    void unreadableFreeSpaceIsNoFullDisk();
    void unwritableStagingFolder_data();
    void unwritableStagingFolder();
    void sizeRequestFailureAsksAgain_data();
    void sizeRequestFailureAsksAgain();
    void failingForEverOffersAWayOut_data();
    void failingForEverOffersAWayOut();
    void display_data();
    void display();
    void stalledFromTheSeventhSilentTick();
    void failedAttempt_data();
    void failedAttempt();
    void lateDataOfAFailedReplyIsIgnored();
    void bodyOfTheWrongLengthIsAFailedDownload_data();
    void bodyOfTheWrongLengthIsAFailedDownload();
    void silentLastTickDoesNotFailTheNextStep();
    void fullDiskFailsTheAttempt();
    void leavingThePageMidDownload();
    void givingUpTimeAfterTime_data();
    void givingUpTimeAfterTime();

private:
    // Shows the PC map download page for a product whose map is `path` of the server; the
    // download starts 150 ms later.
    QWidget* openPage(const QString& path, qint64 freeBytes = 1LL << 40);
    QString outputFile() const;
    QWidget* currentPage() const;
    FileDownload* download() const;
    QLabel* label(const char* name) const;
    QProgressBar* progressBar() const;
    void recordTicks();
    bool giveUpPageShown() const;

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FaultServer> m_server;
    std::unique_ptr<PopupAnswerer> m_answerer;
    MainWindow* m_window = nullptr;
    QPointer<QWidget> m_page;
    QString m_outputFile;
    QList<TickSeen> m_ticks;
    int m_nextStepRuns = 0;
    QStringList m_pagesShown;  // class names, in the order the window showed them
};

void TestDownloadEngine::initTestCase()
{
    setUpApplicationLook(*qApp);
}

void TestDownloadEngine::init()
{
    m_home = std::make_unique<TempHome>();
    m_server = std::make_unique<FaultServer>();
    QVERIFY(m_server->start());
    m_answerer = std::make_unique<PopupAnswerer>();
    m_window = new MainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTRY_COMPARE(currentPage()->objectName(), QStringLiteral("ChooseLanguagePage"));
    m_outputFile = DownloadMapPCPage::archivePath();
    m_ticks.clear();
    m_nextStepRuns = 0;
    m_pagesShown.clear();
    connect(Core::instance(), &Core::currentPageChanged, m_window, [this](QWidget* page) {
        if (page)
            m_pagesShown << QString::fromLatin1(page->metaObject()->className());
    });
}

void TestDownloadEngine::cleanup()
{
    QVERIFY2(!PopupAnswerer::runningPopup(), "a popup is left open");
    QCOMPARE(m_answerer->pending(), 0);
    delete m_window;
    m_window = nullptr;
    m_answerer.reset();
    QTest::qWait(20);  // replies of a destroyed page end while the server still exists
    m_server.reset();
    m_home.reset();
}

QWidget* TestDownloadEngine::currentPage() const
{
    return m_window->findChild<QStackedWidget*>(QStringLiteral("ContainerWidget"))->currentWidget();
}

bool TestDownloadEngine::giveUpPageShown() const
{
    // The give-up page moves on by itself (a card product has nothing to transfer with
    // MapInstall): what counts is that it came right after the download page.
    const int download = int(m_pagesShown.lastIndexOf(QStringLiteral("DownloadMapPCPage")));
    return download >= 0 && m_pagesShown.value(download + 1) == QLatin1String("MajorReleaseAvailablePage");
}

QString TestDownloadEngine::outputFile() const
{
    return m_outputFile;
}

FileDownload* TestDownloadEngine::download() const
{
    return m_page ? m_page->findChild<FileDownload*>() : nullptr;
}

QLabel* TestDownloadEngine::label(const char* name) const
{
    return m_page ? m_page->findChild<QLabel*>(QLatin1String(name)) : nullptr;
}

QProgressBar* TestDownloadEngine::progressBar() const
{
    return m_page ? m_page->findChild<QProgressBar*>(QStringLiteral("ProgressBar")) : nullptr;
}

QWidget* TestDownloadEngine::openPage(const QString& path, qint64 freeBytes)
{
    // A card product with maps for the PC too: after a give-up no popup offers MapInstall.
    auto* info = new ProductInfo;
    info->parse(QJsonObject { { "product_name", "Norvanta Topo Alps" },
                              { "format", "SD" },
                              { "subproducts_PC", QJsonArray { QJsonObject { { "map", m_server->url(path).toString() },
                                                                             { "md5", QString(32, QLatin1Char('0')) },
                                                                             { "fid", QJsonArray { 4101 } } } } } });
    Core::instance()->setProductInfo(info);
    Core::instance()->setCurrentPage(PageId::DownloadMapPCPage);
    QWidget* page = currentPage();
    m_page = page;
    if (!page || !download()) {
        qWarning("the PC map download page has no download");
        return page;
    }
    download()->setDisplayInterval(Tick);
    // The tests hold the download to stall limits of a few ticks; the size request keeps a
    // generous one, so that a loaded machine's slow answer is not taken for a failure.
    download()->setSizeRequestLimit(20000);
    download()->setFreeSpaceQuery([freeBytes](const QString&) { return freeBytes; });
    page->findChild<PageDownload*>()->setFinishedStep([this] { ++m_nextStepRuns; });
    return page;
}

void TestDownloadEngine::recordTicks()
{
    FileDownload* file = download();
    QLabel* downloaded = label("DownloadedLabel");
    QLabel* time = label("TimeLabel");
    connect(m_page->findChild<PageDownload*>(), &PageDownload::displayUpdated, this, [this, file, downloaded, time] {
        m_ticks.append({ file->received(), downloaded->text(), time->text(), file->stallCount() });
    });
}

// --- paths that end with the whole file ------------------------------------------------------

void TestDownloadEngine::completes_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<bool>("redirected");

    const qint64 size = 3 * MiB + 17;
    QTest::newRow("plain") << Route::ofSize(size) << (1LL << 40) << false;
    // No announced size means nothing to compare: it passes even with no free space at all.
    QTest::newRow("HEAD without Content-Length, no free space") << Route::ofSize(size).withoutHeadLength()
                                                                 << qint64(0) << false;
    QTest::newRow("no Content-Length at all") << Route::ofSize(size).withoutLength() << qint64(0) << false;
    QTest::newRow("slow trickle") << Route::ofSize(300 * KiB).trickling(16 * KiB, 10) << (1LL << 40) << false;
    QTest::newRow("redirect to another port") << Route::ofSize(size) << (1LL << 40) << true;
    QTest::newRow("empty file") << Route::ofSize(0) << (1LL << 40) << false;
}

void TestDownloadEngine::completes()
{
    QFETCH(Route, route);
    QFETCH(qint64, freeBytes);
    QFETCH(bool, redirected);

    FaultServer other;
    QVERIFY(other.start());
    if (redirected) {
        other.setRoute(QStringLiteral("/map.zip"), route);
        Route hop;
        hop.redirectTo = other.url(QStringLiteral("/map.zip"));
        m_server->setRoute(QStringLiteral("/map.zip"), hop);
    } else {
        m_server->setRoute(QStringLiteral("/map.zip"), route);
    }
    // A leftover from an interrupted run is cleared with the staging folder.
    QDir().mkpath(QFileInfo(m_outputFile).absolutePath());
    QFile leftover(QFileInfo(m_outputFile).absolutePath() + QStringLiteral("/leftover"));
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    QWidget* page = openPage(QStringLiteral("/map.zip"), freeBytes);
    QTRY_COMPARE_WITH_TIMEOUT(m_nextStepRuns, 1, 20000);

    QVERIFY(m_answerer->records().isEmpty());
    QCOMPARE(fileContent(m_outputFile), FaultServer::pattern(route.size));
    QVERIFY(!QFile::exists(leftover.fileName()));
    // The page's own form showed the download.
    QVERIFY2(label("InfoLabel")->text().contains(QLatin1String("Downloading map(s)...")), qPrintable(label("InfoLabel")->text()));
    QVERIFY(label("DownloadedLabel")->isVisible());
    const FaultServer& served = redirected ? other : *m_server;
    QCOMPARE(served.count("HEAD", QStringLiteral("/map.zip")), 1);
    QCOMPARE(served.count("GET", QStringLiteral("/map.zip")), 1);
    QTest::qWait(3 * Tick);
    QCOMPARE(m_nextStepRuns, 1);
}

// --- size request and space test -------------------------------------------------------------

void TestDownloadEngine::spaceMessageAfterEverySizeRequest_data()
{
    QTest::addColumn<double>("freeFactor");  // free bytes as a multiple of the size
    QTest::addColumn<int>("refusals");       // space messages until the user has made room

    QTest::newRow("2.5 times the size: refused until room is made") << 2.5 << 3;
    QTest::newRow("one byte short of 3 times") << -1.0 << 1;
    QTest::newRow("exactly 3 times: passes") << 3.0 << 0;
}

void TestDownloadEngine::spaceMessageAfterEverySizeRequest()
{
    QFETCH(double, freeFactor);
    QFETCH(int, refusals);
    const qint64 size = 1 * MiB;
    const qint64 free = freeFactor < 0 ? 3 * size - 1 : qint64(freeFactor * double(size));
    m_server->setRoute(QStringLiteral("/map.zip"), Route::ofSize(size));
    for (int i = 0; i < refusals; ++i)
        m_answerer->press(PopupAnswerer::Right);

    QWidget* page = openPage(QStringLiteral("/map.zip"));
    // Room appears only once the user has seen the message `refusals` times.
    download()->setFreeSpaceQuery([this, free, refusals, size](const QString&) {
        return m_answerer->records().size() >= refusals ? 3 * size : free;
    });
    QTRY_COMPARE_WITH_TIMEOUT(m_nextStepRuns, 1, 20000);

    QCOMPARE(m_answerer->records().size(), refusals);
    for (const PopupRecord& popup : m_answerer->records()) {
        QCOMPARE(popup.header, QStringLiteral("ERROR"));
        QCOMPARE(popup.text, spaceMessage());
        QCOMPARE(popup.rightButton, QStringLiteral("\u227A BACK"));
    }
    QCOMPARE(m_server->count("HEAD", QStringLiteral("/map.zip")), refusals + 1);
    QCOMPARE(m_server->count("GET", QStringLiteral("/map.zip")), 1);
    QCOMPARE(download()->expectedSize(), quint64(size));
}

void TestDownloadEngine::unreadableFreeSpaceIsNoFullDisk()
{
    m_server->setRoute(QStringLiteral("/map.zip"), Route::ofSize(64 * KiB));
    m_answerer->press(PopupAnswerer::Right);
    QWidget* page = openPage(QStringLiteral("/map.zip"));
    Q_UNUSED(page);
    // The volume does not tell its free space (a drive that went away) until the user has looked.
    download()->setFreeSpaceQuery([this](const QString&) {
        return m_answerer->records().isEmpty() ? qint64(-1) : qint64(1) << 40;
    });
    QTRY_COMPARE_WITH_TIMEOUT(m_nextStepRuns, 1, 20000);

    QCOMPARE(m_answerer->records().size(), 1);
    QCOMPARE(m_answerer->records().first().text,
             QStringLiteral("The free space on the drive of <b>%1</b> cannot be read.<br/>"
                            "Please check that the drive is connected, then try again.")
                 .arg(QDir::toNativeSeparators(Core::garminMapsPath()).toHtmlEscaped()));
    QCOMPARE(m_server->count("HEAD", QStringLiteral("/map.zip")), 2);
    QCOMPARE(m_server->count("GET", QStringLiteral("/map.zip")), 1);
}

void TestDownloadEngine::unwritableStagingFolder_data()
{
    QTest::addColumn<bool>("readOnlyMaps"); // else a file in the staging folder that cannot go
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("tryAgain");
    QTest::newRow("read-only map folder, YES once it is writable") << true << QStringLiteral("Read-only file system") << true;
    QTest::newRow("read-only map folder, NO") << true << QStringLiteral("Read-only file system") << false;
    QTest::newRow("staging folder that cannot be emptied, YES once it can")
        << false << QStringLiteral("Operation not permitted") << true;
}

// The staging folder cannot be made ready: the user hears which folder and why, not that a
// download failed that never started.
void TestDownloadEngine::unwritableStagingFolder()
{
    QFETCH(bool, readOnlyMaps);
    QFETCH(QString, reason);
    QFETCH(bool, tryAgain);
    const QString maps = Core::garminMapsPath();
    const QString staging = DownloadMapPCPage::stagingFolder();
    QVERIFY(QDir().mkpath(staging));
    std::unique_ptr<BindMount> readOnly;
    std::unique_ptr<ProtectedFile> stuck;
    if (readOnlyMaps) {
        QVERIFY(QDir(staging).removeRecursively());
        readOnly = std::make_unique<BindMount>(maps, maps, BindMount::Access::ReadOnly);
        if (!readOnly->isMounted())
            QSKIP(qPrintable(QStringLiteral("a read-only folder for root needs a mount: ") + readOnly->errorString()));
    } else {
        stuck = std::make_unique<ProtectedFile>(staging + QStringLiteral("/left-over.bin"));
        if (!stuck->isProtected())
            QSKIP("needs the right to make a file immutable");
    }
    m_server->setRoute(QStringLiteral("/map.zip"), Route::ofSize(64 * KiB));
    int requestsDuringPopup = -1;
    m_answerer->handle([&](PopupDialog* popup) {
        requestsDuringPopup = m_server->count("GET", QStringLiteral("/map.zip"));
        // The user puts the folder right before answering YES.
        if (tryAgain) {
            readOnly.reset();
            stuck.reset();
        }
        popup->findChild<QPushButton*>(QLatin1String(tryAgain ? "RightPopupButton" : "LeftPopupButton"))->click();
    });
    QWidget* page = openPage(QStringLiteral("/map.zip"));
    Q_UNUSED(page);
    QVERIFY(m_answerer->waitForAnswered(1, 20000));

    const PopupRecord popup = m_answerer->records().first();
    QCOMPARE(popup.header, QStringLiteral("ERROR"));
    const QString start = QStringLiteral("The folder <b>%1</b> could not be prepared for the download:<br/>")
                              .arg(QDir::toNativeSeparators(staging).toHtmlEscaped());
    const QString end = QStringLiteral("<br/><br/>Would you like to try again?");
    QVERIFY2(popup.text.startsWith(start) && popup.text.endsWith(end), qPrintable(popup.text));
    QVERIFY2(popup.text.contains(reason), qPrintable(popup.text));
    QCOMPARE(popup.leftButton, QStringLiteral("NO"));
    QCOMPARE(popup.rightButton, QStringLiteral("YES"));
    QCOMPARE(requestsDuringPopup, 0);
    if (tryAgain) {
        QTRY_COMPARE_WITH_TIMEOUT(m_nextStepRuns, 1, 20000);
        QCOMPARE(m_server->count("GET", QStringLiteral("/map.zip")), 1);
        QVERIFY2(!QFileInfo::exists(staging + QStringLiteral("/left-over.bin")), "the staging folder starts empty");
    } else {
        QTRY_VERIFY(m_page.isNull());
        QVERIFY(giveUpPageShown());
        QCOMPARE(m_server->count("GET", QStringLiteral("/map.zip")), 0);
    }
    QCOMPARE(m_answerer->records().size(), 1);
}

void TestDownloadEngine::sizeRequestFailureAsksAgain_data()
{
    QTest::addColumn<Route>("route");
    QTest::newRow("404") << Route::ofSize(64 * KiB).answering(404);
    QTest::newRow("500") << Route::ofSize(64 * KiB).answering(500);
    QTest::newRow("no answer within the stall limit") << Route::ofSize(64 * KiB).withSilentHead();
}

void TestDownloadEngine::sizeRequestFailureAsksAgain()
{
    QFETCH(Route, route);
    m_server->setRoute(QStringLiteral("/map.zip"), route);
    m_answerer->press(PopupAnswerer::Right);
    // The second popup is answered once the file is there, so the third request finds it.
    m_answerer->handle([this](PopupDialog* dialog) {
        m_server->setRoute(QStringLiteral("/map.zip"), Route::ofSize(64 * KiB));
        dialog->findChild<QPushButton*>(QStringLiteral("RightPopupButton"))->click();
    });

    QWidget* page = openPage(QStringLiteral("/map.zip"));
    // Here the size request is given the stall limit, as the program gives it.
    download()->setSizeRequestLimit(-1);
    download()->setStallLimit(10 * Tick);
    QTRY_COMPARE_WITH_TIMEOUT(m_nextStepRuns, 1, 20000);

    QCOMPARE(m_answerer->records().size(), 2);
    const PopupRecord popup = m_answerer->records().first();
    QCOMPARE(popup.header, QStringLiteral("ERROR"));
    QVERIFY2(!popup.text.isEmpty(), "the toolkit's error text is shown");
    QVERIFY(popup.text != failureText());
    QCOMPARE(popup.leftButton, QString());
    QCOMPARE(m_server->count("HEAD", QStringLiteral("/map.zip")), 3);
    QCOMPARE(m_server->count("GET", QStringLiteral("/map.zip")), 1);
    QCOMPARE(fileContent(m_outputFile), FaultServer::pattern(64 * KiB));
}

void TestDownloadEngine::failingForEverOffersAWayOut_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<qint64>("freeBytes");
    QTest::newRow("the size request is refused every time") << Route::ofSize(64 * KiB).answering(404) << (qint64(1) << 30);
    QTest::newRow("never enough room") << Route::ofSize(64 * KiB) << qint64(1000);
}

// With the network down, a vendor slip or a disk that stays full, the same popup would come back
// for ever while the window's close cross is under it: from the third time in a row on it also
// offers EXIT, which ends the program.
void TestDownloadEngine::failingForEverOffersAWayOut()
{
    QFETCH(Route, route);
    QFETCH(qint64, freeBytes);
    m_server->setRoute(QStringLiteral("/map.zip"), route);
    m_answerer->press(PopupAnswerer::Right);
    m_answerer->press(PopupAnswerer::Right);
    m_answerer->press(PopupAnswerer::Left);
    openPage(QStringLiteral("/map.zip"), freeBytes);
    QCOMPARE(runUntilProgramEnds(20000), 0);

    QCOMPARE(m_answerer->records().size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(m_answerer->records().at(i).rightButton, QStringLiteral("\u227A BACK"));
        QCOMPARE(m_answerer->records().at(i).leftButton, i < 2 ? QString() : QStringLiteral("EXIT"));
    }
    QCOMPARE(m_server->count("GET", QStringLiteral("/map.zip")), 0);
}

// --- display ---------------------------------------------------------------------------------

void TestDownloadEngine::display_data()
{
    QTest::addColumn<bool>("sizeKnown");
    QTest::addColumn<QString>("downloaded");
    QTest::addColumn<QString>("timePrefix");
    QTest::addColumn<int>("barMaximum");
    QTest::addColumn<int>("barValue");

    QTest::newRow("size known") << true << "1.50 / 10.00 MB," << "estimated time: " << 100 << 15;
    // Without a size the bar stays busy and only the amount received is shown.
    QTest::newRow("size unknown") << false << "1.50 MB" << "" << 0 << 0;
}

void TestDownloadEngine::display()
{
    QFETCH(bool, sizeKnown);
    QFETCH(QString, downloaded);
    QFETCH(QString, timePrefix);
    QFETCH(int, barMaximum);
    QFETCH(int, barValue);

    Route route = Route::ofSize(10485760).pausing(1572864, 4000);
    if (!sizeKnown)
        route.withoutLength();
    m_server->setRoute(QStringLiteral("/map.zip"), route);
    QWidget* page = openPage(QStringLiteral("/map.zip"));
    download()->setStallLimit(60000);

    QTRY_COMPARE_WITH_TIMEOUT(download()->received(), qint64(1572864), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(label("DownloadedLabel")->text(), downloaded, 5000);
    QVERIFY(label("DownloadedLabel")->isVisible());
    QVERIFY(label("TimeLabel")->isVisible());
    const QString time = label("TimeLabel")->text();
    if (timePrefix.isEmpty()) {
        QCOMPARE(time, QString());
    } else {
        QVERIFY2(time.startsWith(timePrefix), qPrintable(time));
        QVERIFY2(!time.contains(QStringLiteral("calculating")), "the first tick had data: a rate exists");
    }
    QCOMPARE(progressBar()->maximum(), barMaximum);
    QCOMPARE(progressBar()->value(), barValue);

    // A screen reader hears the same: the bar's name, and how far it has come.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(progressBar());
    QVERIFY(bar);
    QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Progress"));
    const QString shownTime = label("TimeLabel")->text();
    const QString description = bar->text(QAccessible::Description);
    QVERIFY2(description.startsWith(downloaded), qPrintable(description));
    QVERIFY2(description.endsWith(shownTime), qPrintable(description + QStringLiteral(" / ") + shownTime));
    // What is happening: the info label's words, without its markup.
    const QString happening = QAccessible::queryAccessibleInterface(label("InfoLabel"))->text(QAccessible::Name);
    QVERIFY2(happening.contains(QStringLiteral("Downloading")) && !happening.contains(QLatin1Char('<')), qPrintable(happening));
}

void TestDownloadEngine::stalledFromTheSeventhSilentTick()
{
    // Data on every tick around a pause of 25 ticks.
    m_server->setRoute(QStringLiteral("/map.zip"),
                       Route::ofSize(1 * MiB).trickling(32 * KiB, Tick / 5).pausing(256 * KiB, 25 * Tick));
    QWidget* page = openPage(QStringLiteral("/map.zip"));
    download()->setStallLimit(200 * Tick);
    recordTicks();
    QTRY_COMPARE_WITH_TIMEOUT(m_nextStepRuns, 1, 20000);
    QVERIFY(m_answerer->records().isEmpty());

    int silentRun = 0;
    int longestRun = 0;
    bool estimateCameBack = false;
    qint64 previous = 0;
    for (const TickSeen& tick : qAsConst(m_ticks)) {
        const bool silent = tick.received == previous;
        const int before = silentRun;
        silentRun = silent ? silentRun + 1 : 0;
        longestRun = std::max(longestRun, silentRun);
        const QString context = QStringLiteral("tick %1 of a silent run of %2: %3").arg(silentRun).arg(before).arg(tick.time);
        if (silent && silentRun >= 7)
            QVERIFY2(tick.time == QLatin1String("stalled"), qPrintable(context));
        else
            QVERIFY2(tick.time.startsWith(QLatin1String("estimated time: ")), qPrintable(context));
        if (!silent && before >= 7)
            estimateCameBack = true;
        QCOMPARE(tick.stallCountAfter, unsigned(silentRun));
        previous = tick.received;
    }
    QVERIFY2(longestRun >= 7, "the pause was long enough for \"stalled\"");
    QVERIFY2(estimateCameBack, "data came after a stalled stretch");
}

// --- failures --------------------------------------------------------------------------------

void TestDownloadEngine::failedAttempt_data()
{
    QTest::addColumn<Route>("route");  // faulty on the first GET only
    QTest::addColumn<bool>("tryAgain");

    const qint64 size = 2 * MiB;
    const struct
    {
        const char* name;
        Route route;
    } faults[] = {
        { "stall of the limit", Route::ofSize(size).pausing(300 * KiB, 60 * Tick) },
        // The toolkit's first progress report may come only with the end of the body.
        { "stall right after the headers", Route::ofSize(size).pausing(0, 60 * Tick) },
        { "stall before the first progress report", Route::ofSize(128 * KiB).pausing(94 * KiB, 60 * Tick) },
        { "dropped connection", Route::ofSize(size).dropping(300 * KiB) },
        { "dropped connection, no size", Route::ofSize(size).dropping(300 * KiB).withoutHeadLength() },
        { "500", Route::ofSize(size).answering(500) },
        { "404", Route::ofSize(size).answering(404) },
    };
    for (const auto& fault : faults) {
        Route route = fault.route;
        route.faultyFor(1);
        QTest::addRow("%s, YES", fault.name) << route << true;
        QTest::addRow("%s, NO", fault.name) << route << false;
    }
}

void TestDownloadEngine::failedAttempt()
{
    QFETCH(Route, route);
    QFETCH(bool, tryAgain);
    m_server->setRoute(QStringLiteral("/map.zip"), route);
    qint64 sizeAtPopup = -1;
    QByteArray fileAtPopup;
    m_answerer->handle([&](PopupDialog* dialog) {
        fileAtPopup = fileContent(m_outputFile);
        sizeAtPopup = fileAtPopup.size();
        dialog->findChild<QPushButton*>(QLatin1String(tryAgain ? "RightPopupButton" : "LeftPopupButton"))->click();
    });

    QWidget* page = openPage(QStringLiteral("/map.zip"));
    download()->setStallLimit(10 * Tick);
    QVERIFY(m_answerer->waitForAnswered(1, 20000));

    const PopupRecord popup = m_answerer->records().first();
    QCOMPARE(popup.header, QStringLiteral("ERROR"));
    QCOMPARE(popup.text, failureText());
    QCOMPARE(popup.leftButton, QStringLiteral("NO"));
    QCOMPARE(popup.rightButton, QStringLiteral("YES"));
    QVERIFY2(!fileAtPopup.contains("error page"), "an error answer is never saved as the file");
    QVERIFY(sizeAtPopup < route.size);

    if (tryAgain) {
        QTRY_COMPARE_WITH_TIMEOUT(m_nextStepRuns, 1, 20000);
        // The new attempt began with an empty file: the result is the file, not a tail glued on.
        QCOMPARE(fileContent(m_outputFile), FaultServer::pattern(route.size));
        QCOMPARE(m_server->count("GET", QStringLiteral("/map.zip")), 2);
        QCOMPARE(m_server->count("HEAD", QStringLiteral("/map.zip")), 1);
    } else {
        QVERIFY2(m_page.isNull(), "NO leaves the page");
        QVERIFY(giveUpPageShown());
        QCOMPARE(m_server->count("GET", QStringLiteral("/map.zip")), 1);
    }
    QTest::qWait(5 * Tick);
    QCOMPARE(m_answerer->records().size(), 1);
}

void TestDownloadEngine::lateDataOfAFailedReplyIsIgnored()
{
    // The stall limit fails the attempt; the server's pause ends while the popup is open.
    const qint64 size = 2 * MiB;
    const QString path = QStringLiteral("/map.zip");
    m_server->setRoute(path, Route::ofSize(size).pausing(256 * KiB, 20 * Tick).faultyFor(1));
    QWidget* page = openPage(path);
    download()->setStallLimit(8 * Tick);
    recordTicks();

    qint64 sizeAtPopup = -1, sizeBeforeYes = -1;
    int ticksAtPopup = -1, ticksBeforeYes = -1, nextStepsBeforeYes = -1;
    m_answerer->handle([&](PopupDialog* dialog) {
        sizeAtPopup = sizeOf(m_outputFile);
        ticksAtPopup = int(m_ticks.size());
        QTimer::singleShot(30 * Tick, dialog, [&, dialog] {
            sizeBeforeYes = sizeOf(m_outputFile);
            ticksBeforeYes = int(m_ticks.size());
            nextStepsBeforeYes = m_nextStepRuns;
            dialog->findChild<QPushButton*>(QStringLiteral("RightPopupButton"))->click();
        });
    });
    QTRY_COMPARE_WITH_TIMEOUT(m_nextStepRuns, 1, 20000);

    QCOMPARE(sizeAtPopup, qint64(256 * KiB));
    QCOMPARE(sizeBeforeYes, sizeAtPopup);
    QCOMPARE(ticksBeforeYes, ticksAtPopup);  // the display stopped with the failure
    QCOMPARE(nextStepsBeforeYes, 0);
    QCOMPARE(m_answerer->records().size(), 1);
    QCOMPARE(fileContent(m_outputFile), FaultServer::pattern(size));
}

void TestDownloadEngine::bodyOfTheWrongLengthIsAFailedDownload_data()
{
    QTest::addColumn<int>("page");     // a real download page: PageId
    QTest::addColumn<Route>("route");  // faulty for the first attempts

    // Cut short, the body may be ended by the toolkit as if it were complete (now and then,
    // depending on when the connection goes); a body longer than the file comes in whole.
    // Neither is the file, and neither may reach the digest check.
    const qint64 size = 512 * KiB + 3;
    const struct
    {
        const char* name;
        Route route;
    } faults[] = {
        { "the body twice over", Route::ofSize(size).servingTwice() },
        { "the body twice over, without Content-Length", Route::ofSize(size).servingTwice().withoutGetLength() },
        { "a body that runs on past its Content-Length", Route::ofSize(size).announcingOffBy(-64 * KiB) },
        { "a body short of its Content-Length", Route::ofSize(size).truncating(200 * KiB) },
        { "a body short of its Content-Length, size request without one",
          Route::ofSize(size).truncating(200 * KiB).withoutHeadLength() },
        { "a body short of the size request, without Content-Length",
          Route::ofSize(size).truncating(200 * KiB).withoutGetLength() },
    };
    // One page of each reply policy: the PC map page keeps every live reply of an attempt,
    // the BaseCamp page follows the current reply only.
    const struct
    {
        const char* name;
        PageId page;
    } pages[] = { { "PC map page", PageId::DownloadMapPCPage }, { "BaseCamp page", PageId::DownloadBaseCampPage } };
    for (const auto& page : pages) {
        for (const auto& fault : faults)
            QTest::addRow("%s: %s", page.name, fault.name) << int(page.page) << fault.route;
    }
}

void TestDownloadEngine::bodyOfTheWrongLengthIsAFailedDownload()
{
    QFETCH(int, page);
    QFETCH(Route, route);
    // Several attempts: where the toolkit reports a short body as an error, it does so only
    // now and then.
    constexpr int FaultyAttempts = 4;
    const bool mapPage = PageId(page) == PageId::DownloadMapPCPage;
    const QString path = QStringLiteral("/files/download.bin");
    m_server->setRoute(path, route.faultyFor(FaultyAttempts));
    const QByteArray file = FaultServer::pattern(route.size);
    const QString address = m_server->url(path).toString();
    const QString md5 = TestCatalogue::md5Of(file);
    // A card product with maps for the PC too: after a give-up no popup offers MapInstall.
    auto* info = new ProductInfo;
    info->parse(QJsonObject { { "product_name", "Norvanta Topo Alps" },
                              { "format", "SD" },
                              { "basecamp_pc_download", address },
                              { "basecamp_pc_md5", md5 },
                              { "subproducts_PC", QJsonArray { QJsonObject {
                                    { "map", address }, { "md5", md5 }, { "fid", QJsonArray { 4101 } } } } } });
    Core::instance()->setProductInfo(info);
    const ScopedWine noWine(ScopedWine::missing());

    // YES after each failed attempt; on the map page the last one is answered NO, as the file
    // that comes plainly afterwards is no map archive.
    for (int attempt = 1; attempt <= FaultyAttempts; ++attempt)
        m_answerer->press(mapPage && attempt == FaultyAttempts ? PopupAnswerer::Left : PopupAnswerer::Right);
    Core::instance()->setCurrentPage(PageId(page));
    m_page = currentPage();
    QVERIFY(download());
    download()->setDisplayInterval(Tick);

    if (mapPage) {
        QTRY_VERIFY_WITH_TIMEOUT(giveUpPageShown(), 20000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromLatin1(currentPage()->metaObject()->className()),
                                  QStringLiteral("InstallBaseCampPage"), 20000);
        emit Core::instance()->currentPageChanged(nullptr);  // before it starts the installer
        QCOMPARE(fileContent(DownloadFolder::baseCampInstaller()), file);
    }
    QStringList texts;
    for (const PopupRecord& popup : m_answerer->records())
        texts << popup.text;
    QVERIFY2(m_answerer->records().size() == FaultyAttempts, qPrintable(texts.join(QLatin1String(" | "))));
    for (const PopupRecord& popup : m_answerer->records()) {
        QCOMPARE(popup.header, QStringLiteral("ERROR"));
        QCOMPARE(popup.text, QStringLiteral("Download failed. Would you like to try again?"));
        QCOMPARE(popup.leftButton, QStringLiteral("NO"));
        QCOMPARE(popup.rightButton, QStringLiteral("YES"));
    }
    QCOMPARE(m_server->count("GET", path), mapPage ? FaultyAttempts : FaultyAttempts + 1);
    QCOMPARE(m_server->count("HEAD", path), 1);
}

void TestDownloadEngine::silentLastTickDoesNotFailTheNextStep()
{
    const qint64 size = 1 * MiB;
    // Everything but the last byte, then a pause of a few ticks: the stall watch has started
    // when the download ends. The trickle lets the toolkit report progress before the pause
    // (it spaces its reports at least 100 ms apart).
    m_server->setRoute(QStringLiteral("/map.zip"),
                       Route::ofSize(size).trickling(32 * KiB, Tick / 5).pausing(size - 1, 6 * Tick));
    QWidget* page = openPage(QStringLiteral("/map.zip"));
    download()->setStallLimit(10 * Tick);
    recordTicks();
    QTRY_COMPARE_WITH_TIMEOUT(m_nextStepRuns, 1, 20000);
    QStringList seen;
    for (const TickSeen& tick : qAsConst(m_ticks))
        seen << QStringLiteral("%1/%2").arg(tick.received).arg(tick.stallCountAfter);
    // The watch was counting silent ticks during the pause before the last byte (a tick may
    // still come between the last byte and the end of the reply).
    const bool watchRan = std::any_of(m_ticks.cbegin(), m_ticks.cend(), [size](const TickSeen& tick) {
        return tick.received < size && tick.stallCountAfter > 0;
    });
    QVERIFY2(watchRan, qPrintable(QStringLiteral("no silent tick before the last byte: ") + seen.join(QLatin1Char(' '))));

    QTest::qWait(20 * Tick);  // twice the stall limit
    QCOMPARE(m_answerer->records().size(), 0);
    QVERIFY(!m_page.isNull());
    QCOMPARE(m_nextStepRuns, 1);
    QCOMPARE(fileContent(m_outputFile), FaultServer::pattern(size));
}

void TestDownloadEngine::fullDiskFailsTheAttempt()
{
    // The page's staging folder lies in the Garmin map folder, on the small volume.
    FullDisk disk(Core::garminMapsPath(), 1 * MiB);
    if (!disk.usable())
        QSKIP("neither a small tmpfs nor a file-size limit is available");
    m_server->setRoute(QStringLiteral("/map.zip"), Route::ofSize(4 * MiB));
    m_answerer->press(PopupAnswerer::Left);

    QWidget* page = openPage(QStringLiteral("/map.zip"));  // the space test is told there is room
    Q_UNUSED(page);
    QVERIFY(m_answerer->waitForAnswered(1, 20000));
    // The page's own text, and what to do about a full disk.
    QCOMPARE(m_answerer->records().first().text,
             failureText()
                 + QStringLiteral("\n\nThe file could not be written: the disk may be full. Free some space, then try again."));
    QVERIFY(m_page.isNull());
    QVERIFY(giveUpPageShown());
    QVERIFY(sizeOf(m_outputFile) <= 1 * MiB);
}

void TestDownloadEngine::leavingThePageMidDownload()
{
    m_server->setRoute(QStringLiteral("/map.zip"), Route::ofSize(2 * MiB).pausing(512 * KiB, 6 * Tick));
    QWidget* page = openPage(QStringLiteral("/map.zip"));
    QTRY_VERIFY_WITH_TIMEOUT(download()->received() > 0, 20000);
    emit Core::instance()->currentPageChanged(nullptr);
    QVERIFY(m_page.isNull());
    // The server goes on after its pause; nothing may reach the destroyed page.
    QTest::qWait(12 * Tick);
    QVERIFY(m_answerer->records().isEmpty());
}

// The user gives up on a failed download (NO) again and again, the popup open for a while each
// time with the event loop turning, while the failed reply ends behind it: no reply may go while
// one of its signals is still under way (the toolkit uses it after its receivers return),
// whichever signal of it failed the attempt.
void TestDownloadEngine::givingUpTimeAfterTime_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<int>("openMs");  // how long the popup stays open before NO

    const qint64 size = 512 * KiB;
    const struct
    {
        const char* name;
        Route route;
    } faults[] = {
        { "500", Route::ofSize(size).answering(500) },
        { "404", Route::ofSize(size).answering(404) },
        { "dropped connection", Route::ofSize(size).dropping(100 * KiB) },
        { "short body", Route::ofSize(size).truncating(100 * KiB) },
        { "body beyond its length", Route::ofSize(size).announcingOffBy(-1000) },
        { "stall", Route::ofSize(size).pausing(100 * KiB, 30 * Tick) },
    };
    for (const auto& fault : faults) {
        Route route = fault.route;
        route.faultyFor(1000);  // every GET; the size request is answered plainly
        QTest::addRow("%s, NO at once", fault.name) << route << 0;
        QTest::addRow("%s, NO after a while", fault.name) << route << 4 * Tick;
    }
}

void TestDownloadEngine::givingUpTimeAfterTime()
{
    QFETCH(Route, route);
    QFETCH(int, openMs);
    const QString path = QStringLiteral("/map.zip");
    m_server->setRoute(path, route);
    const ReplyEmissions emissions;
    for (int round = 1; round <= 5; ++round) {
        m_answerer->handle([openMs](PopupDialog* dialog) {
            QTimer::singleShot(openMs, dialog, [dialog] {
                dialog->findChild<QPushButton*>(QStringLiteral("LeftPopupButton"))->click();
            });
        });
        openPage(path);
        download()->setStallLimit(10 * Tick);
        QVERIFY(m_answerer->waitForAnswered(round, 20000));
        QTRY_VERIFY_WITH_TIMEOUT(m_page.isNull(), 5000);
        QVERIFY(giveUpPageShown());
        // What the given-up reply still has queued arrives now.
        QTest::qWait(2 * Tick);
        QCOMPARE(m_answerer->records().size(), round);
        QCOMPARE(m_answerer->records().last().text, failureText());
        QVERIFY2(emissions.destroyedMidSignal().isEmpty(),
                 qPrintable(QStringLiteral("round %1: a reply went during its own %2").arg(round).arg(emissions.destroyedMidSignal().join(QStringLiteral(", ")))));
    }
}

QTEST_MAIN(TestDownloadEngine)
#include "tst_downloadengine.moc"
