#include "core/runproperties.h"

#include "core/core.h"

#include <QVariant>
#include <QWidget>

namespace {

// The names the window's properties go by.
constexpr char VersionCheckedName[] = "CARTAVOLTA_VERSION_CHECKED";
constexpr char PcMapVersionName[] = "PC_MAP_VERSION";

}

namespace RunProperties {

bool versionChecked(const QObject* window)
{
    return window && window->property(VersionCheckedName).toBool();
}

void setVersionChecked(QObject* window, bool checked)
{
    if (window)
        window->setProperty(VersionCheckedName, checked);
}

bool versionChecked()
{
    return versionChecked(Core::mainWindow());
}

void setVersionChecked(bool checked)
{
    setVersionChecked(Core::mainWindow(), checked);
}

QString pcMapVersion(const QObject* window)
{
    return window ? window->property(PcMapVersionName).toString() : QString();
}

void setPcMapVersion(QObject* window, const QString& version)
{
    if (window)
        window->setProperty(PcMapVersionName, version);
}

QString pcMapVersion()
{
    return pcMapVersion(Core::mainWindow());
}

void setPcMapVersion(const QString& version)
{
    setPcMapVersion(Core::mainWindow(), version);
}

}
