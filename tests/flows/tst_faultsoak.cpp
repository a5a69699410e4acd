#include "app/popupdialog.h"
#include "app/startup.h"
#include "core/core.h"
#include "core/productinfo.h"
#include "faultserver.h"
#include "filecontent.h"
#include "flowwindow.h"
#include "liveobjects.h"
#include "pages/companion/downloadfolder.h"
#include "popupanswerer.h"
#include "processresources.h"
#include "scopedenv.h"
#include "scopedwine.h"
#include "simulateddrives.h"
#include "temphome.h"
#include "testcatalogue.h"
#include "transfer/filedownload.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

using Route = FaultServer::Route;
constexpr qint64 KiB = 1024;

// CARTAVOLTA_SOAK_SEED=n runs other faults.
constexpr quint32 Seed = 0x50a4;
constexpr int Downloads = 20;
constexpr int MostFaultyAttempts = 3;      // per download, before the one that succeeds
constexpr int Tick = 50;                   // the download's display interval here, in ms
constexpr int StallLimit = 6 * Tick;       // a silent download fails after this
constexpr int StallPauseMs = 20 * StallLimit;  // the server's silence: far beyond the limit
// The download whose heap is the reference for the last one: by then every cache the pages,
// popups and network stack fill once is full.
constexpr int MemoryReference = 5;
// Growth of the heap from download 5 to download 20 that is still no leak. What the test keeps
// (the server's request log and routes, the popup records) comes to one or two KiB a download,
// some 25 KiB over the fifteen. The least a leaking page could keep is a reply with part of a
// body of 64 KiB or more, or the download's 1 MiB read buffer: at least 15 x 64 KiB = 960 KiB.
constexpr qint64 MemoryGrowthBound = 256 * KiB;

const QString FailureText = QStringLiteral("Download failed. Would you like to try again?");

enum class Fault { Drop, Stall, ServerError, Truncation, WrongDigest };
constexpr int FaultKinds = 5;

const char* nameOf(Fault fault)
{
    switch (fault) {
    case Fault::Drop: return "drop";
    case Fault::Stall: return "stall";
    case Fault::ServerError: return "500";
    case Fault::Truncation: return "truncation";
    case Fault::WrongDigest: return "wrong digest";
    }
    return "?";
}

struct Attempt
{
    Fault fault;
    qint64 at;  // body bytes before the fault, or the byte served changed
};

struct Download
{
    QString path;
    qint64 size = 0;
    QList<Attempt> faulty;  // the attempts before the one that succeeds

    QString describe() const
    {
        QStringList faults;
        for (const Attempt& attempt : faulty)
            faults << QStringLiteral("%1@%2").arg(QLatin1String(nameOf(attempt.fault))).arg(attempt.at);
        return QStringLiteral("%1 (%2 bytes; %3)").arg(path).arg(size).arg(faults.isEmpty() ? QStringLiteral("no fault") : faults.join(QLatin1String(", ")));
    }

    // What the server does for `attempt` (from 0), set before it starts. Attempt k is GET k + 1
    // of the path: a route faulty for k + 1 GETs breaks it; HEAD is always plain.
    Route routeFor(int attempt) const
    {
        Route route = Route::ofSize(size);
        if (attempt >= faulty.size())
            return route;
        const Attempt& fault = faulty.at(attempt);
        switch (fault.fault) {
        case Fault::Drop: route.dropping(fault.at); break;
        case Fault::Stall: route.pausing(fault.at, StallPauseMs); break;
        case Fault::ServerError: route.answering(500); break;
        case Fault::Truncation: route.truncating(fault.at); break;
        case Fault::WrongDigest: route.corrupting(fault.at); break;
        }
        return route.faultyFor(attempt + 1);
    }
};

// Bodies of 64 to 512 KiB with up to three faulty attempts each, every fault at a point of its own.
// The draws do not depend on the paths: every page gets the same downloads with the same faults.
QList<Download> drawDownloads(quint32 seed, const std::function<QString(int number)>& pathOf)
{
    QRandomGenerator random(seed);
    QList<Download> downloads;
    for (int i = 1; i <= Downloads; ++i) {
        Download download;
        download.path = pathOf(i);
        download.size = 64 * KiB + qint64(random.bounded(448 * 1024 + 1));
        const int faults = int(random.bounded(MostFaultyAttempts + 1));
        for (int k = 0; k < faults; ++k)
            download.faulty.append({ Fault(random.bounded(FaultKinds)), qint64(random.bounded(quint32(download.size))) });
        downloads.append(download);
    }
    return downloads;
}

// A download page as the soak drives it: what it downloads, what it needs to be reached, what its
// corrupt popup shows and where its file ends up. One for each of the download's reply policies.
class SoakedPage
{
public:
    virtual ~SoakedPage() = default;

    virtual bool isReady() const { return true; }
    // The server's path of download `number` (0: the warm-up).
    virtual QString path(int number) const = 0;
    virtual PageId page() const = 0;
    virtual QString pageName() const = 0;
    // Where a successful download leads; the soak leaves that page at once.
    virtual QString nextPageName() const = 0;
    // Makes the page download `address`, announced with `md5`; false when that could not be set up.
    virtual bool offer(const QUrl& address, const QString& md5) = 0;
    // The popup after a download whose digest is wrong: header, text, left and right button.
    virtual PopupRecord corruptPopup() const = 0;
    // What the download left where the user finds it, and the digest the product announced.
    virtual QByteArray landedFile() const = 0;
    virtual QString announcedMd5() const = 0;
    // What the page should have done besides, once its download went through; empty when it did.
    virtual QString missedAfterDownload() const { return QString(); }
};

PopupRecord popupOf(const QString& text, const QString& left, const QString& right)
{
    PopupRecord popup;
    popup.header = QStringLiteral("ERROR");
    popup.text = text;
    popup.leftButton = left;
    popup.rightButton = right;
    return popup;
}

// BaseCamp's page reaches its digest check and both retry loops with the least around them: a
// product with an address and a digest, the download folder of the home, and a next page that
// only starts the installer (made impossible here, and left before it would try). Its corrupt
// popup offers only "BACK", which downloads again. The download follows the current reply only.
class BaseCampSoak : public SoakedPage
{
public:
    QString path(int number) const override { return QStringLiteral("/basecamp/%1/install.exe").arg(number); }
    PageId page() const override { return PageId::DownloadBaseCampPage; }
    QString pageName() const override { return QStringLiteral("DownloadBaseCampPage"); }
    QString nextPageName() const override { return QStringLiteral("InstallBaseCampPage"); }

    bool offer(const QUrl& address, const QString& md5) override
    {
        auto* info = new ProductInfo;
        info->parse(QJsonObject { { QStringLiteral("product_name"), QStringLiteral("Norvanta Topo Alps") },
                                  { QStringLiteral("format"), QStringLiteral("PC") },
                                  { QStringLiteral("basecamp_pc_download"), address.toString() },
                                  { QStringLiteral("basecamp_pc_md5"), md5 } });
        Core::instance()->setProductInfo(info);
        return true;
    }

    PopupRecord corruptPopup() const override
    {
        return popupOf(QStringLiteral("The downloaded installer is corrupt."), QString(), QStringLiteral("\u227A BACK"));
    }
    QByteArray landedFile() const override { return fileContent(DownloadFolder::baseCampInstaller()); }
    QString announcedMd5() const override { return Core::instance()->productInfo()->baseCampMd5(); }
};

// The SD map page keeps every reply of an attempt and shows one popup an attempt. After the digest
// check it copies the image from the temporary folder onto the card and reports the transfer to
// the service before it goes on to the eject step. Here the card is a simulated one, inserted for
// each download with an older image on it; the temporary folder is one of the soak's own, and the
// service is the fault server, which answers the report plainly.
class MapSdSoak : public SoakedPage
{
public:
    explicit MapSdSoak(FaultServer& server)
        : m_server(server)
        , m_temporaryFolder("TMPDIR", QFile::encodeName(m_temp.path()))
        , m_service("CARTAVOLTA_SERVICE_URL", server.url(ReportPath).toEncoded())
    {
        m_server.setRoute(ReportPath, FaultServer::Route::ofSize(16));
    }
    ~MapSdSoak() override { m_drives.pull(CardName); }

    bool isReady() const override { return m_temp.isValid() && m_drives.isValid(); }
    QString path(int number) const override { return QStringLiteral("/maps/%1/gmapsupp.img").arg(number); }
    PageId page() const override { return PageId::DownloadMapSDPage; }
    QString pageName() const override { return QStringLiteral("DownloadMapSDPage"); }
    QString nextPageName() const override { return QStringLiteral("EjectSDPage"); }

    bool offer(const QUrl& address, const QString& md5) override
    {
        // A fresh card with last year's image, which the download must replace whole.
        m_drives.pull(CardName);
        m_cardRoot = m_drives.insert(CardName);
        if (m_cardRoot.isEmpty() || !SimulatedDrives::writeImage(m_cardRoot, QByteArray("an older map image ").repeated(1000)))
            return false;
        auto* info = new ProductInfo;
        info->parse(QJsonObject {
            { QStringLiteral("product_name"), QStringLiteral("Norvanta Alps Cards") },
            { QStringLiteral("format"), QStringLiteral("SD") },
            { QStringLiteral("sd_version_major"), 2024 },
            { QStringLiteral("latest_version_major"), 2025 },
            { QStringLiteral("subproducts_SD"),
              QJsonArray { QJsonObject { { QStringLiteral("name"), QStringLiteral("Alps") },
                                         { QStringLiteral("map"), address.toString() },
                                         { QStringLiteral("md5"), md5 } } } } });
        Core* core = Core::instance();
        core->setProductInfo(info);
        core->setSdCardIndex(0);
        core->setSdCardPath(m_cardRoot);
        core->setSdCardUpdated(false);
        m_reportsBefore = m_server.count("GET", ReportPath);
        return true;
    }

    PopupRecord corruptPopup() const override
    {
        return popupOf(QStringLiteral("The downloaded map is corrupt. Would you like to try downloading again?"),
                       QStringLiteral("NO"), QStringLiteral("YES"));
    }
    QByteArray landedFile() const override { return SimulatedDrives::readImage(m_cardRoot); }
    QString announcedMd5() const override { return Core::instance()->productInfo()->sdSubproducts().at(0).md5; }

    QString missedAfterDownload() const override
    {
        QStringList missed;
        const int reports = m_server.count("GET", ReportPath) - m_reportsBefore;
        if (reports != 1)
            missed << QStringLiteral("%1 transfer reports instead of one").arg(reports);
        if (!Core::instance()->sdCardUpdated())
            missed << QStringLiteral("the card is not marked updated");
        return missed.join(QLatin1String("; "));
    }

private:
    static inline const QString ReportPath = QStringLiteral("/service/");
    static inline const QString CardName = QStringLiteral("card");

    FaultServer& m_server;
    QTemporaryDir m_temp;  // made before TMPDIR points into it
    ScopedEnv m_temporaryFolder;
    ScopedEnv m_service;
    SimulatedDrives m_drives;
    QString m_cardRoot;
    int m_reportsBefore = 0;
};

enum class SoakedPageKind { BaseCamp, MapSd };

std::unique_ptr<SoakedPage> makeSoakedPage(SoakedPageKind kind, FaultServer& server)
{
    switch (kind) {
    case SoakedPageKind::BaseCamp: return std::make_unique<BaseCampSoak>();
    case SoakedPageKind::MapSd: return std::make_unique<MapSdSoak>(server);
    }
    return nullptr;
}

// What the process holds that a page could leave behind.
struct Holdings
{
    int replies = 0;
    int timers = 0;
    int threadObjects = 0;
    int threads = 0;
    int pooled = 0;
    QStringList files;
    QMap<QByteArray, int> classes;

    static Holdings now(const LiveObjects& objects)
    {
        Holdings held;
        held.replies = objects.count(QNetworkReply::staticMetaObject);
        // QTimer::singleShot() runs on an object of a private class.
        held.timers = objects.count(QTimer::staticMetaObject) + objects.countOfClass("QSingleShotTimer");
        // The toolkit's thread pools (image scaling and conversion) are the whole process's: they
        // start threads as work comes and end idle ones after half a minute by themselves. Each
        // such thread holds one descriptor, its event dispatcher's wake-up.
        held.pooled = objects.countOfClass("QThreadPoolThread");
        held.threadObjects = objects.count(QThread::staticMetaObject) - held.pooled;
        held.threads = ProcessResources::threadCount() - held.pooled;
        held.files = ProcessResources::openFiles();
        held.classes = objects.byClass();
        return held;
    }

    // What `later` holds beyond this; empty when nothing.
    QString excessIn(const Holdings& later) const
    {
        QStringList excess;
        const auto compare = [&](const char* what, int before, int after) {
            if (after > before)
                excess << QStringLiteral("%1: %2 -> %3").arg(QLatin1String(what)).arg(before).arg(after);
        };
        compare("QNetworkReply", replies, later.replies);
        compare("timers", timers, later.timers);
        compare("QThread", threadObjects, later.threadObjects);
        compare("threads", threads, later.threads);
        compare("open files", int(files.size()) - pooled, int(later.files.size()) - later.pooled);
        if (excess.isEmpty())
            return QString();
        for (const QString& file : later.files) {
            if (!files.contains(file))
                excess << QStringLiteral("new file %1").arg(file);
        }
        for (auto it = later.classes.cbegin(); it != later.classes.cend(); ++it) {
            if (it.value() > classes.value(it.key()))
                excess << QStringLiteral("%1: %2 -> %3").arg(QString::fromLatin1(it.key())).arg(classes.value(it.key())).arg(it.value());
        }
        return excess.join(QLatin1String("; "));
    }
};

}

Q_DECLARE_METATYPE(SoakedPageKind)

// Twenty downloads through a real download page against a server that breaks their attempts in
// ways drawn from a fixed seed: dropped connections, stalls, 500 answers, bodies cut short of their
// announced length and bodies with a wrong digest. Every failure popup is answered with the button
// that tries again. Each download must end with the file the server serves plainly, and each page
// must take everything it started with it: replies, timers, threads, open files, memory.
//
// The same downloads run through one page of each of the download's reply policies: BaseCamp's
// (the current reply only) and the SD map page's (every live reply of an attempt).
class TestFaultSoak : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void downloadsThroughFaultsLeaveNothingBehind_data();
    void downloadsThroughFaultsLeaveNothingBehind();

private:
    // Runs one download through its page to the next page and leaves that one too; with
    // `checkRelease`, the page must have taken with it all it started.
    void download(const Download& download, int number, bool checkRelease = true);
    // Answers a popup no attempt expected, so that a wrong one fails the test instead of hanging it.
    void refuseUnexpectedPopup();

    std::unique_ptr<LiveObjects> m_objects;
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<ScopedWine> m_noWine;
    std::unique_ptr<FaultServer> m_server;
    std::unique_ptr<FlowWindow> m_window;
    std::unique_ptr<SoakedPage> m_page;  // of the row that runs
    std::unique_ptr<PopupAnswerer> m_popups;
    QTimer m_popupWatch;
    QStringList m_unexpectedPopups;
    QList<qint64> m_heapAfter;  // after each download, page gone
};

void TestFaultSoak::initTestCase()
{
    setUpApplicationLook(*qApp);
    m_objects = std::make_unique<LiveObjects>();
    m_home = std::make_unique<TempHome>();
    m_noWine = std::make_unique<ScopedWine>(ScopedWine::missing());
    m_server = std::make_unique<FaultServer>();
    QVERIFY(m_server->start());
    m_window = std::make_unique<FlowWindow>();
    m_popupWatch.setInterval(250);
    connect(&m_popupWatch, &QTimer::timeout, this, &TestFaultSoak::refuseUnexpectedPopup);
    m_popupWatch.start();
    emit Core::instance()->currentPageChanged(nullptr);  // an empty window between the downloads
}

void TestFaultSoak::cleanupTestCase()
{
    m_popupWatch.stop();
    m_window.reset();
    m_server.reset();
    m_noWine.reset();
    m_home.reset();
    m_objects.reset();
}

void TestFaultSoak::init()
{
    // Answers a failed row left queued must not meet the next row's popups.
    m_popups = std::make_unique<PopupAnswerer>();
    m_unexpectedPopups.clear();
    m_heapAfter.clear();
}

void TestFaultSoak::cleanup()
{
    emit Core::instance()->currentPageChanged(nullptr);
    m_page.reset();
    m_popups.reset();
}

void TestFaultSoak::refuseUnexpectedPopup()
{
    PopupDialog* dialog = PopupAnswerer::runningPopup();
    if (!dialog || m_popups->pending() > 0 || QApplication::activeModalWidget() != dialog)
        return;
    const PopupRecord shown = PopupAnswerer::read(dialog);
    m_unexpectedPopups << shown.header + QLatin1String(": ") + shown.text;
    dialog->done(0);
}

void TestFaultSoak::download(const Download& download, int number, bool checkRelease)
{
    const QString context = QStringLiteral("download %1: %2").arg(number).arg(download.describe());
    const Holdings before = Holdings::now(*m_objects);
    const int popupsBefore = int(m_popups->records().size());

    m_server->setRoute(download.path, download.routeFor(0));
    QVERIFY2(m_page->offer(m_server->url(download.path), TestCatalogue::md5Of(FaultServer::pattern(download.size))), qPrintable(context));
    for (int attempt = 0; attempt < download.faulty.size(); ++attempt) {
        m_popups->handle([this, download, attempt](PopupDialog* dialog) {
            m_server->setRoute(download.path, download.routeFor(attempt + 1));
            dialog->findChild<QPushButton*>(QStringLiteral("RightPopupButton"))->click();
        });
    }

    QWidget* page = m_window->goTo(m_page->page());
    QVERIFY(page);
    QCOMPARE(page->objectName(), m_page->pageName());
    auto* file = page->findChild<FileDownload*>();
    QVERIFY(file);
    // The download's first step comes from the page's event loop, after these.
    file->setDisplayInterval(Tick);
    file->setStallLimit(StallLimit);

    const bool done = QTest::qWaitFor([&] {
        return m_window->currentPageName() == m_page->nextPageName() || !m_unexpectedPopups.isEmpty();
    }, 20000);
    const QString reached = m_window->currentPageName();
    // Left before it does anything (starts the installer, waits for the card to go).
    emit Core::instance()->currentPageChanged(nullptr);
    QVERIFY2(m_unexpectedPopups.isEmpty(), qPrintable(context + QLatin1String(": unexpected popup ") + m_unexpectedPopups.join(QLatin1String(" | "))));
    QVERIFY2(done, qPrintable(context + QLatin1String(": stuck on ") + reached));
    // Every faulty attempt ended in its popup, and only those.
    const QList<PopupRecord> shown = m_popups->records().mid(popupsBefore);
    QStringList texts;
    for (const PopupRecord& popup : shown)
        texts << popup.text;
    const QString seen = QStringLiteral("%1: %2 GETs, popups: %3").arg(context).arg(m_server->count("GET", download.path)).arg(texts.join(QLatin1String(" | ")));
    QVERIFY2(m_popups->pending() == 0 && shown.size() == download.faulty.size(), qPrintable(seen));
    const PopupRecord failed = popupOf(FailureText, QStringLiteral("NO"), QStringLiteral("YES"));
    const PopupRecord corrupt = m_page->corruptPopup();
    for (int attempt = 0; attempt < download.faulty.size(); ++attempt) {
        const PopupRecord& expected = download.faulty.at(attempt).fault == Fault::WrongDigest ? corrupt : failed;
        const PopupRecord& popup = shown.at(attempt);
        const QString where = context + QStringLiteral(", attempt %1").arg(attempt + 1);
        QVERIFY2(popup.header == expected.header, qPrintable(where));
        QVERIFY2(popup.text == expected.text, qPrintable(where + QLatin1String(": ") + popup.text));
        QVERIFY2(popup.leftButton == expected.leftButton, qPrintable(where));
        QVERIFY2(popup.rightButton == expected.rightButton, qPrintable(where));
    }
    QVERIFY2(m_server->count("GET", download.path) == download.faulty.size() + 1, qPrintable(context));
    QVERIFY2(m_server->count("HEAD", download.path) == 1, qPrintable(context));

    // The file is what the server serves plainly, with the digest the product announces.
    {  // not held while the heap is read below
        const QByteArray file = m_page->landedFile();
        QVERIFY2(file == FaultServer::pattern(download.size), qPrintable(context));
        QCOMPARE(TestCatalogue::md5Of(file), m_page->announcedMd5());
    }
    const QString missed = m_page->missedAfterDownload();
    QVERIFY2(missed.isEmpty(), qPrintable(context + QLatin1String(": ") + missed));

    if (!checkRelease)
        return;
    // Replies end and deferred deletions run from the event loop, a moment after the page went.
    Holdings after;
    const bool released = QTest::qWaitFor([&] {
        after = Holdings::now(*m_objects);
        return before.excessIn(after).isEmpty();
    }, 3000);
    QVERIFY2(released, qPrintable(context + QLatin1String(" left behind: ") + before.excessIn(after)));
    m_heapAfter.append(ProcessResources::allocatedBytes());
}

void TestFaultSoak::downloadsThroughFaultsLeaveNothingBehind_data()
{
    QTest::addColumn<SoakedPageKind>("kind");
    QTest::newRow("BaseCamp page, current reply only") << SoakedPageKind::BaseCamp;
    QTest::newRow("SD map page, every live reply") << SoakedPageKind::MapSd;
}

void TestFaultSoak::downloadsThroughFaultsLeaveNothingBehind()
{
    QFETCH(SoakedPageKind, kind);
    m_page = makeSoakedPage(kind, *m_server);
    QVERIFY(m_page->isReady());
    const bool chosen = qEnvironmentVariableIsSet("CARTAVOLTA_SOAK_SEED");
    const QList<Download> downloads = drawDownloads(chosen ? quint32(qEnvironmentVariableIntValue("CARTAVOLTA_SOAK_SEED")) : Seed,
                                                    [this](int number) { return m_page->path(number); });
    QMap<Fault, int> drawn;
    int attempts = 0;
    for (const Download& download : downloads) {
        for (const Attempt& attempt : download.faulty)
            ++drawn[attempt.fault];
        attempts += int(download.faulty.size()) + 1;
    }
    for (int kind = 0; kind < FaultKinds && !chosen; ++kind)
        QVERIFY2(drawn.value(Fault(kind)) >= 2, nameOf(Fault(kind)));  // the seed covers every fault

    // A first download makes what the process makes once and keeps: the network thread, the
    // connection cache, the system bus connection of the keep-awake lock, fonts and pixmaps.
    // Its first fault is the silence right after the headers, before any data.
    Download warmUp;
    warmUp.path = m_page->path(0);
    warmUp.size = 64 * KiB;
    warmUp.faulty = { { Fault::Stall, 0 }, { Fault::Drop, 1000 }, { Fault::WrongDigest, 10 } };
    download(warmUp, 0, false);
    if (QTest::currentTestFailed())
        return;

    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < downloads.size(); ++i) {
        download(downloads.at(i), i + 1);
        if (QTest::currentTestFailed())
            return;
    }
    const qint64 reference = m_heapAfter.at(MemoryReference - 1);
    const qint64 growth = m_heapAfter.last() - reference;
    qInfo("%d downloads, %d attempts in %lld ms; heap after download %d: %lld bytes, after the last: %lld (%+lld)",
          int(downloads.size()), attempts, clock.elapsed(), MemoryReference, reference, m_heapAfter.last(), growth);
    QVERIFY2(growth <= MemoryGrowthBound, qPrintable(QStringLiteral("the heap grew by %1 bytes").arg(growth)));
}

QTEST_MAIN(TestFaultSoak)
#include "tst_faultsoak.moc"
