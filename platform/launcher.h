#pragma once

#include <QString>

namespace platform {

// Starts a Windows program detached and without arguments; `quotedPath` is the executable's
// full path in double quotes. Outside Windows the program runs through Wine: the executable
// named by CARTAVOLTA_WINE, else "wine" from the PATH; false when there is none or the start fails.
bool startWindowsProgram(const QString& quotedPath);

} // namespace platform
