/*
 * Compares a Windows system with what an installation or a removal should leave: files, the
 * Start-menu shortcut, the registry's uninstall entry and the setup program's version resource.
 * Paths and expected values come in as options. The helpers turn registry values, the shortcut and
 * version numbers into UTF-8 strings, and a failed lookup gives an empty result or "none", so a
 * missing item shows up as a failed comparison. The removal test first waits, then checks that the
 * same places are empty.
 */
#include "winetest.h"

#include "platform/fileversion.h"

#include <windows.h>
#include <initguid.h>
#include <knownfolders.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

// What the installer leaves behind, seen from Windows (scripts/check-installer runs it):
//   installed  folder=<installation> version=<x.y.z.w> setup=<installer> [stale=<file that must be gone>]
//   removed    folder=<installation> [kept=<file that must stay>]
// A copy of this program is the stand-in cartavolta.exe the installer carries.
namespace {

const wchar_t* const UninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Cartavolta";

// Changes ASCII letters only; the bytes of other UTF-8 characters pass through unchanged. Used
// where paths are compared, since Windows file names ignore case.
std::string lower(std::string text)
{
    for (char& c : text)
        c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return text;
}

// Reads the 64-bit registry view whatever the bitness of this program. A missing value, one that
// is not REG_SZ and one too long for the buffer all give nullopt.
std::optional<std::string> uninstallValue(const wchar_t* name)
{
    wchar_t value[1024] = {};
    // In bytes, not characters: 1024 wide characters make 2048.
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, UninstallKey, name, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value,
                     &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    return winetest::utf8(value);
}

// Must look in the same 64-bit view as uninstallValue, or a 32-bit build would search another key.
bool uninstallKeyExists()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, UninstallKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The programs folder shared by all users, not the current user's own.
std::string shortcutPath()
{
    wchar_t* programs = nullptr;
    std::string path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_CommonPrograms, 0, nullptr, &programs)))
        path = winetest::utf8(programs) + "\\Cartavolta.lnk";
    // The buffer has to be freed by the caller even when the call failed; a null pointer is
    // accepted.
    CoTaskMemFree(programs);
    return path;
}

// The program the shortcut starts; empty when it cannot be read.
std::string shortcutTarget(const std::string& shortcut)
{
    std::string target;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        // The link object loads its .lnk file through this second interface; GetPath has a target
        // to report only after Load.
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            wchar_t path[MAX_PATH] = {};
            if (SUCCEEDED(file->Load(winetest::wide(shortcut).c_str(), STGM_READ))
                && SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, 0)))
                target = winetest::utf8(path);
            file->Release();
        }
        link->Release();
    }
    // Both interfaces are released by now, as they must be before COM is shut down on this thread.
    CoUninitialize();
    return target;
}

std::string versionText(const std::string& path)
{
    const auto version = platform::readFileVersion(path);
    if (!version)
        return "none";
    return std::to_string(version->major) + '.' + std::to_string(version->minor) + '.'
           + std::to_string(version->patch) + '.' + std::to_string(version->build);
}

} // namespace

WINE_TEST(installed)
{
    const std::string folder = winetest::option("folder");
    REQUIRE(!folder.empty());
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The running program is itself the installed file, so its own path shows where the installer
    // put it.
    CHECK_EQUAL(lower(winetest::utf8(self)), lower(folder + "\\cartavolta.exe"));

    ROW("files");
    // The carried files hold short marker texts, so comparing the contents also shows that each
    // one landed under the right name.
    CHECK(winetest::readFile(folder + "\\translations\\cartavolta_fr.qm") == std::string("translations"));
    CHECK(winetest::readFile(folder + "\\platforms\\qwindows.dll") == std::string("platform plugin"));
    CHECK(winetest::exists(folder + "\\uninstall.exe"));
    // A path relative to the folder, unlike "kept" below, which is used as given.
    if (!winetest::option("stale").empty())
        CHECK(!winetest::exists(folder + "\\" + winetest::option("stale")));

    ROW("Start-menu shortcut");
    CHECK_EQUAL(lower(shortcutTarget(shortcutPath())), lower(folder + "\\cartavolta.exe"));

    ROW("Add/Remove Programs");
    CHECK_EQUAL(uninstallValue(L"DisplayName"), std::optional<std::string>("Cartavolta"));
    CHECK_EQUAL(uninstallValue(L"DisplayVersion"), std::optional<std::string>(winetest::option("version")));
    CHECK_EQUAL(uninstallValue(L"Publisher"), std::optional<std::string>("Norvanta"));
    CHECK_EQUAL(uninstallValue(L"InstallLocation"), std::optional<std::string>(folder));
    CHECK_EQUAL(uninstallValue(L"UninstallString"), std::optional<std::string>("\"" + folder + "\\uninstall.exe\""));
    CHECK_EQUAL(uninstallValue(L"QuietUninstallString"),
                std::optional<std::string>("\"" + folder + "\\uninstall.exe\" /S"));
    CHECK_EQUAL(uninstallValue(L"DisplayIcon"), std::optional<std::string>(folder + "\\cartavolta.exe,0"));
    // Size of the buffer going in, size of the data coming out.
    DWORD size = 0, bytes = sizeof size;
    CHECK(RegGetValueW(HKEY_LOCAL_MACHINE, UninstallKey, L"EstimatedSize", RRF_RT_REG_DWORD | RRF_SUBKEY_WOW6464KEY,
                       nullptr, &size, &bytes)
          == ERROR_SUCCESS);
    CHECK(size > 0);

    ROW("version resources");
    CHECK_EQUAL(versionText(winetest::option("setup")), winetest::option("version"));
}

WINE_TEST(removed)
{
    const std::string folder = winetest::option("folder");
    REQUIRE(!folder.empty());
    // The uninstaller runs from a copy of itself that ends on its own: wait for its work.
    for (int i = 0; i < 300 && (winetest::exists(folder) || uninstallKeyExists()); ++i)
        Sleep(100);
    // The wait lasts at most 300 times 100 ms, about 30 seconds. If it runs out, these checks
    // fail.
    CHECK(!winetest::exists(folder));
    CHECK(!uninstallKeyExists());
    CHECK(!winetest::exists(shortcutPath()));
    if (!winetest::option("kept").empty())
        CHECK(winetest::exists(winetest::option("kept")));
}
