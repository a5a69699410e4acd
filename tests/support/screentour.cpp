/*
 * Runs the wizard against simulated drives, a loopback server and a temporary home, hands the
 * screens it brings up to a visitor callback, and gathers what goes wrong as texts instead of
 * stopping. The constructor builds these surroundings first, then the window, and then chooses the
 * language. Pages are shown as built by visitPages and at work by visitWorkingPages, while
 * visitPopups brings up popups through reach, which queues scripted answers, starts a flow and
 * waits. Between screens park lets the last one end, and resetRun and serveFiles put the run's
 * state and the server's routes back for the next. A guard timer closes dialogs that no script
 * answers.
 */
#include "screentour.h"

#include "app/mainwindow.h"
#include "app/singleinstance.h"
#include "app/startup.h"
#include "core/runproperties.h"
#include "core/mapfolderreplacement.h"
#include "platform/drives.h"
#include "app/needhelpdialog.h"
#include "app/popupdialog.h"
#include "core/core.h"
#include "core/languages.h"
#include "app/pagefactory.h"
#include "core/productinfo.h"
#include "failingdestination.h"
#include "faultserver.h"
#include "flowwindow.h"
#include "pages/companion/unpackedgpsdata.h"
#include "popupanswerer.h"
#include "protectedfile.h"
#include "scopedenv.h"
#include "scopedwine.h"
#include "simulateddrives.h"
#include "temphome.h"
#include "testcatalogue.h"
#include "transfer/diskextractor.h"
#include "ui/pagedownload.h"
#include "ui/popup.h"
#include "urlrecorder.h"
#include "zipfixture.h"

#include <QApplication>
#include <csignal>
#include <sys/resource.h>
#include <algorithm>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVersionNumber>

namespace {

// A popup nobody expected is one of the tour's problems (a tour runs outside any test function
// too); it is dismissed, so that the tour goes on.
std::unique_ptr<PopupAnswerer> answererReportingTo(QStringList& problems)
{
    auto answerer = std::make_unique<PopupAnswerer>();
    // The callback holds the list by reference, so the list must outlive the answerer. The tour
    // passes its own m_problems and resets the answerer in its destructor.
    answerer->onUnexpectedPopup([&problems](PopupDialog* popup, const PopupRecord& record) {
        problems << QStringLiteral("a popup nobody expected: %1 — %2").arg(record.header, record.text.left(120));
        // The left button is pressed when it is shown and the right one otherwise, so a popup with
        // a single button is dismissed as well.
        auto* left = popup->findChild<QPushButton*>(QStringLiteral("LeftPopupButton"));
        auto* right = popup->findChild<QPushButton*>(QStringLiteral("RightPopupButton"));
        (left && left->isVisible() ? left : right)->click();
    });
    return answerer;
}

// The same number goes into the archive's Info.xml and into the fid list of the product that
// offers the archive.
constexpr int MapId = 4101;
// The top folder inside the map archive, and so the folder an installed tour map gets. Both
// resetRun and the map-not-installed way find it by this name.
const char* const ArchiveMapFolder = "Norvanta Tour Map";
const char* const ProductKey = "TOUR-KEY";
// A dynamic property on the application object, which outlives a single tour. A later tour in the
// same process reads from it which language was installed.
const char* const LanguageProperty = "cartavoltaTourLanguage";

// A folder below `base` whose path is exactly `length` characters, made of names a user's
// profile and documents might have. Created.
QString folderOfLength(const QString& base, int length)
{
    static const char* const names[] = { "Utilisateurs", "Marie-Claire.Dubois-Lefebvre", "Documents",
                                         "Cartographie_et_randonnees", "Sauvegardes-2025", "Donnees" };
    QString path = base;
    // Names are appended until the path is long enough, then the surplus is cut. With the base
    // /tmp/x (6 characters) and length 30, /Utilisateurs makes 19 and the next name 48, and the
    // cut leaves /tmp/x/Utilisateurs/Marie-Clai. The base must be shorter than the length, or the
    // cut would fall inside the base.
    for (int i = 0; path.size() < length; ++i)
        path += QLatin1Char('/') + QLatin1String(names[i % std::size(names)]);
    path.truncate(length);
    // A cut right after a slash would name a folder one character shorter. The last character is
    // swapped for an x, which keeps the length: a path cut at Marie-Claire. ends in Marie-Clairex.
    // One swap is enough, as x is neither a slash nor a dot.
    while (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('.')))
        path.chop(1), path += QLatin1Char('x');
    QDir().mkpath(path);
    return path;
}

// A file that cannot be opened gives an empty array, just as an empty file does.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the archive to a temporary folder and returns its bytes, so nothing is left on disk after
// the call. Extra entries are added behind the usual three; reachFullDiskWhileUnpacking uses them
// to make a map too big for its volume.
QByteArray mapArchive(const QList<ZipFixture::Entry>& extra = {})
{
    QTemporaryDir dir;
    const QString info = dir.filePath(QStringLiteral("Info.xml"));
    TempHome::writeInfoXml(info, QString::number(MapId), QStringLiteral("Tour Map 2025.1"));
    // The name ending in a slash is the entry of the folder itself. It comes before the files
    // inside it.
    QList<ZipFixture::Entry> entries { { QLatin1String(ArchiveMapFolder) + QLatin1Char('/'), {} },
                                       { QLatin1String(ArchiveMapFolder) + QStringLiteral("/Info.xml"), readAll(info) },
                                       { QLatin1String(ArchiveMapFolder) + QStringLiteral("/gmap3d.img"),
                                         QByteArray(64 * 1024, 'm') } };
    entries.append(extra);
    const QString zip = dir.filePath(QStringLiteral("map.zip"));
    if (!ZipFixture::write(zip, entries))
        qWarning("ScreenTour: cannot write the map archive");
    return readAll(zip);
}

QByteArray gpsDataArchive()
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("data.zip"));
    ZipFixture::write(zip, { { QStringLiteral("Waypoints/"), {} },
                             { QStringLiteral("Waypoints/summits.gpx"), QByteArray(2048, 'g') } });
    return readAll(zip);
}

void settle()
{
    // Lays the window out without running timers: a page shows as built, nothing starts.
    for (int i = 0; i < 3; ++i) {
        // Laying out a widget can post new requests for the widgets inside it, so the pair is sent
        // three times. Only these two kinds of event are delivered: timers, network answers and
        // deferred work stay queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::PolishRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

QJsonObject versionFields(const QString& prefix, const QString& version)
{
    // The version 2025.12.10 with the prefix sd_version gives sd_version_major 2025,
    // sd_version_minor 12 and sd_version_update 10. A segment the text lacks counts as 0.
    const QVersionNumber number = QVersionNumber::fromString(version);
    return { { prefix + QStringLiteral("_major"), number.segmentAt(0) },
             { prefix + QStringLiteral("_minor"), number.segmentAt(1) },
             { prefix + QStringLiteral("_update"), number.segmentAt(2) } };
}

// A key present in both objects takes the value of the second one. The first is taken by value, so
// the caller's object stays as it was.
QJsonObject merged(QJsonObject into, const QJsonObject& from)
{
    for (auto it = from.begin(); it != from.end(); ++it)
        into.insert(it.key(), it.value());
    return into;
}

FaultServer::Route body(const QByteArray& content)
{
    FaultServer::Route route;
    route.body = content;
    return route;
}

// A file whose size is announced and whose body never comes: a download that waits.
FaultServer::Route waiting(const QByteArray& content)
{
    return body(content).pausing(0, 10 * 60 * 1000);
}

// The drives as they are, except that no volume tells its free space: a card reader whose
// card is in but does not answer the question.
class SilentFreeSpace : public platform::DriveBackend
{
public:
    // Installing a backend gives back the one in place before, which answers everything but the
    // free space from then on. The destructor installs that one again, so this object must go
    // before the drives it covers do.
    SilentFreeSpace()
        : m_drives(platform::installDriveBackend(this))
    {
    }
    ~SilentFreeSpace() override { platform::installDriveBackend(m_drives); }
    SilentFreeSpace(const SilentFreeSpace&) = delete;
    SilentFreeSpace& operator=(const SilentFreeSpace&) = delete;

    std::vector<std::string> listVolumeRoots() const override { return m_drives->listVolumeRoots(); }
    bool isRemovableDrive(const std::string& root) const override { return m_drives->isRemovableDrive(root); }
    std::string volumeLabel(const std::string& root) const override { return m_drives->volumeLabel(root); }
    bool isGarminDevice(const std::string& root) const override { return m_drives->isGarminDevice(root); }
    bool isVolumePresent(const std::string& root) const override { return m_drives->isVolumePresent(root); }
    // A negative number stands for free space that could not be read. The free-space queries that
    // visitPopups puts on a download use the same -1.
    std::int64_t freeBytes(const std::string&) const override { return -1; }
    bool isReadOnlyVolume(const std::string& root) const override { return m_drives->isReadOnlyVolume(root); }
    bool corruptsReadBack(const std::string& path) const override { return m_drives->corruptsReadBack(path); }

private:
    // Not owned: it points at the backend found at construction.
    const platform::DriveBackend* m_drives;
};

// Files this process writes may grow to `bytes` only, as on a disk that is full: writes beyond
// fail (and raise no signal). Lifted by lift() or at the end.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        // When the limit cannot be read nothing is changed, isLimited stays false and lift has
        // nothing to undo.
        if (::getrlimit(RLIMIT_FSIZE, &m_previous) != 0)
            return;
        rlimit limit = m_previous;
        // Only the soft limit is lowered. The hard limit stays, so that lift can raise the soft
        // one again without special rights.
        limit.rlim_cur = rlim_t(bytes);
        // The default action of SIGXFSZ ends the process. It has to be ignored before the limit is
        // in force, so that a write beyond the limit comes back as an ordinary error.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        m_limited = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool isLimited() const { return m_limited; }
    void lift()
    {
        // Makes a second call do nothing. The popup's handler lifts the limit,
        // diskFullWhileDownloading lifts it again, and the destructor does so once more.
        if (!m_limited)
            return;
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        // Comes after the old limit is back, so that no write can raise the signal while its
        // former action is in force.
        std::signal(SIGXFSZ, m_previousHandler);
        m_limited = false;
    }

private:
    rlimit m_previous {};
    void (*m_previousHandler)(int) = SIG_DFL;
    bool m_limited = false;
};

// Gives the first help dialog that is visible, or null. A closed dialog may still be among the
// top-level widgets until it is deleted, which is why visibility is asked for.
NeedHelpDialog* runningHelpDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<NeedHelpDialog*>(widget);
        if (dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

}

ScreenTour::Fixture ScreenTour::usualTexts()
{
    Fixture fixture;
    fixture.name = QStringLiteral("usual");
    fixture.productName = QStringLiteral("Norvanta Canada Topo");
    fixture.cardNames = QStringList { QStringLiteral("Norvanta Canada East"), QStringLiteral("Norvanta Canada West") };
    fixture.latestVersion = QStringLiteral("2025.1.0");
    fixture.olderVersion = QStringLiteral("2024.3.0");
    fixture.offeredAppVersion = QStringLiteral("2.3.0");
    fixture.gpsDataName = QStringLiteral("Points of interest");
    // At least two folders are needed: visitUninstall puts the file that cannot be deleted into
    // the second one.
    fixture.mapFolders = QStringList { QStringLiteral("Norvanta Canada East"), QStringLiteral("Norvanta Canada West") };
    return fixture;
}

// Texts and paths at the length the layouts have to bear: names of exactly 45 characters and
// folders of exactly 120. Setting pathLength is also what makes the constructor build the long
// temporary folder and data home, and what selects the longer text in the product-notice way.
ScreenTour::Fixture ScreenTour::longTexts()
{
    Fixture fixture;
    fixture.name = QStringLiteral("long");
    fixture.productName = QStringLiteral("Norvanta Topographique Canada Atlantique 2025");
    // One name with spaces, one written as a single word, as descriptions sometimes do.
    fixture.cardNames = QStringList { QStringLiteral("Norvanta Topo Nouvelle-Ecosse et Terre-Neuve2"),
                                      QStringLiteral("NORVANTA_TOPO_QUEBEC_NORD_ET_LABRADOR_2025_V2") };
    fixture.latestVersion = QStringLiteral("2025.12.10");
    fixture.olderVersion = QStringLiteral("2024.11.30");
    fixture.offeredAppVersion = QStringLiteral("2025.12.10");
    fixture.gpsDataName = QStringLiteral("Points d'interet, refuges et sentiers du parc");
    fixture.mapFolders = QStringList { QStringLiteral("Norvanta Topographique Canada Atlantique Nord"),
                                       QStringLiteral("Norvanta_Topographique_Canada_Atlantique_Sud2") };
    fixture.pathLength = 120;
    const QStringList names = QStringList(fixture.cardNames) << fixture.productName << fixture.gpsDataName
                                                             << fixture.mapFolders;
    for (const QString& text : names) {
        // Stops the process when an edited name loses its length, as a shorter one would quietly
        // test less. Norvanta Topographique Canada Atlantique 2025, for one, is 8 + 1 + 13 + 1 + 6
        // + 1 + 10 + 1 + 4 = 45.
        if (text.size() != 45)
            qFatal("ScreenTour: \"%s\" is not 45 characters long", qPrintable(text));
    }
    return fixture;
}

ScreenTour::ScreenTour(const Fixture& fixture, const QString& language)
    : m_fixture(fixture)
    , m_language(language)
    , m_home(std::make_unique<TempHome>())
    , m_folders(std::make_unique<QTemporaryDir>())
{
    // The drives come first: their roots are named in the drive list, and stay short as "E:\\" is.
    m_drives = std::make_unique<SimulatedDrives>();
    // BaseCamp is closed through Wine: nothing of the machine's own is started.
    m_wine = std::make_unique<ScopedWine>(QStringLiteral("/nonexistent/cartavolta-tour/wine"));
    // The folder holding this one was made before TMPDIR changes. Temporary files created after
    // the change land below it, including those of the archive builders further down.
    const QString temporary = m_folders->path() + QStringLiteral("/temp");
    m_temp = std::make_unique<ScopedEnv>(
        "TMPDIR", QFile::encodeName(fixture.pathLength > 0 ? folderOfLength(temporary, fixture.pathLength) : temporary));
    // Only folderOfLength creates the folder it returns. Without a path length the plain temp
    // folder does not exist yet.
    QDir().mkpath(qEnvironmentVariable("TMPDIR"));
    if (fixture.pathLength > 0) {
        // The map folder is <data home>/Garmin/Maps: the data home takes the rest of the length.
        const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        // What the core adds behind the data home is measured, not assumed. With /Garmin/Maps that
        // is 12 characters, so for a map folder of 120 the data home gets 108.
        const int suffix = int(Core::garminMapsPath().size() - dataHome.size());
        m_dataHome = std::make_unique<ScopedEnv>(
            "XDG_DATA_HOME",
            QFile::encodeName(folderOfLength(m_home->path() + QStringLiteral("/profile"), fixture.pathLength - suffix)));
        // Asks the core again with the new data home in place, to be sure that the length it works
        // with is the one wanted.
        if (Core::garminMapsPath().size() != fixture.pathLength)
            m_problems << QStringLiteral("the map folder is %1 characters long").arg(Core::garminMapsPath().size());
    }
    QDir().mkpath(Core::garminMapsPath());

    m_server = std::make_unique<FaultServer>();
    // Without a server no window is built and the constructor ends here. This is why window,
    // currentPage and the destructor test m_window for null.
    if (!m_server->start()) {
        m_problems << QStringLiteral("the loopback server did not start");
        return;
    }
    // Both addresses lead to the loopback server before the window exists, so its pages find them
    // set from the start.
    m_serviceUrl = std::make_unique<ScopedEnv>("CARTAVOLTA_SERVICE_URL", m_server->url(QStringLiteral("/api/v2/")).toEncoded());
    m_siteUrl = std::make_unique<ScopedEnv>("CARTAVOLTA_SITE_URL", m_server->url(QString()).toEncoded());
    m_browser = std::make_unique<UrlRecorder>();

    // The two folders get the ids 5001 and 5002, apart from the archive's own 4101. After the
    // removal visitUninstall adds them again with the same ids.
    for (int i = 0; i < m_fixture.mapFolders.size(); ++i)
        TempHome::addMapFolder(m_fixture.mapFolders.at(i), QString::number(5001 + i), m_fixture.mapFolders.at(i));
    // The contents are kept as members because pcProduct takes its digests from the same bytes
    // that serveFiles serves. A digest that does not fit is then always one a way has put there.
    m_mapArchive = mapArchive();
    m_cardImage = QByteArray(256 * 1024, 'c');
    m_installer = QByteArray(64 * 1024, 'b');
    m_gpsData = gpsDataArchive();
    serveFiles();

    m_window = std::make_unique<FlowWindow>();
    m_popups = answererReportingTo(m_problems);
    // Needs the window, which carries the run properties, and the server and archives, whose
    // addresses and digests go into the product.
    resetRun();

    // The language is chosen on the first page the way the user does: the pointer on its button
    // shows its logo, the click installs its translations. Those can be installed once per process
    // only, so a later tour in the same language only points at the button.
    QWidget* first = currentPage();
    const Language* row = Languages::byCode(language);
    // Also null for a language code the program does not know, which is then reported the same way
    // as a missing page.
    auto* choice = first && row ? first->findChild<QPushButton*>(row->buttonName) : nullptr;
    if (!choice) {
        m_problems << QStringLiteral("the language page did not come");
        return;
    }
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(choice, &enter);
    // There are three cases. With no language recorded the button is clicked and the language is
    // recorded; with the same one recorded, pointing at the button is enough; with another one
    // recorded the tour cannot switch and reports it.
    const QVariant chosen = qApp->property(LanguageProperty);
    if (!chosen.isValid()) {
        qApp->setProperty(LanguageProperty, language);
        choice->click();
        // Error coming back unchanged shows that no translation is in force. A language without a
        // catalogue shows the source texts anyway, so it is left out of the test.
        if (!row->catalogue.isEmpty() && tr("Popup", "Error") == QLatin1String("Error"))
            m_problems << QStringLiteral("the %1 translations were not found beside the program").arg(row->catalogue);
    } else if (chosen.toString() != language) {
        m_problems << QStringLiteral("this process runs in %1 already, not in %2").arg(chosen.toString(), language);
    }
    park();

    // Every 200 ms, inside any modal run: a popup nobody answers is recorded and closed, so a
    // tour that went off its way ends instead of waiting for ever.
    auto* guard = new QTimer(m_window->window());
    guard->setInterval(200);
    // The clock and the last dialog seen are shared objects because the timer's callback goes on
    // using them after the constructor has returned. The QPointer turns null when its dialog is
    // deleted, so a new dialog is not taken for the old one.
    auto unanswered = std::make_shared<QElapsedTimer>();
    auto seen = std::make_shared<QPointer<QWidget>>();
    QObject::connect(guard, &QTimer::timeout, guard, [this, unanswered, seen] {
        QWidget* modal = QApplication::activeModalWidget();
        // While scripted answers are still pending, an open popup belongs to the answerer and is
        // left alone. Other dialogs are timed even then.
        if (!modal || (m_popups && m_popups->pending() > 0 && qobject_cast<PopupDialog*>(modal))) {
            *seen = nullptr;
            return;
        }
        // A dialog seen for the first time only starts the clock. It is closed at the first tick
        // that finds it still there after 3000 ms, so between about 3.0 and 3.2 s later. Another
        // dialog in front starts the count anew.
        if (*seen != modal) {
            *seen = modal;
            unanswered->start();
            return;
        }
        if (unanswered->elapsed() < 3000)
            return;
        *seen = nullptr;
        if (auto* popup = qobject_cast<PopupDialog*>(modal)) {
            const PopupRecord record = PopupAnswerer::read(popup);
            m_problems << QStringLiteral("a popup nobody expected: %1 — %2").arg(record.header, record.text.left(120));
            auto* left = popup->findChild<QPushButton*>(QStringLiteral("LeftPopupButton"));
            auto* right = popup->findChild<QPushButton*>(QStringLiteral("RightPopupButton"));
            (left && left->isVisible() ? left : right)->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            // A dialog that is not one of the program's popups has no known buttons, so it is
            // ended through reject.
            m_problems << QStringLiteral("a dialog nobody expected: %1").arg(modal->objectName());
            dialog->reject();
        }
    });
    guard->start();
    // True only when nothing at all was reported while the tour was built, including a missing
    // translation or a wrong path length.
    m_ready = m_problems.isEmpty();
}

ScreenTour::~ScreenTour()
{
    if (m_window)
        park();
    // The answerer and the window go before the server and the drives, because the window's pages
    // use both. The requests still under way were waited for in park, while the server could
    // answer them.
    m_popups.reset();
    m_window.reset();
    // This list is static and would otherwise reach the next tour in the same process.
    UnpackedGpsData::setRenamed({});
    m_browser.reset();
    m_server.reset();
    m_drives.reset();
}

MainWindow* ScreenTour::window() const
{
    return m_window ? m_window->window() : nullptr;
}

// Gives the source text itself when no translation is installed for it. The context and the text
// must match the program's own exactly to find one.
QString ScreenTour::tr(const char* context, const char* text) const
{
    return QCoreApplication::translate(context, text);
}

QWidget* ScreenTour::currentPage() const
{
    return m_window ? m_window->currentPage() : nullptr;
}

// Events are handled while waiting, so timers, downloads and popups go on running and the page may
// change meanwhile. Conditions that look at a page therefore hold it in a QPointer. Returns false
// when the time runs out.
bool ScreenTour::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// Puts back the card state, the product key, the installed maps, the version properties and the PC
// product. Server routes are left to serveFiles, and simulated drives stay inserted until the
// visit that inserted them pulls them.
void ScreenTour::resetRun()
{
    Core* core = Core::instance();
    core->setSdCardIndex(0);
    core->setSdCardUpdated(false);
    core->setSdCardPath(QString());
    core->setProductKey(QLatin1String(ProductKey));
    // A map the tour installed goes again: the installed maps are the fixture's.
    const QString installed = Core::garminMapsPath() + QLatin1Char('/') + QLatin1String(ArchiveMapFolder);
    if (QFileInfo(installed).isDir())
        QDir(installed).removeRecursively();
    // Follows the removal, so that the core no longer counts the folder just deleted.
    core->refreshInstalledMapFolders();
    // Marks the version check as done. The two update ways set it back to false, as the connection
    // page would otherwise not make the check they need.
    RunProperties::setVersionChecked(window(), true);
    // An older version than the product's latest one, 2024.3.0 against 2025.1.0 with the usual
    // texts, so that there is an update to offer.
    RunProperties::setPcMapVersion(window(), m_fixture.olderVersion);
    useProduct(pcProduct());
}

// Sets the usual answers for the files, the reports and the version document. The ways put a
// failing or slow route over one of these paths, and reach calls this afterwards to take it away
// again.
void ScreenTour::serveFiles()
{
    m_server->setRoute(QStringLiteral("/files/pc.zip"), body(m_mapArchive));
    m_server->setRoute(QStringLiteral("/files/card.img"), body(m_cardImage));
    m_server->setRoute(QStringLiteral("/files/basecamp.exe"), body(m_installer));
    m_server->setRoute(QStringLiteral("/files/gpsdata.zip"), body(m_gpsData));
    // The empty answer is what a report gets in an ordinary run. The ways for failed reports and
    // lookups put an error status or another body on this path.
    m_server->setRoute(QStringLiteral("/api/v2/"), body(QByteArray()));
    m_server->setRoute(QStringLiteral("/api/v2/info.xml"),
                       body(versionDocument(QStringLiteral("2.2.9"), QStringLiteral("2.2.9"))));
}

QByteArray ScreenTour::versionDocument(const QString& current, const QString& minimum) const
{
    // One arg call fills all three places at once, so a percent sign inside the address is not
    // taken for another place to fill.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cartavolta><current>%1</current>"
                          "<minimum>%2</minimum><url_windows>%3</url_windows></cartavolta>\n")
        .arg(current, minimum, m_server->url(QStringLiteral("/cartavolta")).toString())
        .toUtf8();
}

QJsonObject ScreenTour::pcProduct() const
{
    const QString files = m_server->url(QStringLiteral("/files/")).toString();
    QJsonObject json { { QStringLiteral("product_name"), m_fixture.productName },
                       { QStringLiteral("format"), QStringLiteral("PC") },
                       { QStringLiteral("changelog_url"), m_server->url(QStringLiteral("/changelog")).toString() },
                       { QStringLiteral("basecamp_pc_download"), files + QStringLiteral("basecamp.exe") },
                       { QStringLiteral("basecamp_pc_md5"), TestCatalogue::md5Of(m_installer) } };
    json = merged(json, versionFields(QStringLiteral("latest_version"), m_fixture.latestVersion));
    // The card's version is behind the latest one, so a card counts as outdated. For its pages
    // without an update visitPages sets this to the latest version.
    json = merged(json, versionFields(QStringLiteral("sd_version"), m_fixture.olderVersion));
    json.insert(QStringLiteral("subproducts_PC"),
                QJsonArray { QJsonObject { { QStringLiteral("map"), files + QStringLiteral("pc.zip") },
                                           { QStringLiteral("md5"), TestCatalogue::md5Of(m_mapArchive) },
                                           { QStringLiteral("fid"), QJsonArray { MapId } } } });
    QJsonArray cards;
    // The cards differ in their names only. They share one image and therefore one digest, and the
    // run's card index of 0 selects the first.
    for (const QString& name : m_fixture.cardNames) {
        cards.append(QJsonObject { { QStringLiteral("name"), name },
                                   { QStringLiteral("map"), files + QStringLiteral("card.img") },
                                   { QStringLiteral("md5"), TestCatalogue::md5Of(m_cardImage) } });
    }
    json.insert(QStringLiteral("subproducts_SD"), cards);
    return json;
}

// Only the format differs. The PC map, the cards and the BaseCamp installer are all still there,
// so flows that lead from a card to the PC work with this product too.
QJsonObject ScreenTour::cardProduct() const
{
    QJsonObject json = pcProduct();
    json.insert(QStringLiteral("format"), QStringLiteral("SD"));
    return json;
}

void ScreenTour::useProduct(const QJsonObject& json)
{
    auto* info = new ProductInfo;
    try {
        // A product that is refused is reported, but the object is still handed to the core with
        // whatever parse had filled in by then, and the tour goes on. The pointer is not used here
        // after that.
        info->parse(json);
    } catch (const QString& message) {
        m_problems << QStringLiteral("the tour's product is refused: %1").arg(message);
    }
    Core::instance()->setProductInfo(info);
}

// Builds the page directly and gives it to the window, without going through the core's
// setCurrentPage. With settle this shows the page as built, before its timers run. Use goTo for a
// page that is to do its work.
void ScreenTour::showPage(PageId id)
{
    QWidget* page = createPage(id);
    if (!page)
        m_problems << QStringLiteral("page id %1 builds no page").arg(int(id));
    emit Core::instance()->currentPageChanged(page);
    settle();
}

// Changes the page through the core, as the wizard itself does, and returns the page the window
// then shows. That can be null, so most callers test it or hold it in a QPointer.
QWidget* ScreenTour::goTo(PageId id)
{
    Core::instance()->setCurrentPage(id);
    return currentPage();
}

// The 15 s leave the guard timer room for several popups in a row, as it closes an unanswered one
// after little more than 3 s. When the time runs out the tour simply goes on.
void ScreenTour::closeStrayPopups()
{
    // Whatever the last screen left running ends with it; the guard closes popups nobody answers.
    waitFor([] { return QApplication::activeModalWidget() == nullptr; }, 15000);
}

// Ends the last screen. Popups go first, since they belong to the page that is about to be taken
// away. The null page then makes the window let go of it.
void ScreenTour::park()
{
    closeStrayPopups();
    emit Core::instance()->currentPageChanged(nullptr);
    // Requests the last screen sent and no longer waits for (a report sent once more) end here,
    // not in the next screen nor after the tour, when their server is gone.
    QNetworkAccessManager* network = Core::instance()->networkManager();
    // Qt makes replies children of their manager, so the last request is over when no child reply
    // is left. Replies waiting for deferred deletion count as well, and the waiting lets them go.
    if (!waitFor([network] { return network->findChildren<QNetworkReply*>().isEmpty(); }, 5000))
        m_problems << QStringLiteral("requests of the last screen did not end");
}

// Makes the download report its progress every 100 ms and can replace what it learns about free
// space. A negative number keeps the download's own query, 0 stands for a full volume, and any
// other number is reported as it is. A null page is reported as a problem.
void ScreenTour::quickenDownload(QWidget* page, qint64 freeBytes)
{
    auto* download = page ? page->findChild<FileDownload*>() : nullptr;
    if (!download) {
        m_problems << QStringLiteral("%1 has no download").arg(page ? page->objectName() : QStringLiteral("no page"));
        return;
    }
    download->setDisplayInterval(100);
    if (freeBytes >= 0)
        download->setFreeSpaceQuery([freeBytes](const QString&) { return freeBytes; });
}

// Runs one flow and answers its popups in the order of the steps. The answers are queued before
// start is called, because start may open a modal popup and not return until it is closed.
// Whatever happens, the flow is then parked and the run's state and routes are put back, so a way
// sets its routes before each call.
void ScreenTour::reach(const QString& scenario, const QList<Step>& steps, const std::function<void()>& start,
                       int timeoutMs)
{
    m_popups = answererReportingTo(m_problems);
    for (const Step& step : steps) {
        // The step and the scenario are copied into the handler, which runs later from inside the
        // popup's own event loop.
        m_popups->handle([this, scenario, step](PopupDialog* dialog) {
            const QString shown = PopupAnswerer::read(dialog).header;
            // The popup shows its header in capitals, so the expected one is raised to capitals
            // too. A step without a header skips the comparison.
            const QString expected = step.header.toUpper();
            if (!step.header.isEmpty() && shown != expected)
                m_problems << QStringLiteral("%1: the popup shown is \"%2\", not \"%3\"").arg(scenario, shown, expected);
            // The order matters: whenShown runs before the visitor, beforeAnswer after it and just
            // before the click. The first suits conditions the visitor must not meet, such as a
            // file-size limit; the second prepares what the click will start.
            if (step.whenShown)
                step.whenShown();
            if (!step.name.isEmpty()) {
                // A step without a name is only passed through, neither recorded nor visited. The
                // GPS data offer on the way to a later popup is such a step.
                m_shownPopups.insert(step.name);
                if (m_visit)
                    m_visit(QStringLiteral("popup-") + step.name, dialog);
            }
            if (step.beforeAnswer)
                step.beforeAnswer();
            auto* left = dialog->findChild<QPushButton*>(QStringLiteral("LeftPopupButton"));
            auto* right = dialog->findChild<QPushButton*>(QStringLiteral("RightPopupButton"));
            QPushButton* target = step.button == Left ? left : right;
            // If the button asked for is hidden, the other one is pressed after the report. The
            // popup would otherwise stay open and hold up the flow until the time ran out.
            if (!target->isVisible()) {
                m_problems << QStringLiteral("%1: the button to press is not shown").arg(scenario);
                target = target == left ? right : left;
            }
            target->click();
        });
    }
    start();
    // Fewer answers than steps within the time means the flow took another course. The report
    // names the page it stopped on.
    if (!m_popups->waitForAnswered(int(steps.size()), timeoutMs)) {
        m_problems << QStringLiteral("%1: %2 of %3 popups came; the window shows %4")
                          .arg(scenario)
                          .arg(m_popups->records().size())
                          .arg(steps.size())
                          .arg(m_window->currentPageName());
    }
    park();
    resetRun();
    serveFiles();
}

void ScreenTour::visitPages(const Visitor& visit)
{
    // A card with the old map in the reader, as the card pages expect it.
    const QString card = m_drives->insert(QStringLiteral("CARD1"), SimulatedDrives::Drive { QStringLiteral("GARMIN") });
    SimulatedDrives::writeImage(card, m_cardImage);
    // GPS data and a major release are added so that the pages which speak of them have something
    // to show.
    QJsonObject product = pcProduct();
    product.insert(QStringLiteral("additional_gps_data_name"), m_fixture.gpsDataName);
    product.insert(QStringLiteral("additional_gps_data_url"), m_server->url(QStringLiteral("/files/gpsdata.zip")).toString());
    product.insert(QStringLiteral("major_product_release_available"), true);
    product.insert(QStringLiteral("major_product_release_version"), 2026);
    useProduct(product);
    Core::instance()->setSdCardPath(card);
    // The uninstall pages are seen at work in visitWorkingPages.
    Core::instance()->setMapNames({});

    // The "up to date" pages as they come: the installed version is the newest.
    QJsonObject upToDate = product;
    upToDate = merged(upToDate, versionFields(QStringLiteral("sd_version"), m_fixture.latestVersion));
    // Goes through the page ids by number, so a page added before EndOfPages is visited with no
    // change here.
    for (int id = 0; id < int(PageId::EndOfPages); ++id) {
        // These two pages say that nothing is newer. They get the latest version for both the PC
        // map and the card, and the older one is put back once they have been visited.
        const bool current = id == int(PageId::NoPCUpdatesAvailablePage) || id == int(PageId::NoSDUpdatesAvailablePage);
        if (current) {
            RunProperties::setPcMapVersion(window(), m_fixture.latestVersion);
            useProduct(upToDate);
        }
        showPage(PageId(id));
        QWidget* page = currentPage();
        // The language page as the user choosing sees it: the pointer on the button of the run's
        // language shows that language's logo, tagline and all.
        const Language* row = Languages::byCode(m_language);
        // showPage has built a new language page, so the pointer event sent by the constructor
        // does not count here and is sent again.
        if (id == int(PageId::ChooseLanguagePage) && page && row) {
            if (auto* choice = page->findChild<QPushButton*>(row->buttonName)) {
                QEvent enter(QEvent::Enter);
                QApplication::sendEvent(choice, &enter);
                settle();
            }
        }
        if (current && page) {
            // The older version, 2024.3.0 with the usual texts, must not turn up on a page that
            // calls the map up to date. If it does, the page took its version from somewhere other
            // than the values set above.
            for (const QLabel* label : page->findChildren<QLabel*>()) {
                if (label->text().contains(m_fixture.olderVersion))
                    m_problems << QStringLiteral("%1 calls %2 up to date against %3")
                                      .arg(page->objectName(), m_fixture.olderVersion, m_fixture.latestVersion);
            }
        }
        if (page)
            visit(page->objectName(), window());
        park();
        if (current) {
            RunProperties::setPcMapVersion(window(), m_fixture.olderVersion);
            useProduct(product);
        }
    }
    m_drives->pull(QStringLiteral("CARD1"));
    Core::instance()->setMapNames({});
    resetRun();
}

// Shows one download page with its progress lines filled. Calls m_visit without testing it, so the
// visitor must be set first, as visitWorkingPages does. Ends with resetRun, which brings back the
// PC product and an empty card path.
void ScreenTour::expectWhileDownloading(const QString& name, PageId id, const QString& route, bool answerOffer)
{
    // Slow enough to be caught on the way, fast enough to show a rate and a time left.
    m_server->setRoute(route, FaultServer::Route::ofSize(8 << 20).trickling(16 * 1024, 20));
    QPointer<QWidget> page = goTo(id);
    // No free space is given, so the download keeps its own query.
    quickenDownload(page);
    if (answerOffer)
        m_popups->press(PopupAnswerer::Right);
    // A label counts as shown only when it is visible and has text. The page is tested each time,
    // since it may go while the tour waits.
    const auto shown = [&page](const char* label) {
        auto* widget = page ? page->findChild<QLabel*>(QLatin1String(label)) : nullptr;
        return widget && widget->isVisible() && !widget->text().isEmpty();
    };
    int ticks = 0;
    if (auto* download = page ? page->findChild<PageDownload*>() : nullptr)
        QObject::connect(download, &PageDownload::displayUpdated, download, [&ticks] { ++ticks; });
    // Three display updates must have come and both lines must be filled, so the visitor does not
    // catch the page with a first, half-empty state.
    if (waitFor([&] { return ticks >= 3 && shown("DownloadedLabel") && shown("TimeLabel"); }, 15000)) {
        settle();
        m_visit(name, window());
    } else {
        m_problems << QStringLiteral("%1: the progress lines did not come").arg(name);
    }
    park();
    serveFiles();
    resetRun();
}

void ScreenTour::visitWorkingPages(const Visitor& visit)
{
    // Kept as a member for expectWhileDownloading, which takes no visitor of its own. It is
    // cleared at the end of this method.
    m_visit = visit;

    QJsonObject release = pcProduct();
    release.insert(QStringLiteral("major_product_release_available"), true);
    release.insert(QStringLiteral("major_product_release_version"), 2026);
    useProduct(release);
    QPointer<QWidget> page = goTo(PageId::MajorReleaseAvailablePage);
    // The header becomes visible only once the page has found the release, so the page is left to
    // run under goTo and not merely built.
    if (waitFor([&] { auto* h = page ? page->findChild<QLabel*>(QStringLiteral("HeaderLabel")) : nullptr; return h && h->isVisible(); })) {
        settle();
        visit(QStringLiteral("MajorReleaseAvailablePage-release"), window());
    } else {
        m_problems << QStringLiteral("MajorReleaseAvailablePage did not show the release");
    }
    park();
    resetRun();

    // A card without a map, and a list of drives to choose from.
    useProduct(cardProduct());
    // Neither drive gets an image, so the page for this card has no map to speak of. The first
    // drive is the chosen card; together they fill the list of InsertSDPage, which is waited for
    // until it has two entries.
    const QString empty = m_drives->insert(QStringLiteral("CARD1"), SimulatedDrives::Drive { QStringLiteral("GARMIN") });
    m_drives->insert(QStringLiteral("CARD2"), SimulatedDrives::Drive { QStringLiteral("NORVANTA") });
    Core::instance()->setSdCardPath(empty);
    showPage(PageId::NoSDUpdatesAvailablePage);
    visit(QStringLiteral("NoSDUpdatesAvailablePage-no-map"), window());
    park();
    page = goTo(PageId::InsertSDPage);
    if (waitFor([&] { auto* list = page ? page->findChild<QComboBox*>() : nullptr; return list && list->count() == 2; })) {
        settle();
        visit(QStringLiteral("InsertSDPage-drives"), window());
    } else {
        m_problems << QStringLiteral("InsertSDPage did not list the cards");
    }
    park();

    // The downloads as they run.
    Core::instance()->setSdCardPath(empty);
    useProduct(cardProduct());
    expectWhileDownloading(QStringLiteral("DownloadMapSDPage-progress"), PageId::DownloadMapSDPage,
                           QStringLiteral("/files/card.img"), false);
    // The call before ended in resetRun, so this download and the next run with the PC product and
    // no card. Only the card's own download uses the product and path set above.
    expectWhileDownloading(QStringLiteral("DownloadMapPCPage-progress"), PageId::DownloadMapPCPage,
                           QStringLiteral("/files/pc.zip"), false);
    expectWhileDownloading(QStringLiteral("DownloadBaseCampPage-progress"), PageId::DownloadBaseCampPage,
                           QStringLiteral("/files/basecamp.exe"), false);
    QJsonObject data = pcProduct();
    data.insert(QStringLiteral("additional_gps_data_name"), m_fixture.gpsDataName);
    data.insert(QStringLiteral("additional_gps_data_url"), m_server->url(QStringLiteral("/files/gpsdata.zip")).toString());
    useProduct(data);
    // A fresh answerer, with nothing left in its queue, takes the answer to the offer that the GPS
    // data page makes before it downloads.
    m_popups = answererReportingTo(m_problems);
    expectWhileDownloading(QStringLiteral("DownloadGPSDataPage-progress"), PageId::DownloadGPSDataPage,
                           QStringLiteral("/files/gpsdata.zip"), true);
    m_drives->pull(QStringLiteral("CARD1"));
    m_drives->pull(QStringLiteral("CARD2"));

    // Data files that went beside files of the same names.
    useProduct(data);
    const QString gpx = QStringLiteral("Waypoints/%1.gpx").arg(m_fixture.gpsDataName);
    // Stands in for what unpacking would have reported. The page reads it from this static list,
    // so it is set before the page is built and cleared after the visit.
    UnpackedGpsData::setRenamed({ { gpx, QStringLiteral("Waypoints/%1 (2).gpx").arg(m_fixture.gpsDataName) } });
    showPage(PageId::GPSDataExtractedPage);
    visit(QStringLiteral("GPSDataExtractedPage-renamed"), window());
    park();
    UnpackedGpsData::setRenamed({});

    // The removal on its way: the name of the map being removed (one that is not installed,
    // so nothing goes), then the real removal of the installed maps with its result lines.
    Core::instance()->setMapNames({ m_fixture.productName });
    showPage(PageId::UninstallingPage);
    // showPage lets no timer run, so the page's own step is called by its name, which is looked up
    // at run time and must stay as it is in the page. The direct call has done its work when it
    // returns.
    if (QWidget* uninstalling = currentPage())
        QMetaObject::invokeMethod(uninstalling, "uninstallNextMap", Qt::DirectConnection);
    settle();
    visit(QStringLiteral("UninstallingPage-removing"), window());
    park();
    visitUninstall(visit);
    resetRun();
    m_visit = {};
}

void ScreenTour::visitUninstall(const Visitor& visit)
{
    // The second map holds a file that cannot be deleted: its line says so.
    const QString kept = Core::garminMapsPath() + QLatin1Char('/') + m_fixture.mapFolders.value(1);
    QDir().mkpath(kept + QStringLiteral("/Product1"));
    // Lives until the end of the method, so the file keeps the second folder from being removed
    // for the whole run of the uninstall.
    ProtectedFile inUse(kept + QStringLiteral("/Product1/in use.img"));
    // A machine that does not let the file be protected is not a fault of the program, so this
    // goes to m_unreachable and not to the problems. The uninstall is still run and shown.
    if (!inUse.isProtected())
        m_unreachable << QStringLiteral("ProductsUninstalledPage: a failed removal needs a file that cannot be deleted");

    // The page lists what the core knows, so the core looks at the folders again before the page
    // is opened.
    Core::instance()->refreshInstalledMapFolders();
    QPointer<QWidget> page = goTo(PageId::SelectProductsPage);
    auto* list = page ? page->findChild<QListView*>() : nullptr;
    auto* model = list ? qobject_cast<QStandardItemModel*>(list->model()) : nullptr;
    // One row is expected for each map folder of the fixture. With any other number the method
    // ends here, before anything is removed.
    if (!model || model->rowCount() != m_fixture.mapFolders.size()) {
        m_problems << QStringLiteral("SelectProductsPage does not list the installed maps");
        park();
        return;
    }
    for (int row = 0; row < model->rowCount(); ++row)
        model->item(row)->setCheckState(Qt::Checked);
    page->findChild<QPushButton*>(QStringLiteral("UninstallButton"))->click();
    if (m_window->waitForPage(PageId::ProductsUninstalledPage, 15000)) {
        settle();
        visit(QStringLiteral("ProductsUninstalledPage-results"), window());
    } else {
        m_problems << QStringLiteral("the uninstall did not end on its result page");
    }
    park();
    // The maps come back for whatever the tour shows next.
    for (int i = 0; i < m_fixture.mapFolders.size(); ++i)
        TempHome::addMapFolder(m_fixture.mapFolders.at(i), QString::number(5001 + i), m_fixture.mapFolders.at(i));
}

void ScreenTour::visitPopups(const Visitor& visit)
{
    m_visit = visit;
    m_shownPopups.clear();
    // A step's header is the one the program's list gives its popup.
    const auto pressing = [this](const QString& name, Button button, std::function<void()> before = {}) {
        const Popup::Listed* listed = Popup::findListed(name);
        if (!listed)
            m_problems << QStringLiteral("popup-%1 is not in the program's list of popups").arg(name);
        return Step { name, listed ? Popup::listedHeader(*listed) : QString(), std::move(before), button };
    };
    const auto setRoute = [this](const QString& path, const FaultServer::Route& route) { m_server->setRoute(path, route); };
    // How the tour brings each popup about, by the name the program's list gives it. A way may
    // show more than one popup; each is visited once.
    QList<QPair<QString, std::function<void()>>> ways;
    const auto way = [&ways](const char* name, std::function<void()> bring) {
        ways.append({ QLatin1String(name), std::move(bring) });
    };

    // The version check of the connection page.
    way("update-required", [&] {
        // The current and the minimum version are both far above the program's, so the update is
        // demanded. The next way leaves the minimum at 2.2.9 and raises the current version only,
        // which makes the update an offer.
        setRoute(QStringLiteral("/api/v2/info.xml"), body(versionDocument(QStringLiteral("99.0"), QStringLiteral("99.0"))));
        reach(QStringLiteral("update required"), { pressing(QStringLiteral("update-required"), Left) }, [this] {
            RunProperties::setVersionChecked(window(), false);
            goTo(PageId::HighSpeedConnectionRequiredPage);
        });
    });
    way("update-available", [&] {
        setRoute(QStringLiteral("/api/v2/info.xml"),
                 body(versionDocument(m_fixture.offeredAppVersion, QStringLiteral("2.2.9"))));
        reach(QStringLiteral("update available"), { pressing(QStringLiteral("update-available"), Left) }, [this] {
            RunProperties::setVersionChecked(window(), false);
            goTo(PageId::HighSpeedConnectionRequiredPage);
        });
    });

    // The product lookup.
    const auto lookUp = [this] {
        QWidget* page = goTo(PageId::ProductLookupPage);
        auto* edit = page ? page->findChild<QLineEdit*>(QStringLiteral("ProductKeyEdit")) : nullptr;
        // Without the field the flow just ends, and reach reports that the popup did not come.
        if (!edit)
            return;
        QTest::keyClicks(edit, QLatin1String(ProductKey));
        page->findChild<QPushButton*>(QStringLiteral("SubmitButton"))->click();
    };
    way("lookup-failed", [&] {
        // The three lookup popups differ by the answer alone: an error status here, a text
        // starting with Error: in the next way, and JSON that breaks off after a key in the one
        // after.
        setRoute(QStringLiteral("/api/v2/"), body(QByteArray()).answering(503));
        reach(QStringLiteral("lookup failed"), { pressing(QStringLiteral("lookup-failed"), Right) }, lookUp);
    });
    way("lookup-refused", [&] {
        // The server's text is shown to the user, so it comes in the tour's language. The two
        // escaped bytes are an e with an acute accent in UTF-8.
        const bool french = m_language == QLatin1String("fr");
        setRoute(QStringLiteral("/api/v2/"),
                 body(french ? QByteArray("Error: Cl\xc3\xa9 de produit inconnue.") : QByteArray("Error: Unknown product key.")));
        reach(QStringLiteral("lookup refused"), { pressing(QStringLiteral("lookup-refused"), Right) }, lookUp);
    });
    way("lookup-corrupted", [&] {
        setRoute(QStringLiteral("/api/v2/"), body(QByteArray("{ \"product_name\": ")));
        reach(QStringLiteral("lookup corrupted"), { pressing(QStringLiteral("lookup-corrupted"), Right) }, lookUp);
    });
    way("product-notice", [&] {
        QJsonObject notice = pcProduct();
        const QString changes = m_server->url(QStringLiteral("/changelog")).toString();
        // With long paths the notice shows the address itself, with the product's name in it and
        // its spaces turned into hyphens. That makes one long stretch without spaces for the popup
        // to fit in. The first place is filled twice, as the link's target and in its visible
        // text.
        notice.insert(QStringLiteral("notice"),
                      m_fixture.pathLength > 0
                          ? QStringLiteral("This release replaces the trails of the whole province. Read what changed on "
                                           "<a href=\"%1\">%1?product=%2&amp;section=trails</a>.")
                                .arg(changes, QString(m_fixture.productName).replace(QLatin1Char(' '), QLatin1Char('-')))
                          : QStringLiteral("Read <a href=\"%1\">what changed</a>.").arg(changes));
        setRoute(QStringLiteral("/api/v2/"), body(QJsonDocument(notice).toJson()));
        reach(QStringLiteral("product notice"), { pressing(QStringLiteral("product-notice"), Right) }, lookUp);
    });

    // The firmware page of a PC product, without BaseCamp.
    way("basecamp-required", [&] {
        reach(QStringLiteral("BaseCamp required"), { pressing(QStringLiteral("basecamp-required"), Left) }, [this] {
            QWidget* page = goTo(PageId::UpdateFirmwarePage);
            page->findChild<QPushButton*>(QStringLiteral("NextButton"))->click();
        });
    });

    // Choosing the card.
    const auto chooseCard = [this](const QString& label) {
        useProduct(cardProduct());
        QPointer<QWidget> page = goTo(PageId::InsertSDPage);
        auto* list = page->findChild<QComboBox*>();
        // The list is filled while events run, so the entry is waited for. Only the start of its
        // text is compared, as the entry may go on after the drive's label. The page is tested
        // before the list, which dies with it.
        if (!waitFor([&] { return page && list->findText(label, Qt::MatchStartsWith) >= 0; })) {
            m_problems << QStringLiteral("InsertSDPage does not list %1").arg(label);
            return;
        }
        list->setCurrentIndex(list->findText(label, Qt::MatchStartsWith));
        page->findChild<QPushButton*>(QStringLiteral("ContinueButton"))->click();
    };
    way("gps-unit-refused", [&] {
        const QString gps = m_drives->insert(QStringLiteral("GPS"), SimulatedDrives::Drive { QStringLiteral("GARMIN") });
        // This file is what sets the drive apart from a card that merely has the label GARMIN.
        SimulatedDrives::writeGarminDeviceXml(gps);
        reach(QStringLiteral("GPS unit refused"), { pressing(QStringLiteral("gps-unit-refused"), Right) },
              [&] { chooseCard(QStringLiteral("GARMIN")); });
        m_drives->pull(QStringLiteral("GPS"));
    });
    const auto openHelp = [this](const QString& name, const std::function<void()>& open) {
        // The help dialog runs its own modal loop: it is visited and closed from inside it.
        QTimer poll;
        bool seen = false;
        poll.setInterval(20);
        // The timer runs before open is called, because open does not return until the dialog is
        // closed. Every 20 ms it looks whether the help dialog has become the active modal one,
        // then visits it and presses its button. Its references to local variables hold, since the
        // timer goes with them.
        QObject::connect(&poll, &QTimer::timeout, &poll, [this, name, &poll, &seen] {
            NeedHelpDialog* help = runningHelpDialog();
            if (!help || QApplication::activeModalWidget() != help)
                return;
            // Stopped before the visit, so that events handled during it cannot start a second
            // one.
            poll.stop();
            seen = true;
            settle();
            if (m_visit)
                m_visit(QStringLiteral("help-") + name, help);
            help->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
        });
        poll.start();
        open();
        if (!seen)
            m_problems << QStringLiteral("help-%1: the help dialog did not come").arg(name);
    };
    way("read-only-card", [&] {
        SimulatedDrives::Drive readOnly { QStringLiteral("LOCKED") };
        readOnly.readOnly = true;
        m_drives->insert(QStringLiteral("LOCKED"), readOnly);
        reach(QStringLiteral("read-only card"),
              { pressing(QStringLiteral("read-only-card"), Right, [&] {
                  // Runs as the step's beforeAnswer: the popup has been visited and is still open,
                  // so the help dialog opens over it and is closed again before the popup's own
                  // button is pressed.
                  PopupDialog* popup = PopupAnswerer::runningPopup();
                  auto* help = popup ? popup->findChild<QPushButton*>(QStringLiteral("NeedHelpButton")) : nullptr;
                  if (help)
                      openHelp(QStringLiteral("read-only-card"), [help] { help->click(); });
              }) },
              [&] { chooseCard(QStringLiteral("LOCKED")); });
        m_drives->pull(QStringLiteral("LOCKED"));
    });

    // The card download and transfer.
    const auto cardPage = [this](qint64 cardFree, qint64 tempFree) {
        // The first number becomes the simulated card's free space, the second the answer to the
        // download's query about the temporary folder. With -1 for the second the real query
        // stays.
        useProduct(cardProduct());
        SimulatedDrives::Drive drive { QStringLiteral("GARMIN") };
        drive.freeBytes = cardFree;
        Core::instance()->setSdCardPath(m_drives->insert(QStringLiteral("CARD"), drive));
        quickenDownload(goTo(PageId::DownloadMapSDPage), tempFree);
    };
    const auto makeRoom = [this](const QString& route, const QByteArray& content) {
        // Gives a beforeAnswer that sets the scene for a second try: 1 TiB free (1 shifted by 40)
        // and a file whose body does not come. The click can then start a download which waits
        // until park ends it, where a finished one would lead on to further screens.
        return [this, route, content] {
            if (QWidget* page = currentPage())
                quickenDownload(page, qint64(1) << 40);
            m_server->setRoute(route, waiting(content));
        };
    };
    way("card-no-room", [&] {
        reach(QStringLiteral("card has no room"), { pressing(QStringLiteral("card-no-room"), Right) },
              [&] { cardPage(1000, -1); });
    });
    way("card-gone", [&] {
        reach(QStringLiteral("card gone before the download"), { pressing(QStringLiteral("card-gone"), Right) }, [&] {
            useProduct(cardProduct());
            SimulatedDrives::Drive drive { QStringLiteral("GARMIN") };
            // The drive is there but without a card in it, as if the card had been pulled out
            // after it was chosen.
            drive.present = false;
            Core::instance()->setSdCardPath(m_drives->insert(QStringLiteral("CARD"), drive));
            quickenDownload(goTo(PageId::DownloadMapSDPage), -1);
        });
    });
    way("card-temp-space", [&] {
        // The card itself has room; it is the temporary folder that reports 0 free bytes.
        reach(QStringLiteral("temporary folder full"),
              { pressing(QStringLiteral("card-temp-space"), Right, makeRoom(QStringLiteral("/files/card.img"), m_cardImage)) },
              [&] { cardPage(-1, 0); });
    });
    way("card-space-unreadable", [&] {
        // Must last until reach has parked the flow, since the page may ask for the free space at
        // any time. The simulated drives answer again when it goes.
        SilentFreeSpace silent;
        reach(QStringLiteral("card free space unreadable"), { pressing(QStringLiteral("card-space-unreadable"), Right) },
              [&] { cardPage(-1, -1); });
    });
    way("card-size-failed", [&] {
        setRoute(QStringLiteral("/files/card.img"), body(m_cardImage).answering(500));
        reach(QStringLiteral("card map size failed"),
              { pressing(QStringLiteral("card-size-failed"), Right, makeRoom(QStringLiteral("/files/card.img"), m_cardImage)) },
              [&] { cardPage(-1, -1); });
    });
    const auto silentFreeSpaceQuery = [this] {
        // Silences the download's own query only, for the temporary or download folder, whereas
        // SilentFreeSpace silences the drives. Called after the page is open, so it replaces what
        // quickenDownload left in place.
        if (auto* download = currentPage() ? currentPage()->findChild<FileDownload*>() : nullptr)
            download->setFreeSpaceQuery([](const QString&) { return qint64(-1); });
    };
    // The disk fills up while a download is written: the page's failure text says so.
    const auto diskFullWhileDownloading = [this, setRoute, &pressing](const char* name, const QString& route,
                                                                      const std::function<void()>& start,
                                                                      QList<Step> steps) {
        // The file has 1 MiB and the process may write 64 KiB to a file, so the write fails soon
        // after the download has begun.
        setRoute(route, FaultServer::Route::ofSize(1 << 20));
        // Shared with the popup's handler, which lifts the limit while reach is still running. The
        // limit holds for the whole process, not just for the download.
        auto limit = std::make_shared<FileSizeLimit>(64 * 1024);
        if (!limit->isLimited()) {
            m_unreachable << QStringLiteral("popup-%1: needs a file-size limit").arg(QLatin1String(name));
            return;
        }
        Step full = pressing(QLatin1String(name), Left);
        // The limit goes before the visitor is called, so that the visitor can write files of any
        // size.
        full.whenShown = [this, limit, name] {
            limit->lift();
            // Not the plain failure: the one that tells of the full disk.
            PopupDialog* popup = PopupAnswerer::runningPopup();
            // Must be the page's source text to the letter, or no translation is found and the
            // comparison fails in every language but the source one.
            const QString fullDisk = tr("PageDownload", "The file could not be written: the disk may be full. Free "
                                                        "some space, then try again.");
            if (!popup || !PopupAnswerer::read(popup).text.contains(fullDisk))
                m_problems << QStringLiteral("popup-%1 does not tell of the full disk").arg(QLatin1String(name));
        };
        // Comes last: for the GPS data the offer has to be accepted before the download starts.
        steps.append(full);
        reach(QLatin1String(name), steps, start);
        limit->lift();  // also when the popup did not come
    };
    way("card-download-disk-full", [&] {
        diskFullWhileDownloading("card-download-disk-full", QStringLiteral("/files/card.img"), [&] { cardPage(-1, -1); }, {});
    });
    way("card-temp-space-unreadable", [&] {
        // The card answers as usual here. Only the query for the temporary folder is replaced,
        // once the page is open.
        reach(QStringLiteral("temporary folder free space unreadable"),
              { pressing(QStringLiteral("card-temp-space-unreadable"), Right,
                         makeRoom(QStringLiteral("/files/card.img"), m_cardImage)) },
              [&] {
                  cardPage(-1, -1);
                  silentFreeSpaceQuery();
              });
    });
    way("card-temp-folder-unusable", [&] {
        // A folder where the card's map is to be written in the temporary folder.
        const QString image = QDir(qEnvironmentVariable("TMPDIR")).filePath(QStringLiteral("gmapsupp.img"));
        // The folder inside keeps the one with the image's name from being empty, so it cannot be
        // removed like an empty folder to make way for the file.
        QDir().mkpath(image + QStringLiteral("/in the way"));
        reach(QStringLiteral("temporary folder unusable"), { pressing(QStringLiteral("card-temp-folder-unusable"), Left) },
              [&] { cardPage(-1, -1); });
        closeStrayPopups();
        if (QFileInfo(image).isDir())
            QDir(image).removeRecursively();
        m_drives->pull(QStringLiteral("CARD"));
    });
    way("card-download-failed", [&] {
        // The connection ends after 131072 of the 262144 bytes announced, so the size is known and
        // the failure comes in mid-download.
        setRoute(QStringLiteral("/files/card.img"), body(m_cardImage).dropping(m_cardImage.size() / 2));
        reach(QStringLiteral("card download failed"), { pressing(QStringLiteral("card-download-failed"), Left) },
              [&] { cardPage(-1, -1); });
    });
    way("card-map-corrupt", [&] {
        reach(QStringLiteral("card map corrupt"), { pressing(QStringLiteral("card-map-corrupt"), Left) }, [&] {
            QJsonObject product = cardProduct();
            QJsonArray cards = product.value(QStringLiteral("subproducts_SD")).toArray();
            QJsonObject first = cards.at(0).toObject();
            // The first card gets the digest of other bytes, because resetRun has set the card
            // index to 0. The download then completes and fails its check.
            first.insert(QStringLiteral("md5"), TestCatalogue::md5Of("something else"));
            cards.replace(0, first);
            product.insert(QStringLiteral("subproducts_SD"), cards);
            SimulatedDrives::Drive drive { QStringLiteral("GARMIN") };
            Core::instance()->setSdCardPath(m_drives->insert(QStringLiteral("CARD"), drive));
            useProduct(product);
            quickenDownload(goTo(PageId::DownloadMapSDPage));
        });
    });
    way("card-transfer-failed", [&] {
        const QString root = m_drives->insert(QStringLiteral("CARD"), SimulatedDrives::Drive { QStringLiteral("GARMIN") });
        // The folder of the image has to exist before FailingDestination can put its file there,
        // as the card has just been inserted empty.
        QDir().mkpath(QFileInfo(SimulatedDrives::imagePath(root)).path());
        // The new image is written beside the old one first: that file gives way mid-copy.
        FailingDestination failing(SimulatedDrives::unfinishedImagePath(root), 64 * 1024);
        if (!failing.isValid())
            m_unreachable << QStringLiteral("popup-card-transfer-failed: %1").arg(failing.errorString());
        else
            reach(QStringLiteral("card transfer failed"), { pressing(QStringLiteral("card-transfer-failed"), Left) },
                  [&] { cardPage(-1, -1); });
    });
    way("card-transfer-report-failed", [&] {
        // Files are still served as usual, so download and transfer succeed and only the report
        // that follows them fails.
        setRoute(QStringLiteral("/api/v2/"), body(QByteArray()).answering(500));
        reach(QStringLiteral("card transfer report failed"),
              { pressing(QStringLiteral("card-transfer-report-failed"), Right) }, [&] { cardPage(-1, -1); });
        m_drives->pull(QStringLiteral("CARD"));
    });
    way("card-version-report-failed", [&] {
        setRoute(QStringLiteral("/api/v2/"), body(QByteArray()).answering(500));
        reach(QStringLiteral("card version report failed"),
              { pressing(QStringLiteral("card-version-report-failed"), Right) }, [this] {
                  useProduct(cardProduct());
                  goTo(PageId::InformNewSDVersionPage);
              });
    });

    // The questions between the flows.
    way("install-map-on-pc", [&] {
        reach(QStringLiteral("install map on PC"), { pressing(QStringLiteral("install-map-on-pc"), Left) }, [this] {
            useProduct(cardProduct());
            goTo(PageId::CloseGarminPage);
        });
    });
    way("view-map-on-pc", [&] {
        // Brings two listed popups in one flow: declining the first leads to the second. As
        // basecamp-required-for-card has no way of its own, the program's list must name it after
        // view-map-on-pc, so that the loop below finds it already shown.
        reach(QStringLiteral("view map on PC"),
              { pressing(QStringLiteral("view-map-on-pc"), Right),
                pressing(QStringLiteral("basecamp-required-for-card"), Left) },
              [this] {
                  useProduct(cardProduct());
                  goTo(PageId::ViewMapOnPCPage);
              });
    });
    way("transfer-to-gps", [&] {
        reach(QStringLiteral("transfer to GPS"), { pressing(QStringLiteral("transfer-to-gps"), Left) },
              [this] { goTo(PageId::MajorReleaseAvailablePage); });
    });

    // The additional GPS data.
    QJsonObject data = pcProduct();
    data.insert(QStringLiteral("additional_gps_data_name"), m_fixture.gpsDataName);
    data.insert(QStringLiteral("additional_gps_data_url"), m_server->url(QStringLiteral("/files/gpsdata.zip")).toString());
    const auto dataPage = [this, data](qint64 freeBytes) {
        // The product is copied into the returned function, which can therefore be handed to reach
        // and called later. The number is passed to quickenDownload, so 0 means no room and -1 the
        // real free space.
        return [this, data, freeBytes] {
            useProduct(data);
            quickenDownload(goTo(PageId::DownloadGPSDataPage), freeBytes);
        };
    };
    // The offer's header is the data's own name.
    const Step offer { QString(), m_fixture.gpsDataName, {}, Right };
    way("gps-data-offer", [&] {
        // Here the offer itself is the popup to visit, so it needs its listed name, yet its header
        // is the data's name and not the one in the list.
        Step declined = pressing(QStringLiteral("gps-data-offer"), Left);
        declined.header = m_fixture.gpsDataName;
        reach(QStringLiteral("GPS data offer"), { declined }, dataPage(-1));
    });
    way("gps-data-space", [&] {
        reach(QStringLiteral("GPS data space"),
              { offer, pressing(QStringLiteral("gps-data-space"), Right, makeRoom(QStringLiteral("/files/gpsdata.zip"), m_gpsData)) },
              dataPage(0));
    });
    way("gps-data-size-failed", [&] {
        setRoute(QStringLiteral("/files/gpsdata.zip"), body(m_gpsData).answering(500));
        reach(QStringLiteral("GPS data size failed"),
              { offer, pressing(QStringLiteral("gps-data-size-failed"), Right,
                                makeRoom(QStringLiteral("/files/gpsdata.zip"), m_gpsData)) },
              dataPage(-1));
    });
    way("gps-data-download-failed", [&] {
        setRoute(QStringLiteral("/files/gpsdata.zip"), body(m_gpsData).dropping(m_gpsData.size() / 2));
        reach(QStringLiteral("GPS data download failed"),
              { offer, pressing(QStringLiteral("gps-data-download-failed"), Left) }, dataPage(-1));
    });
    way("gps-data-download-disk-full", [&] {
        diskFullWhileDownloading("gps-data-download-disk-full", QStringLiteral("/files/gpsdata.zip"), dataPage(-1),
                                 { offer });
    });
    way("gps-data-corrupt", [&] {
        // 4096 bytes that are no archive: the download itself succeeds and the unpacking fails.
        setRoute(QStringLiteral("/files/gpsdata.zip"), FaultServer::Route::ofSize(4096));
        reach(QStringLiteral("GPS data corrupt"), { offer, pressing(QStringLiteral("gps-data-corrupt"), Left) },
              dataPage(-1));
    });
    way("gps-data-disk-full", [&] {
        // A full disk while unpacking: the page's own handler of the unpacker's report.
        setRoute(QStringLiteral("/files/gpsdata.zip"), waiting(m_gpsData));
        reach(QStringLiteral("GPS data disk full"), { offer, pressing(QStringLiteral("gps-data-disk-full"), Left) }, [&] {
            dataPage(-1)();
            // A visible progress bar shows that the offer was accepted and the page is at work. If
            // it does not come, the flow ends here and reach reports the missing popup.
            if (!waitFor([this] {
                    auto* bar = currentPage() ? currentPage()->findChild<QProgressBar*>() : nullptr;
                    return bar && bar->isVisible();
                }))
                return;
            // The slot is found at run time by its name and argument type, hence the cast to
            // short. The direct call opens the popup from within this line.
            QMetaObject::invokeMethod(currentPage(), "onUnzipError", Qt::DirectConnection,
                                      Q_ARG(short, short(QArchive::DiskExtractor::OutputFull)));
        });
    });

    // A download folder that cannot be made (a file in its place): named, with the system's reason.
    const QString downloads = TempHome::downloadFolder();
    // Takes the blocking file away and makes the folder again. It runs before the popup's button
    // is pressed, so that what follows finds the folder, and once more after reach, in case the
    // popup never came. A second run changes nothing.
    const auto restoreDownloads = [downloads] {
        QFile::remove(downloads);
        QDir().mkpath(downloads);
    };
    way("gps-data-folder-unusable", [&] {
        reach(QStringLiteral("GPS data folder unusable"),
              { offer, pressing(QStringLiteral("gps-data-folder-unusable"), Left, restoreDownloads) }, [&] {
                  // The folder has to go before a file can take its name. With that file there,
                  // the page can neither use nor create its download folder.
                  QDir(downloads).removeRecursively();
                  QFile blocker(downloads);
                  if (!blocker.open(QIODevice::WriteOnly))
                      m_problems << QStringLiteral("gps-data-folder-unusable: %1").arg(blocker.errorString());
                  blocker.close();
                  dataPage(-1)();
              });
        restoreDownloads();
    });
    way("gps-data-space-unreadable", [&] {
        // The free space of the download folder's volume cannot be read.
        reach(QStringLiteral("GPS data free space unreadable"),
              { offer, pressing(QStringLiteral("gps-data-space-unreadable"), Right,
                                makeRoom(QStringLiteral("/files/gpsdata.zip"), m_gpsData)) },
              [&] {
                  dataPage(-1)();
                  if (auto* download = currentPage() ? currentPage()->findChild<FileDownload*>() : nullptr)
                      download->setFreeSpaceQuery([](const QString&) { return qint64(-1); });
              });
    });

    // The BaseCamp installer, for a card product (its way on after a give-up asks nothing more).
    const auto baseCampPage = [this](qint64 freeBytes, bool wrongDigest) {
        // With a wrong digest the installer is downloaded in full and then fails its check. The
        // number of free bytes has the same meaning as in quickenDownload.
        return [this, freeBytes, wrongDigest] {
            QJsonObject product = cardProduct();
            if (wrongDigest)
                product.insert(QStringLiteral("basecamp_pc_md5"), TestCatalogue::md5Of("something else"));
            useProduct(product);
            quickenDownload(goTo(PageId::DownloadBaseCampPage), freeBytes);
        };
    };
    way("basecamp-space", [&] {
        reach(QStringLiteral("BaseCamp space"),
              { pressing(QStringLiteral("basecamp-space"), Right, makeRoom(QStringLiteral("/files/basecamp.exe"), m_installer)) },
              baseCampPage(0, false));
    });
    way("basecamp-size-failed", [&] {
        setRoute(QStringLiteral("/files/basecamp.exe"), body(m_installer).answering(500));
        reach(QStringLiteral("BaseCamp size failed"),
              { pressing(QStringLiteral("basecamp-size-failed"), Right,
                         makeRoom(QStringLiteral("/files/basecamp.exe"), m_installer)) },
              baseCampPage(-1, false));
    });
    way("basecamp-space-unreadable", [&] {
        reach(QStringLiteral("BaseCamp free space unreadable"),
              { pressing(QStringLiteral("basecamp-space-unreadable"), Right,
                         makeRoom(QStringLiteral("/files/basecamp.exe"), m_installer)) },
              [&] {
                  // The page is opened first, as the query belongs to a download that exists only
                  // then.
                  baseCampPage(-1, false)();
                  silentFreeSpaceQuery();
              });
    });
    way("basecamp-folder-unusable", [&] {
        reach(QStringLiteral("BaseCamp folder unusable"),
              { pressing(QStringLiteral("basecamp-folder-unusable"), Left, restoreDownloads) }, [&] {
                  QDir(downloads).removeRecursively();
                  QFile blocker(downloads);
                  if (!blocker.open(QIODevice::WriteOnly))
                      m_problems << QStringLiteral("basecamp-folder-unusable: %1").arg(blocker.errorString());
                  blocker.close();
                  baseCampPage(-1, false)();
              });
        // Needed even after a good run: other ways download to this folder too.
        restoreDownloads();
    });
    way("basecamp-download-disk-full", [&] {
        diskFullWhileDownloading("basecamp-download-disk-full", QStringLiteral("/files/basecamp.exe"),
                                 baseCampPage(-1, false), {});
    });
    way("basecamp-download-failed", [&] {
        setRoute(QStringLiteral("/files/basecamp.exe"), body(m_installer).dropping(m_installer.size() / 2));
        reach(QStringLiteral("BaseCamp download failed"), { pressing(QStringLiteral("basecamp-download-failed"), Left) },
              baseCampPage(-1, false));
    });
    way("basecamp-corrupt", [&] {
        reach(QStringLiteral("BaseCamp corrupt"),
              { pressing(QStringLiteral("basecamp-corrupt"), Right,
                         makeRoom(QStringLiteral("/files/basecamp.exe"), m_installer)) },
              baseCampPage(-1, true));
    });

    // The map for the PC, for a card product too (see above).
    const auto mapPage = [this](qint64 freeBytes, bool wrongDigest) {
        return [this, freeBytes, wrongDigest] {
            QJsonObject product = cardProduct();
            if (wrongDigest) {
                // JSON values are copies, so the changed map must be put back into an array and
                // the array into the product to have any effect.
                QJsonArray maps = product.value(QStringLiteral("subproducts_PC")).toArray();
                QJsonObject map = maps.at(0).toObject();
                map.insert(QStringLiteral("md5"), TestCatalogue::md5Of("something else"));
                product.insert(QStringLiteral("subproducts_PC"), QJsonArray { map });
            }
            useProduct(product);
            quickenDownload(goTo(PageId::DownloadMapPCPage), freeBytes);
        };
    };
    way("map-space", [&] {
        reach(QStringLiteral("map space"),
              { pressing(QStringLiteral("map-space"), Right, makeRoom(QStringLiteral("/files/pc.zip"), m_mapArchive)) },
              mapPage(0, false));
    });
    way("map-size-failed", [&] {
        setRoute(QStringLiteral("/files/pc.zip"), body(m_mapArchive).answering(500));
        reach(QStringLiteral("map size failed"),
              { pressing(QStringLiteral("map-size-failed"), Right, makeRoom(QStringLiteral("/files/pc.zip"), m_mapArchive)) },
              mapPage(-1, false));
    });
    way("map-space-unreadable", [&] {
        reach(QStringLiteral("map free space unreadable"),
              { pressing(QStringLiteral("map-space-unreadable"), Right, makeRoom(QStringLiteral("/files/pc.zip"), m_mapArchive)) },
              [&] {
                  mapPage(-1, false)();
                  silentFreeSpaceQuery();
              });
    });
    way("map-staging-folder-unusable", [&] {
        // A file in the folder the map is downloaded to that nothing can delete: it cannot be emptied.
        const QString staging = Core::stagingFolderPath();
        QDir().mkpath(staging);
        // Held by a pointer so that the protection can end early, from inside the popup's handler
        // and before the button is pressed. The reset after reach covers the case where the popup
        // did not come, since the folder could not be removed otherwise.
        auto stuck = std::make_unique<ProtectedFile>(staging + QStringLiteral("/left over.bin"));
        if (!stuck->isProtected()) {
            m_unreachable << QStringLiteral("popup-map-staging-folder-unusable: needs the right to make a file immutable");
            return;
        }
        reach(QStringLiteral("map staging folder unusable"),
              { pressing(QStringLiteral("map-staging-folder-unusable"), Left, [&stuck] { stuck.reset(); }) },
              mapPage(-1, false));
        stuck.reset();
        QDir(staging).removeRecursively();
    });
    way("map-download-disk-full", [&] {
        diskFullWhileDownloading("map-download-disk-full", QStringLiteral("/files/pc.zip"), mapPage(-1, false), {});
    });
    way("map-download-failed", [&] {
        setRoute(QStringLiteral("/files/pc.zip"), body(m_mapArchive).dropping(m_mapArchive.size() / 2));
        reach(QStringLiteral("map download failed"), { pressing(QStringLiteral("map-download-failed"), Left) },
              mapPage(-1, false));
    });
    way("map-corrupt", [&] {
        reach(QStringLiteral("map corrupt"), { pressing(QStringLiteral("map-corrupt"), Left) }, mapPage(-1, true));
    });
    way("map-not-installed", [&] {
        // A file where the new map folder must go: the installed maps stay, the user is told.
        QFile obstacle(Core::garminMapsPath() + QLatin1Char('/') + QLatin1String(ArchiveMapFolder));
        obstacle.open(QIODevice::WriteOnly);
        obstacle.close();
        reach(QStringLiteral("map not installed"), { pressing(QStringLiteral("map-not-installed"), Right) },
              mapPage(-1, false));
        // resetRun removes a folder of this name but not a file, so the file has to be removed
        // here or later installations would fail as well.
        obstacle.remove();
    });
    way("map-disk-full", [&] { reachFullDiskWhileUnpacking(); });
    way("map-report-failed", [&] {
        setRoute(QStringLiteral("/api/v2/"), body(QByteArray()).answering(500));
        reach(QStringLiteral("map report failed"), { pressing(QStringLiteral("map-report-failed"), Right) },
              mapPage(-1, false));
        QDir(Core::garminMapsPath() + QLatin1Char('/') + QLatin1String(ArchiveMapFolder)).removeRecursively();
        Core::instance()->refreshInstalledMapFolders();
    });

    // A link when no browser opens it.
    way("link-not-opened", [&] {
        // Exchanged for this way only; the usual recorder is put back below.
        m_browser = std::make_unique<UrlRecorder>(UrlRecorder::NoBrowser);
        reach(QStringLiteral("link not opened"), { pressing(QStringLiteral("link-not-opened"), Right) }, [this] {
            QWidget* page = goTo(PageId::ThankYouPage);
            page->findChild<QPushButton*>(QStringLiteral("ReviewButton"))->click();
        });
        m_browser = std::make_unique<UrlRecorder>();
    });

    // What the start says, over the window of the tour: exactly the popups the start shows.
    way("already-running", [&] {
        reach(QStringLiteral("already running"), { pressing(QStringLiteral("already-running"), Right) },
              [] { SingleInstance::tellAlreadyRunning(); });
    });
    way("replaced-map-not-deleted", [&] {
        const QString setAside = MapFolderReplacement::setAsideFolderFor(Core::garminMapsPath());
        reach(QStringLiteral("replaced map not deleted"), { pressing(QStringLiteral("replaced-map-not-deleted"), Right) },
              [setAside] {
                  // Two left-over folders, of 2 GiB (2147483648 bytes) and 700 MiB (734003200).
                  // They are only named to the popup: nothing here creates them on the disk.
                  tellLeftovers({ { setAside + QStringLiteral("/20250314-091502-417"), qint64(2147483648) },
                                  { setAside + QStringLiteral("/20250402-184410-052"), qint64(734003200) } });
              });
    });

    // Every popup of the program's list, in its order, each by its way.
    for (const Popup::Listed& listed : Popup::listed()) {
        const QString name = QLatin1String(listed.name);
        // One way may have shown several popups, and those are not brought up a second time.
        if (m_shownPopups.contains(name))
            continue;
        const auto found = std::find_if(ways.cbegin(), ways.cend(), [&name](const auto& w) { return w.first == name; });
        // A popup added to the program's list must get a way above, or the tour reports it here
        // with its cause.
        if (found == ways.cend()) {
            m_problems << QStringLiteral("popup-%1 (%2) has no way in the tour").arg(name, QLatin1String(listed.cause));
            continue;
        }
        found->second();
        // A reason in m_unreachable must begin with popup-, the name and a colon to excuse its
        // popup. The colon keeps names apart that begin alike: a reason for
        // popup-map-space-unreadable does not excuse popup-map-space.
        const bool unreachable = std::any_of(m_unreachable.cbegin(), m_unreachable.cend(), [&name](const QString& reason) {
            return reason.startsWith(QStringLiteral("popup-") + name + QLatin1Char(':'));
        });
        if (!m_shownPopups.contains(name) && !unreachable)
            m_problems << QStringLiteral("popup-%1 (%2) was not shown").arg(name, QLatin1String(listed.cause));
    }
    // The opposite check: a way whose popup has been renamed or dropped from the program's list is
    // reported and not just passed over.
    for (const auto& w : ways) {
        if (!Popup::findListed(w.first))
            m_problems << QStringLiteral("the tour has a way to popup-%1, which the program's list lacks").arg(w.first);
    }

    // The help dialogs of the pages (the read-only card's comes with its popup).
    {
        QWidget* page = goTo(PageId::InsertSDPage);
        auto* help = page->findChild<QPushButton*>(QStringLiteral("NeedHelpButton"));
        // The click returns only when the help dialog is closed again, which openHelp's timer
        // does.
        openHelp(QStringLiteral("insert-card"), [help] { help->click(); });
        park();
        page = goTo(PageId::TransferToGPS2Page);
        help = page->findChild<QPushButton*>(QStringLiteral("NeedHelpButton"));
        openHelp(QStringLiteral("transfer-to-gps"), [help] { help->click(); });
        park();
    }
    // Most of the card ways leave the card inserted for the next one, so it is pulled once at the
    // end.
    m_drives->pull(QStringLiteral("CARD"));
    m_visit = {};
}

void ScreenTour::reachFullDiskWhileUnpacking()
{
    // A small volume over the Garmin folder, nearly full, and an archive that unpacks to more.
    const QString garmin = QFileInfo(Core::garminMapsPath()).absolutePath();
    const QString moved = garmin + QStringLiteral(".tour-aside");
    // The real folder is moved aside, maps and all, and an empty one takes its place as the mount
    // point. What the full disk does to its contents then cannot touch the fixture's maps.
    QDir().rename(garmin, moved);
    QDir().mkpath(garmin);
    {
        // The block ends the volume's life before the mount point is deleted below.
        SmallVolume volume(garmin, 24 << 20);
        if (!volume.isMounted()) {
            m_unreachable << QStringLiteral("popup-map-disk-full: needs the right to mount a small file system (%1)")
                                 .arg(volume.errorString());
        } else {
            QDir().mkpath(Core::garminMapsPath());
            QFile filler(garmin + QStringLiteral("/filler.bin"));
            // 12 of the 24 MiB are filled, so at most 12 MiB are left, while the tiles.img of the
            // archive below needs 16 MiB when unpacked.
            if (filler.open(QIODevice::WriteOnly))
                filler.write(QByteArray(12 << 20, 'f'));
            filler.close();
            const QByteArray big = mapArchive({ { QLatin1String(ArchiveMapFolder) + QStringLiteral("/tiles.img"),
                                                  QByteArray(16 << 20, '\0') } });
            // A path of its own, so the usual archive's route stays as it is.
            m_server->setRoute(QStringLiteral("/files/big.zip"), body(big));
            reach(QStringLiteral("map disk full"),
                  { Step { QStringLiteral("map-disk-full"), tr("Popup", "Error"), {}, Left } }, [this, big] {
                      QJsonObject product = cardProduct();
                      // The product's only PC map becomes the big archive, with the digest of that
                      // archive. The check passes and the flow gets as far as unpacking.
                      product.insert(QStringLiteral("subproducts_PC"),
                                     QJsonArray { QJsonObject {
                                         { QStringLiteral("map"), m_server->url(QStringLiteral("/files/big.zip")).toString() },
                                         { QStringLiteral("md5"), TestCatalogue::md5Of(big) },
                                         { QStringLiteral("fid"), QJsonArray { MapId } } } });
                      useProduct(product);
                      quickenDownload(goTo(PageId::DownloadMapPCPage));
                  });
        }
    }
    // The mount point must be gone before the renaming, which fails when the target exists. The
    // core then looks at the folders again and finds the fixture's maps.
    QDir(garmin).removeRecursively();
    QDir().rename(moved, garmin);
    Core::instance()->refreshInstalledMapFolders();
}
