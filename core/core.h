#pragma once

#include "core/pageid.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVersionNumber>
#include <memory>

class QNetworkAccessManager;
class ProductInfo;
class QWidget;

// The one object of the run that outlives the pages: it switches pages (announcing each new one
// to the main window, which installs it), holds the shared network access, keeps what the run
// has learned (the product and its key, the card run, the maps to uninstall, the installed map
// folders), knows where the map folders and the vendor's programs are, and keeps the machine
// awake while asked. The language is the default QLocale's (Languages::current()); two more
// facts live on the main window (RunProperties).
class Core : public QObject
{
    Q_OBJECT

public:
    static Core* instance();
    ~Core() override;

    QNetworkAccessManager* networkManager() const;

    // Builds the page for `id` without parent and announces it; the main window installs it
    // and destroys the page it replaces before this returns.
    void setCurrentPage(PageId id);
    // What builds the pages: Core knows them only by their ids.
    using PageFactory = QWidget* (*)(PageId id);
    void setPageFactory(PageFactory factory);

    ProductInfo* productInfo() const;
    void setProductInfo(ProductInfo* info);
    // The key the current product was looked up with; the reports of the run send it again.
    // Kept in memory only: never written to disk, never logged.
    const QString& productKey() const;
    void setProductKey(const QString& key);

    // The card run: the card's root folder, which of the product's cards it is, and how it went.
    // The mutable reference is for the one page that works on the value in place; readers get the
    // const overload through a const Core.
    QString& sdCardPath();
    const QString& sdCardPath() const;
    void setSdCardPath(const QString& path);
    int sdCardIndex() const;
    void setSdCardIndex(int index);
    bool sdCardUpdated() const;
    void setSdCardUpdated(bool updated);
    // True once a card of this run was given up after a failed transfer: it lacks the new map,
    // so the run does not report the product as updated.
    bool sdCardFailed() const;
    void setSdCardFailed(bool failed);

    // The names of the maps to uninstall; UninstallingPage takes them off one by one and leaves
    // its result lines here for the page that shows them.
    QStringList& mapNames();
    const QStringList& mapNames() const;
    void setMapNames(const QStringList& names);

    const QStringList& installedMapFolders() const;
    void refreshInstalledMapFolders();

    static QString garminMapsPath();
    // The wizard's staging folder inside the Garmin map folder, where a map is downloaded and
    // unpacked before it is installed.
    static QString stagingFolderPath();
    // Every readable Info.xml file of the vendor's maps below `folder`: the folders that hold
    // one are the map folders. An Info.xml that is a folder or cannot be read makes none.
    static QStringList findMapInfoFiles(const QString& folder);
    static QStringList installedMapInfoFiles();
    // The map's ID in its Info.xml: a number >= 0, or -1 when the file has none.
    static int readMapId(const QString& infoXmlPath);
    static QVersionNumber readMapVersion(const QString& infoXmlPath);

    bool detectBaseCamp();
    const QString& baseCampCommand() const;
    const QString& mapInstallCommand() const;

    void preventSleep();
    void allowSleep();

    QString languageCode() const;
    static QString platformName();
    static QWidget* mainWindow();
    static QString formatDuration(double seconds);

signals:
    void currentPageChanged(QWidget* _newCurrentPage);

private:
    Core();
    void warmUpConnection();

    struct Private;
    std::unique_ptr<Private> d;
};
