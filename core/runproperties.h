#pragma once

#include <QString>

class QObject;

// The two facts of a run kept on the main window, which lasts as long as the run while its pages
// come and go: whether the wizard's own version was checked, and the installed PC map's version.
// Everything that reads or writes them goes through here. The overloads without a window use
// Core::mainWindow(): with no window shown, nothing is read (false, empty) and nothing is written.
namespace RunProperties {

// Set once the check has started: the version is checked on the first showing of its page only.
bool versionChecked(const QObject* window);
void setVersionChecked(QObject* window, bool checked);
bool versionChecked();
void setVersionChecked(bool checked);

// The version of the product's map installed on the PC, as the flow's entry found it: numbers
// joined by full stops, empty when unreadable.
QString pcMapVersion(const QObject* window);
void setPcMapVersion(QObject* window, const QString& version);
QString pcMapVersion();
void setPcMapVersion(const QString& version);

}
