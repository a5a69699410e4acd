/*
 * Keeps the installed version as a property of the main window, so that pages share it without
 * knowing each other.
 */
#include "pages/pc/pcmapversion.h"

#include "core/core.h"

#include <QVariant>
#include <QWidget>

namespace PcMapVersion {

QString text()
{
    const QWidget* window = Core::mainWindow();
    return window ? window->property(PropertyName).toString() : QString();
}

void setText(const QString& version)
{
    // Without a main window the version is dropped, and text() returns an empty string.
    if (QWidget* window = Core::mainWindow())
        window->setProperty(PropertyName, version);
}

}
