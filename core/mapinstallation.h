#pragma once

#include "platform/removal.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace QArchive {
class DiskExtractor;
}

// One installation of a product's PC map from its downloaded archive: unpacks the archive into
// the staging folder, checks that what it brings leaves the user with no fewer maps, and swaps
// the staged map folders for the installed ones under a journal (MapFolderReplacement), so that
// whatever cuts it short the old map or the whole new one is installed. The unpacking runs on
// the extractor's own threads, the check and the swap on the file-work queue; the caller only
// hears the outcome, on its own thread.
//
// The map is in place once the swap's journal is committed: finished(Installed) comes then, and
// the deletion of the replaced folders follows on the file-work queue, stopped at the program's
// exit and finished by the next start's recovery (recoverInterrupted()).
//
// The rules for the map folders that also hold outside an installation live here too: the
// recovery at start, the preparation of the staging folder, and the folder an uninstallation
// removes.
class MapInstallation : public QObject
{
    Q_OBJECT

public:
    // What the installation needs to know of the product.
    struct ProductMaps
    {
        QList<int> fids;  // the product's maps
        QList<int> removeFids;  // installed maps the product replaces without bringing them again
        bool pcProduct = false;  // a card product installs on the PC only the maps of its cards
    };

    enum class Outcome {
        Installed,  // the new map is in place
        DiskFull,  // the map's volume filled up while unpacking; the archive is still there
        CorruptArchive,  // the archive could not be unpacked
        NoProductMap,  // the archive brings none of the product's maps
        WouldLoseMap,  // an installed map of the product would go with nothing in its place
        OtherMapInside,  // a map that is to stay lies inside a folder that would go
        NotInstalled,  // the swap failed (a rename); the installed map is as it was
    };
    struct Result
    {
        Outcome outcome = Outcome::NotInstalled;
        QString reason;  // for the log: the failed rename, the extractor's detail
    };

    MapInstallation(const QString& archivePath, const QString& stagingFolder, const QString& mapsFolder,
                    const ProductMaps& maps, QObject* parent = nullptr);
    ~MapInstallation() override;

    const QString& archivePath() const { return m_archivePath; }
    const QString& stagingFolder() const { return m_stagingFolder; }
    const QString& mapsFolder() const { return m_mapsFolder; }
    QString setAsideFolder() const;

    // Unpacks the archive into the staging folder: unpacked() once it is all there, else
    // finished() with DiskFull or CorruptArchive (the failed run has taken back what it wrote).
    void unpack();
    // Checks the unpacked maps and swaps them in: finished() with the outcome. The staging
    // folder is cleared once the swap is over, whatever its outcome.
    void install();

    // Before a download: finishes what an earlier run left (recoverInterrupted()) and empties
    // the staging folder. Runs on the calling thread; false, with the system's reason, when the
    // staging folder cannot be emptied or made.
    static bool prepareStagingFolder(const QString& stagingFolder, const QString& mapsFolder, QString* reason);
    // Rolls back a swap that was cut short before its commit, and deletes what a committed one
    // set aside (`options`: stopped between entries, several threads).
    static void recoverInterrupted(const QString& mapsFolder, const platform::RemovalOptions& options = {});
    // The folder `mapName` names in `mapsFolder`: only a direct child, so a name that is empty,
    // "." or "..", or holds a separator, names none. Empty when refused.
    static QString mapFolderPath(const QString& mapsFolder, const QString& mapName);
    // Removes a map folder with everything in it, never through a link or a mount point inside.
    static bool removeMapFolder(const QString& folderPath);
    // The Info.xml files of the maps installed in `mapsFolder`; the staging folder's are none.
    static QStringList installedMapInfoFiles(const QString& mapsFolder, const QString& stagingFolder);
    // How the replaced folders are deleted behind a finished installation.
    static platform::RemovalOptions setAsideRemoval(std::function<bool()> stopRequested);

signals:
    void unpacked();
    void finished(const MapInstallation::Result& result);

private:
    QString m_archivePath;
    QString m_stagingFolder;
    QString m_mapsFolder;
    ProductMaps m_maps;
    QPointer<QArchive::DiskExtractor> m_extractor;
};

Q_DECLARE_METATYPE(MapInstallation::Result)
