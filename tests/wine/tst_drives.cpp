#include "winetest.h"

#include "platform/drives.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

// The drive queries against Wine's volumes. The script maps the letter in option "card" to a
// temporary folder with the label in "cardlabel"; Wine reports that letter as a removable drive.
namespace {

bool listed(const std::string& root)
{
    const std::vector<std::string> roots = platform::drives().listVolumeRoots();
    return std::find(roots.begin(), roots.end(), root) != roots.end();
}

std::string cardRoot()
{
    return winetest::option("card") + ":/";
}

} // namespace

WINE_TEST(removable_card)
{
    REQUIRE(!winetest::option("card").empty());
    CHECK(listed(cardRoot()));
    const std::string lower(1, char(winetest::option("card")[0] - 'A' + 'a'));
    for (const std::string& root : { cardRoot(), lower + ":/" }) {
        ROW(root);
        CHECK(platform::drives().isRemovableDrive(root));
        CHECK(platform::drives().isVolumePresent(root));
        CHECK_EQUAL(platform::drives().volumeLabel(root), winetest::option("cardlabel"));
        CHECK(!platform::drives().isReadOnlyVolume(root));
        // Its own folder's free space (a file system of its own where the script found one),
        // give or take what others write meanwhile.
        const long long expected = std::atoll(winetest::option("cardfree").c_str());
        const long long actual = platform::drives().freeBytes(root);
        const long long slack = std::max(expected / 20, 64LL << 20);
        CHECK(actual > 0);
        CHECK(actual >= expected - slack && actual <= expected + slack);
        // Wine answers storage queries for no mapped folder, and no folder is a GPS unit.
        CHECK(!platform::drives().isGarminDevice(root));
    }
}

WINE_TEST(fixed_system_drive)
{
    CHECK(listed("C:/"));
    CHECK(!platform::drives().isRemovableDrive("C:/"));
    CHECK(platform::drives().isVolumePresent("C:/"));
    CHECK(platform::drives().freeBytes("C:/") > 0);
}

WINE_TEST(letter_without_drive)
{
    // Q: is mapped to nothing in the test prefix.
    CHECK(!listed("Q:/"));
    CHECK(!platform::drives().isRemovableDrive("Q:/"));
    CHECK(!platform::drives().isVolumePresent("Q:/"));
    CHECK_EQUAL(platform::drives().volumeLabel("Q:/"), "");
    CHECK_EQUAL(platform::drives().freeBytes("Q:/"), -1LL);
    CHECK(!platform::drives().isReadOnlyVolume("Q:/"));
}

namespace {

// The thread's and the process's error modes at each volume query the drive functions make.
struct Modes {
    UINT thread;
    UINT process;
};
std::vector<Modes> seen;
winetest::ImportHook* volumeHook = nullptr;
winetest::ImportHook* freeSpaceHook = nullptr;

Modes currentModes()
{
    return { UINT(GetThreadErrorMode()), GetErrorMode() };
}

BOOL WINAPI recordVolumeQuery(LPCWSTR root, LPWSTR name, DWORD nameSize, LPDWORD serial, LPDWORD length,
                              LPDWORD flags, LPWSTR system, DWORD systemSize)
{
    seen.push_back(currentModes());
    using Function = decltype(&GetVolumeInformationW);
    return reinterpret_cast<Function>(volumeHook->original())(root, name, nameSize, serial, length, flags, system,
                                                              systemSize);
}

BOOL WINAPI recordFreeSpaceQuery(LPCWSTR root, PULARGE_INTEGER available, PULARGE_INTEGER total,
                                 PULARGE_INTEGER free)
{
    seen.push_back(currentModes());
    using Function = decltype(&GetDiskFreeSpaceExW);
    return reinterpret_cast<Function>(freeSpaceHook->original())(root, available, total, free);
}

} // namespace

// A reader without a medium must not bring up the system's "no disk" dialog: each query runs with
// critical errors failed on this thread only, and the thread's previous mode comes back after it.
WINE_TEST(error_mode_set_and_restored)
{
    winetest::ImportHook volume("GetVolumeInformationW", reinterpret_cast<void*>(&recordVolumeQuery));
    winetest::ImportHook freeSpace("GetDiskFreeSpaceExW", reinterpret_cast<void*>(&recordFreeSpaceQuery));
    REQUIRE(volume.installed() && freeSpace.installed());
    volumeHook = &volume;
    freeSpaceHook = &freeSpace;

    const UINT before = SEM_NOGPFAULTERRORBOX;
    DWORD previous = 0;
    SetThreadErrorMode(before, &previous);
    const UINT processBefore = GetErrorMode();
    const std::string card = cardRoot();
    const struct {
        const char* name;
        void (*call)(const std::string&);
    } queries[] = {
        { "listVolumeRoots", [](const std::string&) { platform::drives().listVolumeRoots(); } },
        { "volumeLabel", [](const std::string& root) { platform::drives().volumeLabel(root); } },
        { "isVolumePresent", [](const std::string& root) { platform::drives().isVolumePresent(root); } },
        { "freeBytes", [](const std::string& root) { platform::drives().freeBytes(root); } },
        { "isReadOnlyVolume", [](const std::string& root) { platform::drives().isReadOnlyVolume(root); } },
    };
    for (const auto& query : queries) {
        for (const std::string& root : { card, std::string("Q:/") }) {
            ROW(std::string(query.name) + " " + root);
            seen.clear();
            query.call(root);
            CHECK(!seen.empty());
            for (const Modes& modes : seen) {
                CHECK((modes.thread & SEM_FAILCRITICALERRORS) != 0);
                CHECK_EQUAL(modes.process, processBefore);
            }
            CHECK_EQUAL(UINT(GetThreadErrorMode()), before);
            CHECK_EQUAL(GetErrorMode(), processBefore);
        }
    }
    SetThreadErrorMode(previous, nullptr);
    volumeHook = freeSpaceHook = nullptr;
}
