#pragma once

#include <QObject>
#include <QString>

// Removes one installed map folder at a time, on the thread it is moved to.
class Worker : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The folder `mapName` names in the Garmin map folder: only a direct child, so a name that is
    // empty, "." or "..", or holds a separator, names none and is refused. Empty when refused.
    static QString mapFolderPath(const QString& mapName);
    // Removes the folder with everything in it; true when nothing of it is left (also when it
    // was gone already). A link in its place, or anywhere inside, is removed as a link: what it
    // points to stays; a mount point inside is left in place, with all in it, and counts as not
    // removed.
    static bool removeMapFolder(const QString& folderPath);

public slots:
    void doWork(const QString& _mapName);

signals:
    // The map's name when its folder was removed, an empty string when it was not.
    void resultReady(const QString& _result);
};
