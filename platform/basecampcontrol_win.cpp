/*
 * Ends BaseCamp by running taskkill without a console window, and writes one registry value
 * through a key that must already exist; both calls block their caller, and neither depends on the
 * other.
 */
#include "platform/basecampcontrol.h"

#include <windows.h>

#include <string>

namespace platform {
namespace {

constexpr DWORD StartAndEndLimitMs = 30000;

}

void closeBaseCamp()
{
    // CreateProcess needs a writable command line.
    std::string commandLine = "taskkill /im BaseCamp.exe /f";
    STARTUPINFOA startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process))
        return;
    // The limit bounds the wait only: when 30 seconds pass, taskkill is not ended, and closing the
    // handles merely lets go of it.
    WaitForSingleObject(process.hProcess, StartAndEndLimitMs);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

bool writeBaseCampDetailSetting()
{
    HKEY key = nullptr;
    // Opening (not creating) the key: without BaseCamp's settings there is nothing to adjust.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Garmin\\BaseCamp\\Settings", 0, KEY_WRITE, &key) != ERROR_SUCCESS)
        return false;
    const BYTE detail[4] = { 0x07, 0x00, 0x00, 0x00 };
    const bool written = RegSetValueExA(key, "Detail", 0, REG_BINARY, detail, sizeof detail) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
}

} // namespace platform
