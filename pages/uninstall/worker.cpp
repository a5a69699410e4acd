#include "pages/uninstall/worker.h"

#include "core/core.h"
#include "core/mapinstallation.h"

QString Worker::mapFolderPath(const QString& mapName)
{
    return MapInstallation::mapFolderPath(Core::garminMapsPath(), mapName);
}

bool Worker::removeMapFolder(const QString& folderPath)
{
    return MapInstallation::removeMapFolder(folderPath);
}

void Worker::doWork(const QString& _mapName)
{
    // The map folder path is worked out here, by the same rule as everywhere, not handed in.
    const QString folder = mapFolderPath(_mapName);
    const bool removed = !folder.isEmpty() && removeMapFolder(folder);
    emit resultReady(removed ? _mapName : QString());
}
