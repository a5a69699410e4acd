#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace platform {
class DriveBackend;
}
namespace simulation {
class DriveFolder;
}

// A folder of simulated drives for one test (simulation/drivefolder.h): while the object lives,
// it answers every drive query and the wizard sees its subfolders as drives. Cards are inserted
// and pulled while a page polls. The drives that answered before come back when it goes.
class SimulatedDrives
{
public:
    // What a drive reports; the defaults are a plain removable card without a label.
    struct Drive
    {
        QString label;
        bool removable = true;
        bool usb = false;
        QString vendor;
        QString product;
        bool readOnly = false;
        bool present = true;
        qint64 freeBytes = -1; // -1: the folder's real free space
        bool corruptReadBack = false; // files read back after a copy come with a byte changed

        QByteArray toJson() const;
    };

    SimulatedDrives();
    ~SimulatedDrives();
    SimulatedDrives(const SimulatedDrives&) = delete;
    SimulatedDrives& operator=(const SimulatedDrives&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString folder() const { return m_dir.path(); }
    // The root the wizard names the drive by.
    QString root(const QString& name) const;

    // Inserts a drive or changes an inserted one, keeping its files; returns its root. The
    // description appears in one step, so a poll never sees half of it.
    QString insert(const QString& name, const Drive& drive);
    // A plain removable card without a label.
    QString insert(const QString& name);
    // Pulls the card: the drive and everything on it go.
    bool pull(const QString& name);

    // Files a test puts on a drive.
    // The card's map image, /garmin/gmapsupp.img, with this content or of this (sparse) size.
    static bool writeImage(const QString& root, const QByteArray& content);
    static bool writeImageOfSize(const QString& root, qint64 size);
    // /Garmin/GarminDevice.xml, which marks a GPS unit in mass-storage mode.
    static bool writeGarminDeviceXml(const QString& root);
    static QByteArray readImage(const QString& root);
    static QString imagePath(const QString& root);
    // Where the wizard writes a new image before it replaces the old one.
    static QString unfinishedImagePath(const QString& root);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<simulation::DriveFolder> m_backend;
    const platform::DriveBackend* m_previous = nullptr;
};
