#include "pages/uninstall/worker.h"

#include "core/core.h"
#include "platform/removetree.h"

QString Worker::mapFolderPath(const QString& mapName)
{
    if (mapName.isEmpty() || mapName == QLatin1String(".") || mapName == QLatin1String("..") ||
        mapName.contains(QLatin1Char('/')) || mapName.contains(QLatin1Char('\\')) || mapName.contains(QChar(0)))
        return QString();
    const QString maps = Core::garminMapsPath();
    if (maps.isEmpty())
        return QString();
    return maps + QLatin1Char('/') + mapName;
}

bool Worker::removeMapFolder(const QString& folderPath)
{
    // Never through a link, a junction or a mount point inside the map: what they lead to is
    // not the map's.
    return platform::removeTree(folderPath);
}

void Worker::doWork(const QString& _mapName)
{
    // The map folder path is worked out here, by the same rule as everywhere, not handed in.
    const QString folder = mapFolderPath(_mapName);
    const bool removed = !folder.isEmpty() && removeMapFolder(folder);
    emit resultReady(removed ? _mapName : QString());
}
