/*
 * Stores the list as a dynamic property of the main window, so it outlives the page that set it.
 * Each entry becomes a two-string list, archive path first and written path second, and renamed()
 * relies on that order. Without a main window, setting does nothing and reading gives an empty
 * list.
 */
#include "pages/companion/unpackedgpsdata.h"

#include "core/core.h"

#include <QStringList>
#include <QVariant>
#include <QWidget>

namespace UnpackedGpsData {

namespace {

constexpr char RenamedProperty[] = "GPS_DATA_RENAMED";

}

void setRenamed(const QList<QArchive::DiskExtractor::RenamedEntry>& renamed)
{
    QWidget* window = Core::mainWindow();
    if (!window)
        return;
    QVariantList pairs;
    for (const QArchive::DiskExtractor::RenamedEntry& entry : renamed)
        pairs.append(QStringList { entry.entryPath, entry.writtenPath });
    window->setProperty(RenamedProperty, pairs);
}

QList<QArchive::DiskExtractor::RenamedEntry> renamed()
{
    QList<QArchive::DiskExtractor::RenamedEntry> entries;
    const QWidget* window = Core::mainWindow();
    if (!window)
        return entries;
    for (const QVariant& pair : window->property(RenamedProperty).toList()) {
        const QStringList paths = pair.toStringList();
        // Guards at(0) and at(1) against a value that is not a pair.
        if (paths.size() == 2)
            entries.append({ paths.at(0), paths.at(1) });
    }
    return entries;
}

}
