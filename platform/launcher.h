#pragma once

#include <QString>

namespace platform {

// Starts a Windows program detached and without arguments; `quotedPath` is the executable's
// full path in double quotes. Outside Windows the program runs through Wine (platform/wine.h);
// false when there is none or the start fails.
bool startWindowsProgram(const QString& quotedPath);

} // namespace platform
