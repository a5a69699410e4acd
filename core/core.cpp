#include "core/core.h"

#include "core/basecamplookup.h"
#include "core/languages.h"
#include "core/mapinstallation.h"
#include "core/productinfo.h"
#include "core/settings.h"
#include "platform/power.h"
#include "transfer/webonlynetworkaccess.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QWidget>
#include <cmath>
#include <pugixml.hpp>

struct Core::Private
{
    QStringList installedMapFolders;
    QStringList mapNames;
    QPointer<QNetworkAccessManager> networkManager;
    std::unique_ptr<ProductInfo> productInfo;
    QString productKey;
    QString sdCardPath;
    QString baseCampCommand;
    QString mapInstallCommand;
    int sdCardIndex = 0;
    bool sdCardUpdated = false;
    bool sdCardFailed = false;
    Core::PageFactory pageFactory = nullptr;
};

Core* Core::instance()
{
    // Lives until the process ends; never destroyed before.
    static Core* core = new Core;
    return core;
}

Core::Core()
    : d(std::make_unique<Private>())
{
    d->networkManager = new WebOnlyNetworkAccess(QCoreApplication::instance());
    warmUpConnection();
    setObjectName(QStringLiteral("Core"));
}

Core::~Core() = default;

void Core::warmUpConnection()
{
    // Opens the connection to the service ahead so the first request finds it ready.
    // Nobody waits for it; a failure is silent.
    // Plain http is only ever a loopback service (tests, the demo): nothing to warm up there.
    const QUrl service = Settings::serviceUrl();
    if (!d->networkManager || service.host().isEmpty() || service.scheme() != QLatin1String("https"))
        return;
#if QT_CONFIG(ssl)
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::SecureProtocols);
    d->networkManager->connectToHostEncrypted(service.host(), quint16(service.port(443)), tls);
#endif
}

QNetworkAccessManager* Core::networkManager() const
{
    return d->networkManager;
}

void Core::setPageFactory(PageFactory factory)
{
    d->pageFactory = factory;
}

void Core::setCurrentPage(PageId id)
{
    emit currentPageChanged(d->pageFactory ? d->pageFactory(id) : nullptr);
}

ProductInfo* Core::productInfo() const
{
    return d->productInfo.get();
}

void Core::setProductInfo(ProductInfo* info)
{
    if (info == d->productInfo.get())
        return;
    d->productInfo.reset(info);
}

const QString& Core::productKey() const
{
    return d->productKey;
}

void Core::setProductKey(const QString& key)
{
    d->productKey = key;
}

QString& Core::sdCardPath()
{
    return d->sdCardPath;
}

const QString& Core::sdCardPath() const
{
    return d->sdCardPath;
}

void Core::setSdCardPath(const QString& path)
{
    d->sdCardPath = path;
}

int Core::sdCardIndex() const
{
    return d->sdCardIndex;
}

void Core::setSdCardIndex(int index)
{
    d->sdCardIndex = index;
}

bool Core::sdCardUpdated() const
{
    return d->sdCardUpdated;
}

void Core::setSdCardUpdated(bool updated)
{
    d->sdCardUpdated = updated;
}

bool Core::sdCardFailed() const
{
    return d->sdCardFailed;
}

void Core::setSdCardFailed(bool failed)
{
    d->sdCardFailed = failed;
}

QStringList& Core::mapNames()
{
    return d->mapNames;
}

const QStringList& Core::mapNames() const
{
    return d->mapNames;
}

void Core::setMapNames(const QStringList& names)
{
    d->mapNames = names;
}

const QStringList& Core::installedMapFolders() const
{
    return d->installedMapFolders;
}

void Core::refreshInstalledMapFolders()
{
    const QDir maps(garminMapsPath());
    d->installedMapFolders =
        maps.entryList({ QStringLiteral("Norvanta*") }, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
}

QString Core::garminMapsPath()
{
    // The application's own data folder (on Windows in the roaming profile) with its last part,
    // the application name, replaced. Only that part: a user or folder named like the program
    // elsewhere in the path must not be rewritten.
    QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString name = QCoreApplication::applicationName();
    const int slash = int(path.lastIndexOf(QLatin1Char('/')));
    if (!name.isEmpty() && path.mid(slash + 1).compare(name, Qt::CaseInsensitive) == 0)
        path = path.left(slash + 1) + QStringLiteral("Garmin/Maps");
    return path;
}

QString Core::stagingFolderPath()
{
    return garminMapsPath() + QStringLiteral("/CartavoltaDownloads");
}

QStringList Core::findMapInfoFiles(const QString& folder)
{
    // The vendor's name must appear below the searched folder: a user or folder named like the
    // vendor above it says nothing about the maps inside.
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return {};
    QStringList found;
    QDirIterator it(root, { QStringLiteral("Info.xml") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString canonical = it.fileInfo().canonicalFilePath();
        // A linked description that leads out of the folder is none of its maps.
        if (!canonical.startsWith(root + QLatin1Char('/')))
            continue;
        // A description that cannot be read says nothing of a map: its folder is none.
        const QFileInfo description(canonical);
        if (!description.isFile() || !description.isReadable())
            continue;
        if (canonical.mid(root.size() + 1).contains(QLatin1String("Norvanta")))
            found.append(canonical);
    }
    return found;
}

QStringList Core::installedMapInfoFiles()
{
    return MapInstallation::installedMapInfoFiles(garminMapsPath(), stagingFolderPath());
}

namespace {

pugi::xml_node rootElementOf(pugi::xml_document& doc, const QString& path)
{
#ifdef Q_OS_WIN
    const pugi::xml_parse_result result = doc.load_file(reinterpret_cast<const wchar_t*>(path.utf16()));
#else
    const pugi::xml_parse_result result = doc.load_file(QFile::encodeName(path).constData());
#endif
    return result ? doc.first_child() : pugi::xml_node();
}

}

int Core::readMapId(const QString& infoXmlPath)
{
    pugi::xml_document doc;
    const pugi::xml_node root = rootElementOf(doc, infoXmlPath);
    const pugi::xml_node id = root.child("ID");
    if (!id)
        return -1;
    bool ok = false;
    const int value = QString::fromUtf8(id.text().get()).toInt(&ok, 10);
    // A negative number names no map, and -1 itself must keep meaning "no ID".
    return ok && value >= 0 ? value : -1;
}

QVersionNumber Core::readMapVersion(const QString& infoXmlPath)
{
    pugi::xml_document doc;
    const pugi::xml_node root = rootElementOf(doc, infoXmlPath);
    const QString name = QString::fromUtf8(root.child("SubProduct").child("Name").text().get());
    // Any character may separate the numbers: "2024.10", "2024-10" and "2024 10" all read as a version.
    static const QRegularExpression pattern(QStringLiteral("(\\d+(.\\d+){0,1}(.\\d+){0,1}){1,1}"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return {};
    return QVersionNumber::fromString(match.captured(0));
}

bool Core::detectBaseCamp()
{
    const std::optional<BaseCampLookup::Commands> found = BaseCampLookup::find();
    if (!found)
        return false;
    // The commands of the first detection stay for the whole run.
    if (d->baseCampCommand.isEmpty()) {
        d->baseCampCommand = found->baseCamp;
        d->mapInstallCommand = found->mapInstall;
    }
    return true;
}

const QString& Core::baseCampCommand() const
{
    return d->baseCampCommand;
}

const QString& Core::mapInstallCommand() const
{
    return d->mapInstallCommand;
}

void Core::preventSleep()
{
    platform::preventSleep();
}

void Core::allowSleep()
{
    platform::allowSleep();
}

QString Core::languageCode() const
{
    return Languages::current().serviceCode;
}

QString Core::platformName()
{
    return QStringLiteral("PC");
}

QWidget* Core::mainWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* widget : windows) {
        if (widget->isWindow() && widget->isVisible() && widget->objectName() == QLatin1String("MainWindow"))
            return widget;
    }
    return nullptr;
}

QString Core::formatDuration(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    if (seconds < 60)
        return tr("%1 sec").arg(qint64(std::round(seconds)));
    const double minutes = seconds / 60;
    if (minutes < 60)
        return tr("%1 min").arg(qint64(std::round(minutes)));
    // Hours and minutes both from the rounded minutes, so 7199 s reads 2 hrs 0 min and not 1 hrs 0 min.
    const qint64 roundedMinutes = qint64(std::round(minutes));
    return tr("%1 hrs %2 min").arg(roundedMinutes / 60).arg(roundedMinutes % 60);
}
