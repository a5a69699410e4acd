/*
 * Looks for BaseCamp.exe under the platform's program folders, reads its file version and, if that
 * is new enough, builds quoted start commands for it and for MapInstall from the same Garmin
 * folder.
 */
#include "core/basecamplookup.h"

#include "platform/programs.h"

#include <QFileInfo>
#include <QVersionNumber>

namespace BaseCampLookup {

bool isSupportedVersion(const platform::FileVersion& version)
{
    // The parts compare as numbers from left to right, so 4.10.0 passes and 4.6.1 does not.
    return QVersionNumber(version.major, version.minor, version.patch) >= QVersionNumber(4, 6, 2);
}

std::optional<Commands> find()
{
    QString folder;
    for (const std::string& programs : platform::programFilesFolders()) {
        const QString candidate = QString::fromStdString(programs) + QStringLiteral("/Garmin/BaseCamp");
        if (QFileInfo::exists(candidate + QStringLiteral("/BaseCamp.exe"))) {
            folder = candidate;
            break;
        }
    }
    if (folder.isEmpty())
        return std::nullopt;

    const QString executable = folder + QStringLiteral("/BaseCamp.exe");
    const auto version = platform::readFileVersion(executable.toStdString());
    // An executable whose version cannot be read counts as unsupported.
    if (!version || !isSupportedVersion(*version))
        return std::nullopt;

    const QString quote = QStringLiteral("\"");
    // The Garmin folder, with its trailing slash, holds MapInstall in a folder of its own or directly.
    const QString garmin = folder.left(folder.size() - int(qstrlen("BaseCamp")));
    const QString inFolder = garmin + QStringLiteral("MapInstall/MapInstall.exe");
    // The fallback path is not checked, so a MapInstall command is returned even when neither
    // place holds the program.
    return Commands { quote + executable + quote,
                      quote + (QFileInfo::exists(inFolder) ? inFolder : garmin + QStringLiteral("MapInstall.exe"))
                          + quote };
}

}
