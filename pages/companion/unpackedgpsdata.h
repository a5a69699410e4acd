#pragma once

#include "transfer/diskextractor.h"

#include <QList>

// The files of the last GPS data unpacking that went beside files of the same names already in
// the download folder: the data page records them, the page after it tells the user. Kept on
// the main window, like the run's other values.
namespace UnpackedGpsData {

void setRenamed(const QList<QArchive::DiskExtractor::RenamedEntry>& renamed);
QList<QArchive::DiskExtractor::RenamedEntry> renamed();

}
