#include "winetest.h"

#include "platform/programs.h"

#include <windows.h>

#include <vector>

// The folders the map program is looked for in are the system's known Program Files folders,
// wherever the system keeps them (Windows on another drive, a relocated Program Files). The case
// moves them in the prefix's registry, where the system reads them, and puts them back after.
namespace {

const wchar_t* const CurrentVersion = L"Software\\Microsoft\\Windows\\CurrentVersion";

class MovedFolder
{
public:
    MovedFolder(const wchar_t* value, const std::string& folder) : m_value(value)
    {
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, CurrentVersion, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &m_key);
        wchar_t old[MAX_PATH] = {};
        DWORD size = sizeof old;
        m_hadValue = RegQueryValueExW(m_key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(old), &size)
                     == ERROR_SUCCESS;
        m_old = old;
        set(winetest::wide(folder));
    }
    ~MovedFolder()
    {
        if (m_hadValue)
            set(m_old);
        else
            RegDeleteValueW(m_key, m_value);
        RegCloseKey(m_key);
    }
    MovedFolder(const MovedFolder&) = delete;
    MovedFolder& operator=(const MovedFolder&) = delete;

private:
    void set(const std::wstring& folder)
    {
        RegSetValueExW(m_key, m_value, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       DWORD((folder.size() + 1) * sizeof(wchar_t)));
    }

    const wchar_t* m_value;
    HKEY m_key = nullptr;
    bool m_hadValue = false;
    std::wstring m_old;
};

} // namespace

WINE_TEST(program_files_folders)
{
    const std::vector<std::string> standard = { "C:/Program Files (x86)", "C:/Program Files" };
    CHECK_EQUAL(platform::programFilesFolders(), standard);

    const struct {
        const char* name;
        const char* x86;
        const char* native;
    } rows[] = {
        { "Windows on drive D:", "D:\\Program Files (x86)", "D:\\Program Files" },
        { "names outside the ANSI code page", "E:\\Προγράμματα (x86)", "E:\\Προγράμματα" },
    };
    for (const auto& row : rows) {
        ROW(row.name);
        {
            MovedFolder x86(L"ProgramFilesDir (x86)", row.x86);
            MovedFolder native(L"ProgramFilesDir", row.native);
            std::vector<std::string> expected = { row.x86, row.native };
            for (std::string& folder : expected) {
                for (char& c : folder)
                    c = c == '\\' ? '/' : c;
            }
            CHECK_EQUAL(platform::programFilesFolders(), expected);
        }
        CHECK_EQUAL(platform::programFilesFolders(), standard);
    }
}
