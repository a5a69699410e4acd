/*
 * Registers test cases, runs those chosen on the command line and prints their results, with
 * helpers for files, child processes and import hooks. Cases add themselves before main starts;
 * main then reads the arguments into the options and the name filters, and runs the chosen cases
 * in order. A failed check goes through reportFailure, which marks the running case in shared
 * variables that main resets before each one. REQUIRE and SKIP_CASE leave a case by exception,
 * caught in main, and the counts decide the exit code.
 */
#include "winetest.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <map>

namespace winetest {
namespace {

struct Case {
    const char* name;
    CaseFunction function;
};

// The list lives inside the function because cases register from static initialisers in other
// source files, possibly before this file's own globals are constructed. The first call builds it.
std::vector<Case>& cases()
{
    static std::vector<Case> all;
    return all;
}

std::map<std::string, std::string>& options()
{
    static std::map<std::string, std::string> all;
    return all;
}

// Written by main and setRow, read by reportFailure. There is no lock, so checks belong on the
// thread that runs the case.
std::string currentCase;
std::string currentRow;
bool caseFailed = false;

// A text shorter than the prefix does not match; an empty prefix matches every text.
bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// The result is there so that WINE_TEST can register a case by initialising a static bool.
bool addCase(const char* name, CaseFunction function)
{
    cases().push_back({ name, function });
    return true;
}

// The row stays in force until the next ROW or the next case, so later checks are reported under
// it too.
void setRow(const std::string& row)
{
    currentRow = row;
}

void reportFailure(const char* file, int line, const std::string& what)
{
    caseFailed = true;
    const char* name = file;
    // Keeps what follows the last separator of either kind: tests/wine/tst_power.cpp is printed as
    // tst_power.cpp.
    for (const char* c = file; *c; ++c) {
        if (*c == '/' || *c == '\\')
            name = c + 1;
    }
    std::printf("FAIL %s%s%s: %s:%d: %s\n", currentCase.c_str(), currentRow.empty() ? "" : " / ",
                currentRow.c_str(), name, line, what.c_str());
    // Flushed at once, so the line is not lost if the case crashes later.
    std::fflush(stdout);
}

std::string option(const std::string& key)
{
    // Looks up with find, as operator[] would add the missing key. "key=" and no option at all
    // both give an empty string.
    const auto found = options().find(key);
    return found == options().end() ? std::string() : found->second;
}

std::string workFolder()
{
    std::string folder = option("work");
    // C:\w becomes C:\w\, a path that already ends in either slash stays as it is, and an empty
    // one stays empty instead of turning into a root.
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    return folder;
}

std::string describe(const std::wstring& text)
{
    return describe(utf8(text));
}

std::string describe(const std::vector<std::string>& list)
{
    std::string text = "{";
    // Two entries a and b come out as {"a", "b"}, an empty list as {}.
    for (std::size_t i = 0; i < list.size(); ++i)
        text += (i ? ", " : "") + describe(list[i]);
    return text + "}";
}

std::wstring wide(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    // The first call measures, the second fills. Passing the size keeps NULs inside the text and
    // adds no terminator; a size of 0 would be an error, hence the early return. A failed
    // conversion gives an empty string.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring text(std::size_t(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &text[0], length);
    return text;
}

std::string utf8(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    // With CP_UTF8 the last two arguments must be null, or the call fails.
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(std::size_t(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), &text[0], length, nullptr, nullptr);
    return text;
}

bool writeFile(const std::string& path, const std::string& bytes)
{
    // Replaces an existing file; missing parent folders make it fail.
    const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // Empty content skips the write and leaves written at 0, which equals the size below. A short
    // write counts as a failure.
    const BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

std::optional<std::string> readFile(const std::string& path)
{
    // Sharing for writing lets this open a file that another handle still has open for writing. A
    // file that cannot be opened gives nullopt, an empty one an empty string.
    const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string bytes;
    char buffer[65536];
    DWORD length = 0;
    while (ReadFile(file, buffer, sizeof buffer, &length, nullptr) && length > 0)
        bytes.append(buffer, length);
    CloseHandle(file);
    return bytes;
}

// True for folders as well as files.
bool exists(const std::string& path)
{
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool makeFolders(const std::string& path)
{
    std::wstring folder = wide(path);
    // Starts behind the root, so paths must begin with a drive such as C:\. For C:\a\b it makes
    // C:\a at i = 4 and C:\a\b at i = 6; levels that exist already are passed over.
    for (std::size_t i = 3; i <= folder.size(); ++i) {
        if (i == folder.size() || folder[i] == L'\\' || folder[i] == L'/') {
            const std::wstring part = folder.substr(0, i);
            if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
                return false;
        }
    }
    return true;
}

int run(const std::string& commandLine, std::string* output, unsigned timeoutMs)
{
    SECURITY_ATTRIBUTES inherit { sizeof inherit, nullptr, TRUE };
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return -1;
    // Both ends were created inheritable, but the child needs just the write end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process {};
    // CreateProcessW may write into the command line, so it gets a buffer of its own.
    std::wstring line = wide(commandLine);
    const BOOL started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &startup, &process);
    // The child has its own copy by now. If this one stayed open, the reading below would never
    // come to an end.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return -1;
    }
    std::string text;
    char buffer[4096];
    DWORD length = 0;
    // Reading comes before waiting, because a child that fills the pipe would block and never
    // exit.
    while (ReadFile(readEnd, buffer, sizeof buffer, &length, nullptr) && length > 0)
        text.append(buffer, length);
    CloseHandle(readEnd);
    // Stays -1 if the wait does not see the process end.
    DWORD code = DWORD(-1);
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (output)
        *output = text;
    return int(code);
}

// Walks the import table of the running executable and swaps one address. Calls from other
// modules, or through GetProcAddress, do not pass through that slot. If the name is not found,
// m_slot stays null and installed() is false.
ImportHook::ImportHook(const char* function, void* replacement)
{
    auto* base = reinterpret_cast<unsigned char*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress)
        return;
    for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         module->Name && !m_slot; ++module) {
        // The loader overwrites the FirstThunk entries with addresses, so the names come from the
        // parallel OriginalFirstThunk table where there is one.
        const DWORD namesAt = module->OriginalFirstThunk ? module->OriginalFirstThunk : module->FirstThunk;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + namesAt);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal has no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            // The match is exact in case and ignores which DLL the function comes from; the first
            // one found is taken.
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0) {
                m_slot = reinterpret_cast<void**>(&slots->u1.Function);
                break;
            }
        }
    }
    if (!m_slot)
        return;
    DWORD protection = 0;
    // The import table may be read-only, so the page is made writable for the swap and then gets
    // its old protection back.
    VirtualProtect(m_slot, sizeof(void*), PAGE_READWRITE, &protection);
    m_original = *m_slot;
    *m_slot = replacement;
    VirtualProtect(m_slot, sizeof(void*), protection, &protection);
}

// Puts back what the slot held when this hook was made. Two hooks on one function must therefore
// go in reverse order, as scopes do by themselves.
ImportHook::~ImportHook()
{
    if (!m_slot)
        return;
    DWORD protection = 0;
    VirtualProtect(m_slot, sizeof(void*), PAGE_READWRITE, &protection);
    *m_slot = m_original;
    VirtualProtect(m_slot, sizeof(void*), protection, &protection);
}

} // namespace winetest

int main()
{
    using namespace winetest;
    // The wide command line, so that options outside the ANSI code page arrive intact.
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> selected;
    std::vector<std::string> leftOut;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = utf8(argv[i]);
        // Tested first, since the leading dash would otherwise make it a name to leave out.
        if (argument == "--idle") {
            Sleep(60000);
            return 0;
        }
        // Only the first equals sign splits, so a value may contain more. This comes before the
        // test for a dash, so "-a=b" sets an option named "-a".
        const std::size_t equals = argument.find('=');
        if (equals != std::string::npos)
            options()[argument.substr(0, equals)] = argument.substr(equals + 1);
        else if (startsWith(argument, "-"))
            leftOut.push_back(argument.substr(1));
        else
            selected.push_back(argument);
    }

    int run = 0, failed = 0, skipped = 0;
    for (const Case& test : cases()) {
        const std::string name = test.name;
        bool wanted = selected.empty();
        for (const std::string& prefix : selected)
            wanted = wanted || startsWith(name, prefix);
        // Leaving out comes after selecting and wins: "junction -junction_at_top" runs
        // junction_below_tree but not junction_at_top. A lone "-" has an empty prefix and leaves
        // out every case.
        for (const std::string& prefix : leftOut)
            wanted = wanted && !startsWith(name, prefix);
        if (!wanted)
            continue;
        ++run;
        currentCase = name;
        currentRow.clear();
        caseFailed = false;
        std::string skipReason;
        bool wasSkipped = false;
        try {
            test.function();
        } catch (const Failed&) {
            caseFailed = true;
        } catch (const Skipped& skip) {
            wasSkipped = true;
            skipReason = skip.reason;
        }
        // Failure is looked at before skipping, so a case that failed a check and then skipped
        // still counts as failed.
        if (caseFailed) {
            ++failed;
            std::printf("FAILED %s\n", name.c_str());
        } else if (wasSkipped) {
            ++skipped;
            std::printf("SKIP %s: %s\n", name.c_str(), skipReason.c_str());
        } else {
            std::printf("PASS %s\n", name.c_str());
        }
        std::fflush(stdout);
    }
    std::printf("%d cases: %d passed, %d failed, %d skipped\n", run, run - failed - skipped, failed, skipped);
    // A mistyped name must not look like success. This also has to precede the last line, where 0
    // skipped of 0 run would give 77.
    if (run == 0) {
        std::printf("no case matches the arguments\n");
        return 1;
    }
    if (failed)
        return 1;
    // One passed case among skipped ones is enough for 0.
    return skipped == run ? 77 : 0;
}
