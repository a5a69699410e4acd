#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace platform {

// Outside Windows the wizard runs Garmin's programs, and the tools it drives them with, through
// Wine: "wine" from the PATH, or the executable chosen with useWineExecutable(); empty when there
// is none. Any thread.
QString wineExecutable();

// Makes `path` the Wine executable from now on; an empty path goes back to "wine" from the PATH.
// Test and demo builds call it at start-up when their environment names a stand-in; a test, for
// its scope. Returns the choice it replaces.
QString useWineExecutable(const QString& path);

// The environment of a program started through Wine: this process's own, with a relative
// WINEPREFIX made absolute against the working folder (Wine refuses a relative one and starts
// nothing). Any thread.
QProcessEnvironment wineEnvironment();

} // namespace platform
