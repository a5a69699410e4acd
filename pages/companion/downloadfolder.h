#pragma once

#include <QString>

// Where the companion downloads go: the user's own download folder, where the user finds the
// installer again when it did not start, and where the unpacked GPS data is meant to stay.
namespace DownloadFolder {

QString path();
QString baseCampInstaller();
QString gpsDataArchive();
// Creates the folder when a fresh profile does not have it yet; false, with the system's reason
// when given, when there is no such folder afterwards.
bool ensureExists(QString* reason = nullptr);

}
