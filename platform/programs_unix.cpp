/*
 * Builds the program folder paths inside the Wine prefix as plain text, without checking that they
 * exist.
 */
#include "platform/programs.h"

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace platform {
namespace {

std::string homeFolder()
{
    // An empty HOME counts as unset; the user database is asked instead.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir)
        return user->pw_dir;
    return {};
}

std::string winePrefix()
{
    std::string prefix;
    if (const char* fromEnv = std::getenv("WINEPREFIX"); fromEnv && *fromEnv)
        prefix = fromEnv;
    else
        prefix = homeFolder() + "/.wine";
    // "/w//" becomes "/w", giving "/w/drive_c"; a lone "/" stays.
    while (prefix.size() > 1 && prefix.back() == '/')
        prefix.pop_back();
    return prefix;
}

} // namespace

std::vector<std::string> programFilesFolders()
{
    const std::string driveC = winePrefix() + "/drive_c";
    return {driveC + "/Program Files (x86)", driveC + "/Program Files"};
}

} // namespace platform
