/*
 * Checks two actions on real processes and a real registry: ending the map program and writing its
 * Detail value. One test starts idle copies of this executable under chosen file names, calls
 * closeBaseCamp and watches the process handles. The other rebuilds a registry branch for each
 * row, calls writeBaseCampDetailSetting and reads the outcome back through reg.exe.
 */
#include "winetest.h"

#include "platform/basecampcontrol.h"

#include <windows.h>

#include <vector>

// Closing the map program and writing its setting, checked with Wine's own programs: stand-ins
// named like the map program are ended through taskkill, the setting is read back through reg.
namespace {

const char* const SettingsKey = "HKCU\\Software\\Garmin\\BaseCamp\\Settings";

// A copy of this program as `name` (a path below the work folder), idling.
PROCESS_INFORMATION startStandIn(const std::string& name)
{
    // Stays zeroed when the copy or the start fails. The tests take a null hProcess as a failed
    // start, and stop() skips it.
    PROCESS_INFORMATION process {};
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::string path = winetest::workFolder() + name;
    winetest::makeFolders(path.substr(0, path.find_last_of('\\')));
    const std::wstring copy = winetest::wide(path);
    if (!CopyFileW(self, copy.c_str(), FALSE))
        return process;
    // CreateProcessW may write into its command line, so this has to be a modifiable string. The
    // quotes keep a path with spaces in one piece.
    std::wstring commandLine = L"\"" + copy + L"\" --idle";
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    CreateProcessW(copy.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    return process;
}

// With waitMs 0 this only polls: a running process gives a timeout, hence false.
bool ended(const PROCESS_INFORMATION& process, DWORD waitMs)
{
    return WaitForSingleObject(process.hProcess, waitMs) == WAIT_OBJECT_0;
}

// Also for a process that has already ended, whose handles still need closing. Clearing the
// structure makes a second call do nothing.
void stop(PROCESS_INFORMATION& process)
{
    if (!process.hProcess)
        return;
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    process = {};
}

int reg(const std::string& arguments, std::string* output = nullptr)
{
    return winetest::run("reg.exe " + arguments, output);
}

} // namespace

WINE_TEST(close_map_program)
{
    // The same file name in two folders: both must be ended by one call.
    std::vector<PROCESS_INFORMATION> mapPrograms = { startStandIn("x86\\BaseCamp.exe"),
                                                      startStandIn("x64\\BaseCamp.exe") };
    PROCESS_INFORMATION other = startStandIn("other\\MapInstall.exe");
    for (const PROCESS_INFORMATION& process : mapPrograms)
        REQUIRE(process.hProcess && !ended(process, 0));
    REQUIRE(other.hProcess && !ended(other, 0));

    platform::closeBaseCamp();
    for (const PROCESS_INFORMATION& process : mapPrograms)
        CHECK(ended(process, 10000));
    // Looked at after the others have ended, so a wrongly chosen process would have been hit too.
    CHECK(!ended(other, 0));

    ROW("none running");
    platform::closeBaseCamp();
    CHECK(!ended(other, 0));
    for (PROCESS_INFORMATION& process : mapPrograms)
        stop(process);
    stop(other);
}

WINE_TEST(detail_setting)
{
    const struct {
        const char* name;
        std::vector<std::string> setUp; // reg commands
        bool written;
    } rows[] = {
        { "no map program settings", {}, false },
        { "map program without settings", { "add HKCU\\Software\\Garmin\\BaseCamp /f" }, false },
        { "settings key", { std::string("add ") + SettingsKey + " /f" }, true },
        { "older detail value",
          { std::string("add ") + SettingsKey + " /v Detail /t REG_DWORD /d 3 /f",
            std::string("add ") + SettingsKey + " /v Zoom /t REG_SZ /d near /f" },
          true },
    };
    for (const auto& row : rows) {
        ROW(row.name);
        // The result is ignored, as there may be nothing to delete.
        reg("delete HKCU\\Software\\Garmin /f");
        for (const std::string& command : row.setUp)
            REQUIRE(reg(command) == 0);
        CHECK_EQUAL(platform::writeBaseCampDetailSetting(), row.written);
        std::string output;
        const int found = reg(std::string("query ") + SettingsKey + " /v Detail", &output);
        if (row.written) {
            CHECK_EQUAL(found, 0);
            CHECK(output.find("REG_BINARY") != std::string::npos);
            // In the last row Detail starts as a REG_DWORD of 3, so both type and data must have
            // been replaced.
            CHECK(output.find("07000000") != std::string::npos);
        } else {
            // The key is never created.
            CHECK(found != 0);
            CHECK(reg(std::string("query ") + SettingsKey) != 0);
        }
        // Only the last row has two commands; its second value, Zoom, must survive the write.
        if (row.setUp.size() > 1) {
            CHECK_EQUAL(reg(std::string("query ") + SettingsKey + " /v Zoom", &output), 0);
            CHECK(output.find("near") != std::string::npos);
        }
    }
    reg("delete HKCU\\Software\\Garmin /f");
}
