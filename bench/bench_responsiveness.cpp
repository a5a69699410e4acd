// How long the GUI thread is kept from its event loop while the wizard does its longest file
// work, measured by the worst lateness of a 10 ms timer on that thread, through real pages
// against the stand-in service over loopback:
//
// - pc-install: a PC installation of a large map (an archive of 70 000 files), downloaded,
//   checked, unpacked, moved into the map folder, its staging folder cleared; then the same
//   again over the installed map, which sets the old folders aside and deletes them once the
//   page has moved on (the time to the next page is the one the user waits).
// - pc-retry: an archive whose digest does not match; YES to the corrupt-archive question
//   deletes the downloaded archive and downloads again, NO leaves and clears the staging folder.
// - card: a card transfer, downloaded, copied to a simulated card, read back and put in place.
//
//   bench_responsiveness [--size-mib N] [--entries N] [--dir PATH]
//
// Each run also gives the times of its steps as the page shows them, among them the deletion
// and the clean-up, taken from the moment the file system shows them done (polled every 10 ms).
// The last lines of the output are the summaries bench/run reads (Bench::Result).

#include "cardflowrig.h"
#include "core/core.h"
#include "core/productinfo.h"
#include "flowrig.h"
#include "platform/fileworkqueue.h"
#include "scopedwine.h"
#include "temphome.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "benchsupport.h"

namespace {

using Bench::LatenessProbe;
using Bench::MiB;
constexpr double LatenessLimitMs = 50;
const QString ProductKey = QStringLiteral("KEY-BENCH");
const QString MapFolder = QStringLiteral("Norvanta Topo Big");
const int MapId = 4101;

QString md5Of(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

QByteArray infoXml()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Info.xml"));
    TempHome::writeInfoXml(path, QString::number(MapId), QStringLiteral("Topo Big 2025.1"));
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A stored ZIP of one map folder: its Info.xml and `entries` tiles of pseudo-random bytes in
// folders of 1000, `totalBytes` in all.
bool writeMapArchive(const QString& path, int entries, qint64 totalBytes)
{
    std::unique_ptr<archive, decltype(&archive_write_free)> zip(archive_write_new(), &archive_write_free);
    archive_write_set_format_zip(zip.get());
    archive_write_set_format_option(zip.get(), "zip", "compression", "store");
    archive_write_set_bytes_in_last_block(zip.get(), 1);
    if (archive_write_open_filename(zip.get(), QFile::encodeName(path).constData()) != ARCHIVE_OK)
        return false;
    const auto add = [&](const QString& name, const QByteArray& data) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
        archive_entry_set_pathname_utf8(entry.get(), name.toUtf8().constData());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), data.size());
        return archive_write_header(zip.get(), entry.get()) == ARCHIVE_OK &&
               archive_write_data(zip.get(), data.constData(), size_t(data.size())) == data.size();
    };
    if (!add(MapFolder + QStringLiteral("/Info.xml"), infoXml()))
        return false;
    std::mt19937_64 random(20251221);
    const qint64 tileBytes = std::max<qint64>(1, totalBytes / entries);
    QByteArray tile(int(tileBytes), Qt::Uninitialized);
    for (int i = 0; i < entries; ++i) {
        auto* words = reinterpret_cast<quint64*>(tile.data());
        for (qint64 w = 0; w < tileBytes / 8; ++w)
            words[w] = random();
        if (!add(QStringLiteral("%1/tiles/%2/tile%3.img").arg(MapFolder).arg(i / 1000, 3, 10, QLatin1Char('0')).arg(i),
                 tile))
            return false;
    }
    return archive_write_close(zip.get()) == ARCHIVE_OK;
}

int filesBelow(const QString& folder)
{
    int count = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

QString labelText(QWidget* page, const char* name)
{
    auto* label = page ? page->findChild<QLabel*>(QLatin1String(name)) : nullptr;
    return label ? label->text() : QString();
}

// Notes the first moment each of a list of conditions holds, polled every 10 ms on this thread
// (which costs it a few microseconds a time, nothing a 10 ms timer would notice).
class Moments
{
public:
    // `step` names what the window is doing (its page and info text): the worst lateness of this
    // timer is kept for each, to tell where the GUI thread was held.
    explicit Moments(std::function<QString()> step) : m_step(std::move(step))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { poll(); });
    }
    // `name` is noted once, the first time `holds` answers true after `after` was noted (or at
    // once when `after` is empty).
    void watch(const QString& name, std::function<bool()> holds, const QString& after = QString())
    {
        m_watches.push_back({ name, std::move(holds), after });
    }
    void start()
    {
        m_clock.start();
        m_sinceTick.start();
        m_timer.start();
    }
    // The steps during which this timer came more than `ms` late, with the worst lateness of each.
    void printLateSteps(double ms) const
    {
        for (const auto& [step, late] : m_worstByStep) {
            if (late > ms)
                std::printf("  held up to %6.1f ms during: %s\n", late, qPrintable(step));
        }
    }
    void stop() { m_timer.stop(); }
    bool seen(const QString& name) const { return m_at.count(name) > 0; }
    double at(const QString& name) const { return seen(name) ? m_at.at(name) : -1; }
    // Seconds from one moment to another, -1 when either was not seen.
    double between(const QString& from, const QString& to) const
    {
        return seen(from) && seen(to) ? at(to) - at(from) : -1;
    }

private:
    struct Watch
    {
        QString name;
        std::function<bool()> holds;
        QString after;
    };
    void poll()
    {
        const double late = m_sinceTick.nsecsElapsed() / 1e6 - 10;
        m_sinceTick.restart();
        // A hold that ends with a new step is told by both: it may belong to the change.
        const QString step = m_step();
        double& worst = m_worstByStep[step == m_lastStep ? step : m_lastStep + QStringLiteral(" -> ") + step];
        worst = std::max(worst, late);
        m_lastStep = step;
        for (const Watch& watch : m_watches) {
            if (seen(watch.name) || (!watch.after.isEmpty() && !seen(watch.after)))
                continue;
            if (watch.holds())
                m_at[watch.name] = m_clock.nsecsElapsed() / 1e9;
        }
    }

    std::function<QString()> m_step;
    QString m_lastStep;
    std::map<QString, double> m_worstByStep;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QElapsedTimer m_sinceTick;
    std::vector<Watch> m_watches;
    std::map<QString, double> m_at;
};

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// A span that began and ended between two polls is shown as under 10 ms.
void printSpan(const char* what, double seconds)
{
    if (seconds < 0)
        std::printf("  %-42s under 0.010 s (within one poll)\n", what);
    else
        std::printf("  %-42s %8.3f s\n", what, seconds);
}

// --- the PC map -----------------------------------------------------------------------------

class PcBench
{
public:
    PcBench(const QString& archive, qint64 archiveBytes) : m_archive(archive), m_archiveBytes(archiveBytes) {}

    bool start()
    {
        m_rig = std::make_unique<FlowRig>();
        if (!m_rig->isServing())
            return false;
        m_rig->openWindow();
        return true;
    }

    QString mapsFolder() const { return Core::garminMapsPath(); }
    QString stagingFolder() const { return Core::stagingFolderPath(); }
    QString setAsideFolder() const { return QFileInfo(mapsFolder()).absolutePath() + QStringLiteral("/CartavoltaSetAside"); }
    QString stagedArchive() const { return stagingFolder() + QStringLiteral("/map_file.zip"); }

    // Publishes `file` (moved into the catalogue) under the product with `md5`.
    void useProduct(const QString& file, const QString& md5)
    {
        const QString relative = QStringLiteral("maps/%1").arg(QFileInfo(file).fileName());
        const QString target = m_rig->catalogue().filePath(relative);
        if (file != target) {
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::remove(target);
            QFile::rename(file, target);
        }
        const QString url = m_rig->service().rootUrl().resolved(QUrl(QStringLiteral("files/") + relative)).toString();
        const QJsonObject pc { { "map", url }, { "md5", md5 }, { "fid", QJsonArray { MapId } } };
        const QJsonObject json { { "product_name", "Norvanta Topo Big" },
                                 { "format", "PC" },
                                 { "latest_version_major", 2025 },
                                 { "latest_version_minor", 1 },
                                 { "latest_version_update", 0 },
                                 { "subproducts_PC", QJsonArray { pc } } };
        m_rig->catalogue().addProduct(ProductKey, json);
        auto* info = new ProductInfo;
        info->parse(json);
        Core::instance()->setProductInfo(info);
        Core::instance()->setProductKey(ProductKey);
        m_published = target;
    }
    QString published() const { return m_published; }

    struct Run
    {
        double lateMs = -1;
        bool verified = false;
    };

    // One installation from the download page to the page after it, the page's clean-up included.
    Run install(const char* title, int entries)
    {
        Run run;
        const bool over = QFileInfo::exists(mapsFolder() + QLatin1Char('/') + MapFolder);
        Moments moments([this] { return stepName(); });
        const auto shows = [this](const QString& text) {
            return [this, text] { return labelText(m_rig->window().currentPage(), "InfoLabel") == text; };
        };
        moments.watch(QStringLiteral("verifying"), shows(QStringLiteral("Verifying downloaded map...")));
        moments.watch(QStringLiteral("extracting"), shows(QStringLiteral("Extracting map files...")));
        moments.watch(QStringLiteral("installing"), shows(QStringLiteral("Installing downloaded map...")));
        moments.watch(QStringLiteral("set aside"), [this] { return QFileInfo::exists(setAsideFolder()); },
                      QStringLiteral("installing"));
        moments.watch(QStringLiteral("set-aside gone"), [this] { return !QFileInfo::exists(setAsideFolder()); },
                      QStringLiteral("set aside"));
        moments.watch(QStringLiteral("staging gone"), [this] { return !QFileInfo::exists(stagingFolder()); },
                      QStringLiteral("installing"));
        moments.watch(QStringLiteral("next page"),
                      [this] { return m_rig->window().currentPageName() == QLatin1String("InformNewPCVersionPage"); });

        LatenessProbe lateness;
        lateness.start();
        moments.start();
        m_rig->window().goTo(PageId::DownloadMapPCPage);
        const bool arrived = waitFor([&] { return moments.seen(QStringLiteral("next page")); }, 3600 * 1000);
        // On to the next page as the user would, and the download page's own clean-up after it.
        m_rig->window().goTo(PageId::ThankYouPage);
        waitFor([] { return platform::FileWorkQueue::instance()->isIdle(); }, 600 * 1000);
        QTest::qWait(50);
        moments.stop();
        lateness.stop();

        const QString installed = mapsFolder() + QLatin1Char('/') + MapFolder;
        const int files = filesBelow(installed);
        run.verified = arrived && files == entries + 1 && Core::readMapId(installed + QStringLiteral("/Info.xml")) == MapId
                       && !QFileInfo::exists(stagingFolder()) && !QFileInfo::exists(setAsideFolder());
        run.lateMs = lateness.worstMs();
        std::printf("%s (%s):\n", title, over ? "over the installed map" : "no map installed");
        printSpan("download (from the page)", moments.at(QStringLiteral("verifying")));
        printSpan("MD5", moments.between(QStringLiteral("verifying"), QStringLiteral("extracting")));
        printSpan("unpacking", moments.between(QStringLiteral("extracting"), QStringLiteral("installing")));
        // The page moves on once the swap is committed; the old copy is deleted behind it.
        printSpan("staging clean-up", moments.between(QStringLiteral("installing"), QStringLiteral("staging gone")));
        printSpan("installing, to the next page", moments.between(QStringLiteral("installing"), QStringLiteral("next page")));
        if (over)
            printSpan("set-aside deletion, behind the next page",
                      moments.between(QStringLiteral("next page"), QStringLiteral("set-aside gone")));
        std::printf("  installed files: %d of %d; nothing staged or set aside: %s\n", files, entries + 1,
                    !QFileInfo::exists(stagingFolder()) && !QFileInfo::exists(setAsideFolder()) ? "yes" : "NO");
        std::printf("  timer at most %.1f ms late\n", run.lateMs);
        moments.printLateSteps(20);
        std::fflush(stdout);
        return run;
    }

    // The version check before an update: the wizard looks for the installed map among the
    // folders of the map folder and reads its version, up to the page that tells it.
    Run versionCheck()
    {
        Run run;
        const auto told = [this] {
            const QString page = m_rig->window().currentPageName();
            return page == QLatin1String("PCUpdatesAvailablePage") || page == QLatin1String("NoPCUpdatesAvailablePage");
        };
        // Closing BaseCamp and writing its setting go through the system's tools, which take a
        // while on a real PC: a stand-in that takes 300 ms a call.
        QTemporaryDir tools;
        const QString slowTool = tools.filePath(QStringLiteral("wine"));
        {
            QFile script(slowTool);
            if (!script.open(QIODevice::WriteOnly) || script.write("#!/bin/sh\nsleep 0.3\n") < 0)
                return run;
            script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        }
        const ScopedWine wine(slowTool);
        QElapsedTimer clock;
        LatenessProbe lateness;
        lateness.start();
        clock.start();
        m_rig->window().goTo(PageId::CloseGarminPage);
        const bool arrived = waitFor(told, 600 * 1000);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        QTest::qWait(50);
        lateness.stop();
        m_rig->window().goTo(PageId::ThankYouPage);
        run.lateMs = lateness.worstMs();
        run.verified = arrived;
        std::printf("pc-version (BaseCamp closed and set through tools taking 300 ms a call, the installed map found\n"
                    "  among its files and its version read):\n");
        printSpan("to the page with the version", seconds);
        std::printf("  timer at most %.1f ms late\n", run.lateMs);
        std::fflush(stdout);
        return run;
    }

    // The digest never matches: YES to the corrupt-archive question deletes the archive and
    // downloads again, NO to the second leaves the page, which clears the staging folder.
    Run retry()
    {
        Run run;
        const QStringList mapsBefore = QDir(mapsFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        m_rig->popups().press(PopupAnswerer::Right);  // download again? YES
        m_rig->popups().press(PopupAnswerer::Left);   // download again? NO
        m_rig->popups().press(PopupAnswerer::Left);   // transfer to the GPS? SKIP
        Moments moments([this] { return stepName(); });
        const qint64 whole = m_archiveBytes;
        const auto archiveSize = [this] {
            const QFileInfo info(stagedArchive());
            return info.exists() ? info.size() : -1;
        };
        moments.watch(QStringLiteral("downloaded"), [=] { return archiveSize() == whole; });
        // From the answer to the corrupt-archive question on, the archive is deleted.
        moments.watch(QStringLiteral("answered"), [this] { return m_rig->popups().records().size() >= 1; },
                      QStringLiteral("downloaded"));
        moments.watch(QStringLiteral("archive gone"), [=] { return archiveSize() < whole / 2; },
                      QStringLiteral("answered"));
        moments.watch(QStringLiteral("downloading again"), [=] { return archiveSize() > 0; },
                      QStringLiteral("archive gone"));
        moments.watch(QStringLiteral("left"), [this] { return m_rig->popups().records().size() >= 2; },
                      QStringLiteral("downloading again"));
        moments.watch(QStringLiteral("staging gone"), [this] { return !QFileInfo::exists(stagingFolder()); },
                      QStringLiteral("left"));

        LatenessProbe lateness;
        lateness.start();
        moments.start();
        m_rig->window().goTo(PageId::DownloadMapPCPage);
        const bool asked = m_rig->popups().waitForAnswered(2, 3600 * 1000);
        waitFor([this] { return !QFileInfo::exists(stagingFolder()); }, 600 * 1000);
        waitFor([] { return platform::FileWorkQueue::instance()->isIdle(); }, 600 * 1000);
        QTest::qWait(50);
        moments.stop();
        lateness.stop();
        m_rig->window().goTo(PageId::ThankYouPage);

        run.lateMs = lateness.worstMs();
        const QStringList mapsAfter = QDir(mapsFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        run.verified = asked && moments.seen(QStringLiteral("downloading again")) && !QFileInfo::exists(stagingFolder())
                       && mapsAfter == mapsBefore;
        std::printf("pc-retry (%.0f MiB archive):\n", double(whole) / MiB);
        printSpan("first download (from the page)", moments.at(QStringLiteral("downloaded")));
        printSpan("archive deletion after YES", moments.between(QStringLiteral("answered"), QStringLiteral("archive gone")));
        printSpan("YES to the new download's first bytes",
                  moments.between(QStringLiteral("answered"), QStringLiteral("downloading again")));
        printSpan("staging clean-up after NO", moments.between(QStringLiteral("left"), QStringLiteral("staging gone")));
        std::printf("  map folder unchanged, nothing staged: %s\n", run.verified ? "yes" : "NO");
        std::printf("  timer at most %.1f ms late\n", run.lateMs);
        moments.printLateSteps(20);
        std::fflush(stdout);
        return run;
    }

private:
    QString stepName() const
    {
        return m_rig->window().currentPageName() + QStringLiteral(": ")
               + QTextDocumentFragment::fromHtml(labelText(m_rig->window().currentPage(), "InfoLabel")).toPlainText()
               + (QApplication::activeModalWidget() ? QStringLiteral(" (a popup is open)") : QString());
    }

    QString m_archive;
    qint64 m_archiveBytes = 0;
    QString m_published;
    std::unique_ptr<FlowRig> m_rig;
};

// --- the card -------------------------------------------------------------------------------

struct CardRun
{
    double lateMs = -1;
    bool verified = false;
};

CardRun cardTransfer(qint64 imageBytes)
{
    CardRun run;
    CardFlowRig rig;
    if (!rig.isReady())
        return run;
    // A placeholder published first, then replaced by the real image (too big to hold in memory).
    CardFlowRig::Card card { QStringLiteral("Alps"), QByteArray("placeholder"), QStringLiteral("maps/card.img"),
                             QStringLiteral("0"), false };
    QJsonObject product = rig.cardProduct({ card }, QStringLiteral("2024.2.0"), QStringLiteral("2025.1.0"));
    const QString served = rig.catalogue().filePath(QStringLiteral("maps/card.img"));
    if (!Bench::writeFile(served, imageBytes))
        return run;
    const QString md5 = md5Of(served);
    QJsonArray cards = product.value(QStringLiteral("subproducts_SD")).toArray();
    QJsonObject entry = cards.at(0).toObject();
    entry.insert(QStringLiteral("md5"), md5);
    cards.replace(0, entry);
    product.insert(QStringLiteral("subproducts_SD"), cards);

    SimulatedDrives::Drive drive;
    drive.label = QStringLiteral("MAPS");
    const QString root = rig.drives().insert(QStringLiteral("card"), drive);
    // The old map on the card is a quarter of the new one's size; it goes when the new one is in place.
    if (!SimulatedDrives::writeImageOfSize(root, imageBytes / 4) || !rig.startCardRun(product))
        return run;
    const QString temporaryImage = rig.temporaryFolder() + QStringLiteral("/gmapsupp.img");

    Moments moments([&] {
        return rig.pageName() + QStringLiteral(": ") + QTextDocumentFragment::fromHtml(rig.labelText("InfoLabel")).toPlainText();
    });
    const auto shows = [&](const QString& text) { return [&rig, text] { return rig.labelText("InfoLabel") == text; }; };
    moments.watch(QStringLiteral("download page"), [&] { return rig.pageName() == QLatin1String("DownloadMapSDPage"); });
    moments.watch(QStringLiteral("verifying"), shows(QStringLiteral("Verifying downloaded map...")));
    moments.watch(QStringLiteral("copying"), shows(QStringLiteral("Transferring new map to preprogrammed card...")));
    moments.watch(QStringLiteral("reading back"), shows(QStringLiteral("Verifying the map on the card...")));
    moments.watch(QStringLiteral("eject page"), [&] { return rig.pageName() == QLatin1String("EjectSDPage"); });
    moments.watch(QStringLiteral("image gone"), [&] { return !QFileInfo::exists(temporaryImage); },
                  QStringLiteral("eject page"));

    LatenessProbe lateness;
    lateness.start();
    moments.start();
    bool arrived = rig.chooseDrive(QStringLiteral("MAPS (%1)").arg(root));
    arrived = arrived && rig.waitForPage(PageId::SDUpdatesAvailablePage, 30000);
    if (arrived) {
        rig.click("UpdateNowButton");
        arrived = rig.waitForPage(PageId::EjectSDPage, 3600 * 1000);
    }
    waitFor([&] { return moments.seen(QStringLiteral("image gone")); }, 600 * 1000);
    QTest::qWait(50);
    moments.stop();
    lateness.stop();

    run.lateMs = lateness.worstMs();
    const QString onCard = SimulatedDrives::imagePath(root);
    const bool same = QFileInfo(onCard).size() == imageBytes && md5Of(onCard) == md5;
    run.verified = arrived && same && !QFileInfo::exists(onCard + QStringLiteral(".part"))
                   && !QFileInfo::exists(temporaryImage);
    std::printf("card (%.0f MiB image):\n", double(imageBytes) / MiB);
    printSpan("download", moments.between(QStringLiteral("download page"), QStringLiteral("verifying")));
    printSpan("MD5", moments.between(QStringLiteral("verifying"), QStringLiteral("copying")));
    printSpan("copy to the card", moments.between(QStringLiteral("copying"), QStringLiteral("reading back")));
    printSpan("read-back and replacement", moments.between(QStringLiteral("reading back"), QStringLiteral("eject page")));
    printSpan("temporary image clean-up", moments.between(QStringLiteral("eject page"), QStringLiteral("image gone")));
    std::printf("  image on the card matches: %s\n", same ? "yes" : "NO");
    std::printf("  timer at most %.1f ms late\n", run.lateMs);
    moments.printLateSteps(20);
    std::fflush(stdout);
    return run;
}

Bench::Result result(const char* name, double sizeMib, double lateMs, bool verified)
{
    Bench::Result r;
    r.bench = name;
    r.reference = "-";
    r.sizeMib = sizeMib;
    r.rate = -1;
    r.referenceRate = -1;
    r.latenessMs = lateMs;
    r.latenessMaxMs = LatenessLimitMs;
    r.verified = verified;
    return r;
}

}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("GUI thread lateness through installations and a card transfer"));
    parser.addHelpOption();
    parser.addOption({ QStringLiteral("size-mib"), QStringLiteral("Size of the map archive and the card image."),
                       QStringLiteral("N"), QStringLiteral("2048") });
    parser.addOption({ QStringLiteral("entries"), QStringLiteral("Files in the map."), QStringLiteral("N"),
                       QStringLiteral("70000") });
    parser.addOption({ QStringLiteral("runs"), QStringLiteral("Ignored: each path runs once."), QStringLiteral("N"),
                       QStringLiteral("1") });
    parser.addOption({ QStringLiteral("paths"), QStringLiteral("Which paths to run: pc, card or both."),
                       QStringLiteral("LIST"), QStringLiteral("pc,card") });
    parser.addOption({ QStringLiteral("dir"), QStringLiteral("Folder to work in (a temporary folder is made inside)."),
                       QStringLiteral("PATH") });
    parser.process(app);

    const QString parent = parser.value(QStringLiteral("dir"));
    QTemporaryDir work((parent.isEmpty() ? QDir::tempPath() : parent) + QStringLiteral("/bench_responsiveness-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a folder to work in\n");
        return 2;
    }
    // The rigs' homes, catalogues, cards and temporary folders all go below it.
    qputenv("TMPDIR", QFile::encodeName(work.path()));
    const qint64 size = parser.value(QStringLiteral("size-mib")).toLongLong() * MiB;
    const int entries = std::max(1, parser.value(QStringLiteral("entries")).toInt());
    const double sizeMib = double(size) / MiB;

    const QString archive = work.filePath(QStringLiteral("big.zip"));
    std::printf("writing a map archive of %d files, %.0f MiB\n", entries, sizeMib);
    std::fflush(stdout);
    if (!writeMapArchive(archive, entries, size)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(archive));
        return 2;
    }
    const qint64 archiveBytes = QFileInfo(archive).size();
    const QString md5 = md5Of(archive);

    double installLate = -1;
    bool installVerified = false;
    double retryLate = -1;
    bool retryVerified = false;
    const QStringList paths = parser.value(QStringLiteral("paths")).split(QLatin1Char(','));
    if (paths.contains(QLatin1String("pc"))) {
        PcBench pc(archive, archiveBytes);
        if (!pc.start()) {
            std::fprintf(stderr, "the stand-in service did not start\n");
            return 2;
        }
        pc.useProduct(archive, md5);
        const PcBench::Run first = pc.install("pc-install", entries);
        const PcBench::Run version = pc.versionCheck();
        const PcBench::Run second = pc.install("pc-install", entries);
        installLate = std::max({ first.lateMs, version.lateMs, second.lateMs });
        installVerified = first.verified && version.verified && second.verified;

        // The same archive under a digest it does not have.
        pc.useProduct(pc.published(), QStringLiteral("00000000000000000000000000000000"));
        const PcBench::Run retry = pc.retry();
        retryLate = retry.lateMs;
        retryVerified = retry.verified;
        QFile::remove(pc.published());
    }
    platform::FileWorkQueue::instance()->waitUntilDone();

    const CardRun card = paths.contains(QLatin1String("card")) ? cardTransfer(size) : CardRun();
    platform::FileWorkQueue::instance()->waitUntilDone();

    const Bench::Result install = result("pc-install", sizeMib, installLate, installVerified);
    const Bench::Result retry = result("pc-retry", double(archiveBytes) / MiB, retryLate, retryVerified);
    const Bench::Result transfer = result("card", sizeMib, card.lateMs, card.verified);
    std::printf("worst timer lateness (target <= %.0f ms): pc-install %.1f, pc-retry %.1f, card %.1f\n",
                LatenessLimitMs, install.latenessMs, retry.latenessMs, transfer.latenessMs);
    install.print();
    retry.print();
    transfer.print();
    return install.met() && retry.met() && transfer.met() ? 0 : 1;
}
