#pragma once

#include <QString>

namespace platform {

// Outside Windows the wizard runs Garmin's programs, and the tools it drives them with, through
// Wine: the executable CARTAVOLTA_WINE names, else "wine" from the PATH; empty when there is none.
QString wineExecutable();

} // namespace platform
