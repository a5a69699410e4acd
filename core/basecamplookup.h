#pragma once

#include "platform/fileversion.h"

#include <QString>
#include <optional>

// Where BaseCamp, and MapInstall beside it, are installed: the program folders are searched in
// the platform's order and the first BaseCamp found decides, whatever its version.
namespace BaseCampLookup {

// The commands that start the two programs, each path in double quotes.
struct Commands
{
    QString baseCamp;
    QString mapInstall;
};

// True for 4.6.2 and newer. The build number is not looked at: 4.6.2.x is 4.6.2.
bool isSupportedVersion(const platform::FileVersion& version);

// The commands of the installed BaseCamp; nothing when there is none or it is too old.
std::optional<Commands> find();

}
