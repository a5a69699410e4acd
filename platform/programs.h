#pragma once

#include <string>
#include <vector>

namespace platform {

// Folders holding installed Windows programs, in search order: the 32-bit
// "Program Files (x86)" first, then "Program Files". On Windows these are the system's
// folders (forward slashes); elsewhere those of the Wine prefix the programs run in
// ($WINEPREFIX, by default $HOME/.wine).
std::vector<std::string> programFilesFolders();

} // namespace platform
