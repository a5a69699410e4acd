#include "core/mapinstallation.h"

#include "core/core.h"
#include "core/mapfolderreplacement.h"
#include "core/testpause.h"
#include "platform/fileworkqueue.h"
#include "platform/removetree.h"
#include "transfer/diskextractor.h"

#include <QDir>
#include <QFileInfo>
#ifdef CARTAVOLTA_WITH_SIMULATION
#include <QFile>
#endif

#include <memory>

namespace {

QString mapFolderOf(const QString& infoXml)
{
    return QFileInfo(infoXml).absolutePath();
}

// Deleting a large map's tens of thousands of entries: side by side, the system gets through
// them in about half the time of one thread.
constexpr int SetAsideRemovalThreads = 8;


// Which staged folders the installation moves in and which installed ones it takes away; on
// the file-work thread: finding the maps walks both trees.
struct SwapPlan
{
    MapInstallation::Outcome refusal = MapInstallation::Outcome::Installed;  // Installed: go ahead
    QStringList replaced;
    QStringList incoming;
};

SwapPlan planSwap(const QString& stagingFolder, const QString& mapsFolder, const MapInstallation::ProductMaps& maps)
{
    SwapPlan plan;
    const QString staging = QFileInfo(stagingFolder).canonicalFilePath();
    QList<MapFolderReplacement::MapFolder> incoming;
    bool holdsProductMap = false;
    for (const QString& file : Core::findMapInfoFiles(stagingFolder)) {
        const QString folder = mapFolderOf(file);
        if (folder == staging)
            continue;  // a description beside the archive names no folder to move
        const int id = Core::readMapId(file);
        const bool ofProduct = maps.fids.contains(id);
        holdsProductMap = holdsProductMap || ofProduct;
        if (ofProduct || maps.pcProduct)
            incoming.append({ folder, id });
    }
    if (!holdsProductMap) {
        plan.refusal = MapInstallation::Outcome::NoProductMap;
        return plan;
    }
    QList<MapFolderReplacement::MapFolder> installed;
    for (const QString& file : MapInstallation::installedMapInfoFiles(mapsFolder, stagingFolder))
        installed.append({ mapFolderOf(file), Core::readMapId(file) });
    switch (MapFolderReplacement::chooseReplacedFolders(installed, incoming, maps.fids, maps.removeFids,
                                                        &plan.replaced)) {
    case MapFolderReplacement::Choice::MapWithoutReplacement:
        plan.refusal = MapInstallation::Outcome::WouldLoseMap;
        return plan;
    case MapFolderReplacement::Choice::OtherMapInside:
        plan.refusal = MapInstallation::Outcome::OtherMapInside;
        return plan;
    case MapFolderReplacement::Choice::Ready:
        break;
    }
    for (const MapFolderReplacement::MapFolder& folder : std::as_const(incoming))
        plan.incoming.append(folder.path);
    return plan;
}

}

MapInstallation::MapInstallation(const QString& archivePath, const QString& stagingFolder, const QString& mapsFolder,
                                 const ProductMaps& maps, QObject* parent)
    : QObject(parent)
    , m_archivePath(archivePath)
    , m_stagingFolder(stagingFolder)
    , m_mapsFolder(mapsFolder)
    , m_maps(maps)
{
}

MapInstallation::~MapInstallation()
{
    // Stops a run that is still unpacking and takes back what it wrote.
    delete m_extractor.data();
}

QString MapInstallation::setAsideFolder() const
{
    return MapFolderReplacement::setAsideFolderFor(m_mapsFolder);
}

void MapInstallation::unpack()
{
    delete m_extractor.data();
    m_extractor = new QArchive::DiskExtractor(m_archivePath, m_stagingFolder, this, false);
    connect(m_extractor, &QArchive::DiskExtractor::finished, this, [this] {
        m_extractor->deleteLater();
        emit unpacked();
    });
    connect(m_extractor, &QArchive::DiskExtractor::error, this, [this](short code) {
        const QString detail = m_extractor->errorDetail();
        m_extractor->deleteLater();
        emit finished({ code == QArchive::DiskExtractor::OutputFull ? Outcome::DiskFull : Outcome::CorruptArchive,
                        detail });
    });
    m_extractor->start();
}

void MapInstallation::install()
{
    const QString staging = m_stagingFolder;
    const QString maps = m_mapsFolder;
    const ProductMaps product = m_maps;
    auto result = std::make_shared<Result>();
    platform::FileWorkQueue::instance()->run(
        [staging, maps, product, result] {
            const SwapPlan plan = planSwap(staging, maps, product);
            if (plan.refusal != Outcome::Installed) {
                result->outcome = plan.refusal;
                return false;
            }
            MapFolderReplacement replacement(maps, MapFolderReplacement::setAsideFolderFor(maps));
            QString run;
            const bool swapped = replacement.replaceUntilCommitted(plan.replaced, plan.incoming, &run);
            // What the swap left in the staging folder (the archive, folders of no map) goes now;
            // a staging folder that is a mount point of its own is emptied and stays.
            platform::removeTreeOrEmptyMountPoint(staging);
            if (!swapped) {
                *result = { Outcome::NotInstalled, replacement.failure() };
                return false;
            }
            result->outcome = Outcome::Installed;
            if (run.isEmpty())
                return true;
            // The new map is in place: the old copy is deleted behind it, and left to the next
            // start's recovery when the program ends first.
            platform::FileWorkQueue::instance()->runCancellable(
                [maps, run](const platform::FileWorkQueue::StopRequested& stopRequested) {
#ifdef CARTAVOLTA_WITH_SIMULATION
                    // Test builds: the deletion behind an installation can be held.
                    pauseWhileMarked("CARTAVOLTA_PAUSE_SET_ASIDE_DELETION", stopRequested);
#endif
                    MapFolderReplacement replacement(maps, MapFolderReplacement::setAsideFolderFor(maps));
                    const bool finished = replacement.finishCommitted(run, setAsideRemoval(stopRequested));
                    if (!finished && !stopRequested())
                        qWarning("could not delete all of %s; the next start tries again", qPrintable(run));
                    return finished;
                });
            return true;
        },
        this, [this, result](bool) { emit finished(*result); });
}

bool MapInstallation::prepareStagingFolder(const QString& stagingFolder, const QString& mapsFolder, QString* reason)
{
    // Folders a cut-short installation set aside go back first. They live outside the staging
    // folder, so clearing it never takes them.
    recoverInterrupted(mapsFolder);
    // Emptied rather than removed, so that a file system of its own mounted there is emptied too.
    if (!platform::clearFolder(stagingFolder, reason))
        return false;
    if (QDir().mkpath(stagingFolder))
        return true;
    *reason = qt_error_string();
    return false;
}

void MapInstallation::recoverInterrupted(const QString& mapsFolder, const platform::RemovalOptions& options)
{
    MapFolderReplacement(mapsFolder, MapFolderReplacement::setAsideFolderFor(mapsFolder)).recoverInterrupted(options);
}

QString MapInstallation::mapFolderPath(const QString& mapsFolder, const QString& mapName)
{
    if (mapName.isEmpty() || mapName == QLatin1String(".") || mapName == QLatin1String("..")
        || mapName.contains(QLatin1Char('/')) || mapName.contains(QLatin1Char('\\')) || mapName.contains(QChar(0)))
        return QString();
    if (mapsFolder.isEmpty())
        return QString();
    return mapsFolder + QLatin1Char('/') + mapName;
}

bool MapInstallation::removeMapFolder(const QString& folderPath)
{
    // Never through a link, a junction or a mount point inside the map: what they lead to is
    // not the map's.
    return platform::removeTree(folderPath);
}

QStringList MapInstallation::installedMapInfoFiles(const QString& mapsFolder, const QString& stagingFolder)
{
    // The staging folder lies inside the map folder; its copies are not installed maps.
    const QString staging = QFileInfo(mapsFolder).canonicalFilePath() + QLatin1Char('/')
                            + QFileInfo(stagingFolder).fileName() + QLatin1Char('/');
    QStringList files = Core::findMapInfoFiles(mapsFolder);
    files.erase(std::remove_if(files.begin(), files.end(), [&](const QString& f) { return f.startsWith(staging); }),
                files.end());
    return files;
}

platform::RemovalOptions MapInstallation::setAsideRemoval(std::function<bool()> stopRequested)
{
    platform::RemovalOptions options;
    options.stopRequested = std::move(stopRequested);
    options.threads = SetAsideRemovalThreads;
    return options;
}
