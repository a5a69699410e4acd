#pragma once

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// A small test harness for the Windows side of the platform layer: programs built with a Windows
// cross compiler and run under Wine, where neither Qt nor a test framework is at hand.
//
//   WINE_TEST(name) { ... }          a case; cases run in the order they are written
//   ROW("text")                      names the data row the checks that follow belong to
//   CHECK(condition)                 reports file, line and condition when false; the case goes on
//   CHECK_EQUAL(actual, expected)    reports both values when they differ; the case goes on
//   REQUIRE(condition)               ends the case when false
//   SKIP_CASE(reason)                ends the case as skipped, with the reason
//
// Arguments: case names (or their beginnings) select cases, "-name" leaves cases out, "key=value"
// sets an option (option("key")), "--idle" makes the program sleep for a minute and end, so that
// a copy of it can stand in for another program. Exit code: 0 when every case run passed, 1 when a
// check failed, 77 when every case run was skipped.
namespace winetest {

using CaseFunction = void (*)();
bool addCase(const char* name, CaseFunction function);

struct Failed {};
struct Skipped { std::string reason; };

void setRow(const std::string& row);
void reportFailure(const char* file, int line, const std::string& what);

// The value of "key=value" from the command line; empty when not given.
std::string option(const std::string& key);
// The work folder the script prepared for this program ("work=..."), with a backslash at the end.
std::string workFolder();

inline std::string describe(const std::string& text) { return '"' + text + '"'; }
inline std::string describe(const char* text) { return describe(std::string(text)); }
std::string describe(const std::wstring& text);
inline std::string describe(bool value) { return value ? "true" : "false"; }
std::string describe(const std::vector<std::string>& list);
template <typename T>
std::string describe(const T& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}
template <typename T>
std::string describe(const std::optional<T>& value)
{
    return value ? describe(*value) : std::string("nullopt");
}

// UTF-8 and UTF-16, as the platform layer converts them.
std::wstring wide(const std::string& utf8);
std::string utf8(const std::wstring& wide);

// Files by UTF-8 path.
bool writeFile(const std::string& path, const std::string& bytes);
std::optional<std::string> readFile(const std::string& path);
bool exists(const std::string& path);
bool makeFolders(const std::string& path);

// Runs a command line (Wine's own reg, cmd, taskkill...) and waits at most `timeoutMs`; the exit
// code, or -1 when it cannot start or does not end in time. What it prints goes into `output`.
int run(const std::string& commandLine, std::string* output = nullptr, unsigned timeoutMs = 30000);

// Replaces, in this program's own import table, the address of an imported system function, so
// that the platform code calls `replacement`; restored when the hook goes. original() is the
// system's function.
class ImportHook
{
public:
    ImportHook(const char* function, void* replacement);
    ~ImportHook();
    ImportHook(const ImportHook&) = delete;
    ImportHook& operator=(const ImportHook&) = delete;
    bool installed() const { return m_slot != nullptr; }
    void* original() const { return m_original; }

private:
    void** m_slot = nullptr;
    void* m_original = nullptr;
};

} // namespace winetest

#define WINETEST_CONCAT2(a, b) a##b
#define WINETEST_CONCAT(a, b) WINETEST_CONCAT2(a, b)
#define WINE_TEST(name)                                                                            \
    static void name();                                                                            \
    static const bool WINETEST_CONCAT(registered_, name) = winetest::addCase(#name, &name);       \
    static void name()

#define ROW(text) winetest::setRow(text)
#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition))                                                                          \
            winetest::reportFailure(__FILE__, __LINE__, "CHECK(" #condition ")");                 \
    } while (false)
#define CHECK_EQUAL(actual, expected)                                                              \
    do {                                                                                           \
        const auto& actualValue_ = (actual);                                                       \
        const auto& expectedValue_ = (expected);                                                   \
        if (!(actualValue_ == expectedValue_))                                                     \
            winetest::reportFailure(__FILE__, __LINE__,                                            \
                                    "CHECK_EQUAL(" #actual ", " #expected "): "                    \
                                        + winetest::describe(actualValue_) + " != "                \
                                        + winetest::describe(expectedValue_));                     \
    } while (false)
#define REQUIRE(condition)                                                                         \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            winetest::reportFailure(__FILE__, __LINE__, "REQUIRE(" #condition ")");               \
            throw winetest::Failed {};                                                             \
        }                                                                                          \
    } while (false)
#define SKIP_CASE(reason) throw winetest::Skipped { reason }
