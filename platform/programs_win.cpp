#include "platform/programs.h"

namespace platform {

std::vector<std::string> programFilesFolders()
{
    return {"C:/Program Files (x86)", "C:/Program Files"};
}

} // namespace platform
