#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

// A home folder of its own for a test: HOME, the XDG folders and the Wine prefix point into a
// temporary folder until the object goes; the previous values come back then.
class TempHome
{
public:
    // `userName`: the last part of the home's path, as a user account would name it; a
    // random name when empty.
    explicit TempHome(const QString& userName = QString());
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_path; }
    QString winePrefix() const { return path() + QStringLiteral("/.wine"); }
    // The user's download folder, inside the home while the object lives.
    static QString downloadFolder();
    // Where Wine installs Garmin's programs in this home.
    QString garminProgramsFolder() const { return winePrefix() + QStringLiteral("/drive_c/Program Files (x86)/Garmin"); }
    // Writes a BaseCamp.exe of the given version there.
    bool addBaseCamp(quint16 major, quint16 minor, quint16 patch) const;

    // Creates a map folder in the Garmin map folder with an Info.xml of the given ID and
    // sub-product name; returns its path.
    static QString addMapFolder(const QString& folderName, const QString& id, const QString& subProductName);

    // Writes a map description the way installed maps carry them.
    static void writeInfoXml(const QString& path, const QString& id, const QString& subProductName,
                             bool withBom = true);

private:
    QTemporaryDir m_dir;
    QString m_path;
    QMap<QByteArray, QByteArray> m_saved;
    QList<QByteArray> m_unset;
};
