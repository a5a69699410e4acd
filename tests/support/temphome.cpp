/*
 * Redirects the process to a temporary home by changing environment variables, then offers helpers
 * that fill this home with map folders and a program file. The constructor saves the old values
 * before it overwrites them, and the destructor puts them back. The environment belongs to the
 * whole process, so the static helpers work on whatever home is current when they are called.
 */
#include "temphome.h"

#include "core/core.h"
#include "pefixture.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {
const char* const kVariables[] = { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "WINEPREFIX" };
}

TempHome::TempHome(const QString& userName)
    : m_path(userName.isEmpty() ? m_dir.path() : m_dir.filePath(userName))
{
    // With a user name such as "tester" the home is a subfolder that does not exist yet. Without
    // one it is the temporary folder itself.
    QDir().mkpath(m_path);
    for (const char* name : kVariables) {
        // Unset variables are listed apart because qgetenv returns an empty value for them too.
        // Restoring them as empty would not be the same as removing them.
        if (qEnvironmentVariableIsSet(name))
            m_saved.insert(name, qgetenv(name));
        else
            m_unset.append(name);
    }
    const QByteArray home = QFile::encodeName(path());
    qputenv("HOME", home);
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("WINEPREFIX", home + "/.wine");
}

// Runs before the temporary folder is deleted, so the variables no longer point into it when it
// goes.
TempHome::~TempHome()
{
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it)
        qputenv(it.key().constData(), it.value());
    for (const QByteArray& name : m_unset)
        qunsetenv(name.constData());
}

QString TempHome::addMapFolder(const QString& folderName, const QString& id, const QString& subProductName)
{
    const QString folder = Core::garminMapsPath() + QLatin1Char('/') + folderName;
    QDir().mkpath(folder);
    writeInfoXml(folder + QStringLiteral("/Info.xml"), id, subProductName);
    return folder;
}

void TempHome::writeInfoXml(const QString& path, const QString& id, const QString& subProductName, bool withBom)
{
    QFile file(path);
    // Does not create the parent folder, which must exist already; a failure to open the file
    // aborts the test run.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    if (withBom)
        file.write("\xEF\xBB\xBF");
    // Both texts are escaped so that an ampersand or angle bracket keeps the XML well formed. They
    // are filled in by a single arg call, so a name that itself contains "%1" is not substituted
    // again.
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                              "<MapProduct xmlns=\"http://www.garmin.com/xmlschemas/MapProduct/v1\">\n"
                              "  <Name>%2</Name>\n"
                              "  <DataVersion>100</DataVersion>\n"
                              "  <DataFormat>Original</DataFormat>\n"
                              "  <ID>%1</ID>\n"
                              "  <SubProduct>\n"
                              "    <Name>%2</Name>\n"
                              "    <ID>1</ID>\n"
                              "    <BaseMap>basemap.img</BaseMap>\n"
                              "    <TDB>map.tdb</TDB>\n"
                              "    <Directory>Product1</Directory>\n"
                              "  </SubProduct>\n"
                              "</MapProduct>\n")
                   .arg(id.toHtmlEscaped(), subProductName.toHtmlEscaped())
                   .toUtf8());
}

QString TempHome::downloadFolder()
{
    // On Linux Qt works this out from HOME and the user-dirs.dirs file in the XDG config folder,
    // both of which the constructor redirects.
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

bool TempHome::addBaseCamp(quint16 major, quint16 minor, quint16 patch) const
{
    return PeFixture::write(garminProgramsFolder() + QStringLiteral("/BaseCamp/BaseCamp.exe"), major, minor, patch, 0);
}
