#include "winetest.h"

#include "platform/fileversion.h"

#include <string>

// The version resources of the fixture executables (fixtures/pefixture.*, written into the work
// folder by the script) as the system's version API reads them. The map program is accepted from
// 4.6.2 on; these are the numbers that decision is made on.
namespace {

std::optional<std::string> versionOf(const std::string& path)
{
    const std::optional<platform::FileVersion> version = platform::readFileVersion(path);
    if (!version)
        return std::nullopt;
    return std::to_string(version->major) + '.' + std::to_string(version->minor) + '.'
           + std::to_string(version->patch) + '.' + std::to_string(version->build);
}

} // namespace

WINE_TEST(version_resources)
{
    const struct {
        const char* file;
        std::optional<std::string> version;
    } rows[] = {
        { "BaseCamp-4.6.2.exe", "4.6.2.0" },        // accepted
        { "BaseCamp-4.6.1.exe", "4.6.1.9999" },     // refused, whatever its build number
        { "BaseCamp-64bit.exe", "4.7.0.3" },        // PE32+
        { "Χάρτες/BaseCamp.exe", "4.6.2.0" },       // a folder outside the ANSI code page
        { "Χάρτες\\BaseCamp.exe", "4.6.2.0" },
        { "bad-signature.exe", std::nullopt },
        { "no-version.exe", std::nullopt },
        { "missing.exe", std::nullopt },
        { "Χάρτες/missing.exe", std::nullopt },
    };
    for (const auto& row : rows) {
        ROW(row.file);
        CHECK_EQUAL(versionOf(winetest::workFolder() + row.file), row.version);
    }
}
