/*
 * Runs the platform layer's removal functions on real files under Wine and judges them by what is
 * left on disk; most cases also check the returned flag and the error text. The cases build their
 * trees below the work folder under names of their own, apart from the links the script prepares.
 * Files outside a tree, or beside a refused path, act as witnesses that the removal did not reach
 * past its target. The junction cases go through requireJunction, which ends them as skipped when
 * neither way of making one works.
 */
#include "winetest.h"

#include "platform/removal.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <functional>
#include <vector>

// The recursive removal on Wine's files. The script prepares "linked" in the work folder with Unix
// symbolic links, which Wine lists as reparse points; junctions are made here where Wine can.
namespace {

std::string work()
{
    return winetest::workFolder();
}

// A failure to read the attributes counts as gone, whatever its reason, so the path has to be one
// that GetFileAttributesW can take: short enough and without the long prefix.
bool gone(const std::string& path)
{
    return GetFileAttributesW(winetest::wide(path).c_str()) == INVALID_FILE_ATTRIBUTES;
}

// A path deeper than MAX_PATH, through the long form.
std::string deepFolder(const std::string& top)
{
    std::string path = top;
    // The length before each step becomes part of the name, so the result depends on `top` alone.
    // With a `top` of 20 characters the first step adds "\folder-20" and makes 30, the next adds
    // "\folder-30", until at least MAX_PATH + 60 is reached.
    while (path.size() < MAX_PATH + 60)
        path += "\\folder-" + std::to_string(path.size());
    return path;
}

bool makeDeep(const std::string& top)
{
    const std::wstring deep = L"\\\\?\\" + winetest::wide(deepFolder(top));
    // CreateDirectoryW makes one level at a time, so each prefix that ends before a backslash, and
    // at last the whole path, is created in turn. The walk starts behind the four characters of
    // the long prefix.
    for (std::size_t i = 4; i <= deep.size(); ++i) {
        if (i == deep.size() || deep[i] == L'\\') {
            // In "\\?\C:\w" the backslash after the drive is at index 6, and i > 7 keeps "C:" from
            // being created as a folder. Upper levels such as the work folder exist already, which
            // is no failure.
            if (i > 7 && !CreateDirectoryW(deep.substr(0, i).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
                return false;
        }
    }
    const HANDLE file = CreateFileW((deep + L"\\deep.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

} // namespace

WINE_TEST(tree_removed)
{
    const struct {
        const char* name;
        const char* top;
        std::function<bool(const std::string&)> build;
        // Only "/" has an effect; with an empty string the path is handed over as it was built.
        const char* given; // how the path is handed over: with forward slashes, a trailing one...
    } rows[] = {
        { "nested folders and files", "maps",
          [](const std::string& top) {
              return winetest::makeFolders(top + "\\Norvanta Topo\\tiles\\x")
                     && winetest::writeFile(top + "\\Norvanta Topo\\Info.xml", "<x/>")
                     && winetest::writeFile(top + "\\Norvanta Topo\\tiles\\a.img", "a")
                     && winetest::makeFolders(top + "\\empty");
          },
          "" },
        { "forward slashes and a trailing one", "slashes",
          [](const std::string& top) {
              return winetest::makeFolders(top + "\\a") && winetest::writeFile(top + "\\a\\b.txt", "b");
          },
          "/" },
        { "read-only, hidden and system files", "attributes",
          [](const std::string& top) {
              // DeleteFileW answers access denied for a read-only file, so a removal that merely
              // deletes fails this row. The attributes are set after the writing, since the files
              // must exist first.
              const std::string readOnly = top + "\\read-only.img", hidden = top + "\\hidden.dat";
              return winetest::makeFolders(top) && winetest::writeFile(readOnly, "r")
                     && winetest::writeFile(hidden, "h")
                     && SetFileAttributesW(winetest::wide(readOnly).c_str(), FILE_ATTRIBUTE_READONLY)
                     && SetFileAttributesW(winetest::wide(hidden).c_str(),
                                           FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
          },
          "" },
        { "names outside the ANSI code page", "Χάρτες",
          [](const std::string& top) {
              return winetest::makeFolders(top + "\\地图") && winetest::writeFile(top + "\\地图\\Ωmega.img", "w");
          },
          "" },
        { "deeper than MAX_PATH", "deep", &makeDeep, "" },
        { "a file alone", "single.img", [](const std::string& top) { return winetest::writeFile(top, "s"); }, "" },
    };
    for (const auto& row : rows) {
        ROW(row.name);
        const std::string top = work() + row.top;
        REQUIRE(row.build(top));
        std::string given = top;
        // "C:\w\slashes" is handed over as "C:/w/slashes/", while the check for what is gone keeps
        // using the backslash form in `top`.
        if (std::strcmp(row.given, "/") == 0) {
            for (char& c : given)
                c = c == '\\' ? '/' : c;
            given += '/';
        }
        // Starts with text in it, so that the comparison below shows that a success empties the
        // string and does not just leave it alone.
        std::string error = "untouched";
        CHECK(platform::removeTree(given, &error));
        CHECK_EQUAL(error, "");
        CHECK(gone(top));
    }
    // A path that does not exist counts as removed, even when its parent folder is missing too.
    ROW("nothing there");
    std::string error = "untouched";
    CHECK(platform::removeTree(work() + "never\\made", &error));
    CHECK_EQUAL(error, "");
}

WINE_TEST(refused)
{
    // The witness for every row: it lies directly in the work folder, where the wildcard row would
    // match it if the pattern were ever expanded.
    REQUIRE(winetest::writeFile(work() + "stays.txt", "x"));
    // Drops the backslash at the end of the work folder, so that the rows can add their own
    // separator without doubling it.
    const std::string top = work().substr(0, work().size() - 1);
    const struct {
        const char* name;
        // A std::string and not a plain pointer, because the last row holds a NUL: its length is
        // given as 2 to keep the NUL and the x behind it.
        std::string path;
        std::string error;
    } rows[] = {
        { "empty", "", "no path given" },
        { "drive root", "C:/", "C:/: the root of a volume is never removed" },
        { "drive root, backslash", "C:\\", "C:\\: the root of a volume is never removed" },
        { "long form of a root", "\\\\?\\C:\\", "\\\\?\\C:\\: the root of a volume is never removed" },
        { "share root", "//server/share/", "//server/share/: the root of a volume is never removed" },
        { "drive's current folder", "C:", "C:: a path relative to a drive's current folder is never removed" },
        { "below a drive's current folder", "C:maps", "C:maps: a path relative to a drive's current folder is never removed" },
        { "wildcard", top + "\\*", top + "\\*: the path holds a wildcard" },
        { "not UTF-8", top + "\\\xff", "the path is not valid UTF-8" },
        { "NUL inside", top + std::string("\0x", 2), "the path holds a NUL character" },
    };
    for (const auto& row : rows) {
        ROW(row.name);
        std::string error;
        CHECK(!platform::removeTree(row.path, &error));
        CHECK_EQUAL(error, row.error);
        CHECK(winetest::exists(work() + "stays.txt"));
    }
}

// A file held open without delete sharing stays, named in the error; everything else goes.
WINE_TEST(busy_file)
{
    const std::string top = work() + "busy";
    REQUIRE(winetest::makeFolders(top + "\\a") && winetest::makeFolders(top + "\\b"));
    REQUIRE(winetest::writeFile(top + "\\a\\busy.img", "x") && winetest::writeFile(top + "\\b\\free.img", "y")
            && winetest::writeFile(top + "\\c.txt", "z"));
    // FILE_SHARE_DELETE is left out on purpose: while this handle is open, a request to delete the
    // file ends in a sharing violation.
    const HANDLE held = CreateFileW(winetest::wide(top + "\\a\\busy.img").c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    REQUIRE(held != INVALID_HANDLE_VALUE);
    std::string error;
    CHECK(!platform::removeTree(top, &error));
    // The error starts with the full path, a colon and a space. The reason after it is not
    // compared, only required to be there.
    const std::string named = top + "\\a\\busy.img: ";
    CHECK_EQUAL(error.substr(0, named.size()), named);
    CHECK(error.size() > named.size());
    CHECK(winetest::exists(top + "\\a\\busy.img"));
    // Both come after the folder "a" in name order, so their absence shows that the walk went on
    // past the file it could not delete.
    CHECK(gone(top + "\\b"));
    CHECK(gone(top + "\\c.txt"));
    CloseHandle(held);
    ROW("once closed");
    // The failed run must leave a state that a second one can finish: "a" still stands around the
    // busy file, the rest is gone already.
    CHECK(platform::removeTree(top, &error));
    CHECK(gone(top));
}

// A folder that is emptied stays, empty; one that is removed unless it is a mount point goes (an
// ordinary folder is no mount point).
WINE_TEST(folder_emptied)
{
    for (const bool keepsTop : { true, false }) {
        ROW(keepsTop ? "emptied" : "removed unless a mount point");
        const std::string top = work() + (keepsTop ? "emptied" : "removed");
        REQUIRE(winetest::makeFolders(top + "\\Norvanta Topo\\tiles") && winetest::writeFile(top + "\\map_file.zip", "z")
                && winetest::writeFile(top + "\\Norvanta Topo\\tiles\\a.img", "a"));
        std::string error;
        CHECK(keepsTop ? platform::clearFolder(top, &error) : platform::removeTreeOrEmptyMountPoint(top, &error));
        CHECK_EQUAL(error, "");
        CHECK(gone(top + "\\map_file.zip"));
        CHECK(gone(top + "\\Norvanta Topo"));
        // The two flags must differ: an emptied folder is still there (gone is false, keepsTop
        // true), a removed one is not (gone is true, keepsTop false).
        CHECK(gone(top) != keepsTop);
    }
    std::string error;
    CHECK(platform::clearFolder(work() + "never\\made", &error));
    CHECK_EQUAL(error, "");
}

// The folder a link leads to is never entered, at the top or below it. Wine shows a Unix
// symbolic link to a folder as a reparse point, but cannot remove such a link through
// RemoveDirectoryW (it answers that the folder is not empty), so only what the link leads to is
// checked here; the removal of the links themselves is seen with junctions.
WINE_TEST(folder_link_not_entered)
{
    const std::string linked = work() + "linked";
    const DWORD attributes = GetFileAttributesW(winetest::wide(linked + "\\top-link").c_str());
    REQUIRE(attributes != INVALID_FILE_ATTRIBUTES);
    WIN32_FIND_DATAW data {};
    const HANDLE find = FindFirstFileExW(winetest::wide(linked + "\\top-link").c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, 0);
    REQUIRE(find != INVALID_HANDLE_VALUE);
    FindClose(find);
    // The attributes come from a directory listing of the link's own name. Without the reparse
    // flag there, the link looks like an ordinary folder and the case has nothing to prove.
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        SKIP_CASE("this Wine lists a Unix symbolic link to a folder as a plain folder");
    for (const char* path : { "\\tree", "\\top-link" }) {
        ROW(path);
        // The result is dropped because the link itself may fail to go. readFile gives nullopt for
        // a lost file, so the check below fails both when keep.txt is missing and when it has
        // changed.
        platform::removeTree(linked + path);
        CHECK(winetest::readFile(linked + "\\outside\\keep.txt") == std::string("kept"));
    }
    // Shows that the walk did take place; a removal that did nothing would pass the checks above
    // as well.
    CHECK(gone(linked + "\\tree\\beside.txt"));
}

namespace {

// Makes `link` a junction to `target` (both absolute, backslashes): through
// FSCTL_SET_REPARSE_POINT, else through mklink /J of the system's cmd. Empty when it worked,
// else what failed.
std::string makeJunction(const std::string& link, const std::string& target)
{
    std::string failure;
    if (!CreateDirectoryW(winetest::wide(link).c_str(), nullptr))
        return "CreateDirectoryW failed with error " + std::to_string(GetLastError());
    // A folder can only be opened with FILE_FLAG_BACKUP_SEMANTICS, and
    // FILE_FLAG_OPEN_REPARSE_POINT makes the handle mean the folder itself, not a place it leads
    // to.
    const HANDLE handle = CreateFileW(winetest::wide(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        // REPARSE_DATA_BUFFER of a mount point: tag, lengths, then the substitute and print names.
        const std::wstring substitute = L"\\??\\" + winetest::wide(target), print = winetest::wide(target);
        const USHORT substituteBytes = USHORT(substitute.size() * 2), printBytes = USHORT(print.size() * 2);
        // Counts the four name offsets and lengths (8 bytes) and both names with a NUL each. For
        // the target "C:\t" the names take 16 and 8 bytes, so this is 8 + 16 + 2 + 8 + 2 = 36, and
        // the buffer with its tag, length and reserved field is 44.
        const USHORT dataBytes = USHORT(8 + substituteBytes + 2 + printBytes + 2);
        std::vector<unsigned char> buffer(8 + dataBytes, 0);
        const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
        std::memcpy(&buffer[0], &tag, 4);
        // In order: data length, reserved, substitute offset and length, print offset and length.
        // Offsets count from byte 16 and lengths leave out the NUL, so the example gives 36, 0, 0,
        // 16, 18, 8. The NULs themselves come from the zeroed buffer.
        const USHORT header[] = { dataBytes, 0, 0, substituteBytes, USHORT(substituteBytes + 2), printBytes };
        std::memcpy(&buffer[4], header, sizeof header);
        std::memcpy(&buffer[16], substitute.data(), substituteBytes);
        std::memcpy(&buffer[16 + substituteBytes + 2], print.data(), printBytes);
        DWORD returned = 0;
        const BOOL set = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(), DWORD(buffer.size()),
                                         nullptr, 0, &returned, nullptr);
        // Taken before CloseHandle, which may overwrite the last error.
        const DWORD error = GetLastError();
        CloseHandle(handle);
        if (set && (GetFileAttributesW(winetest::wide(link).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT))
            return {};
        failure = "FSCTL_SET_REPARSE_POINT failed with error " + std::to_string(set ? 0 : error);
    } else {
        failure = "the folder could not be opened (error " + std::to_string(GetLastError()) + ")";
    }
    // mklink creates the link folder itself and fails when the name exists, so the plain folder
    // has to go first. The outcome is then read from the attributes, not from the exit code.
    RemoveDirectoryW(winetest::wide(link).c_str());
    winetest::run("cmd.exe /c mklink /J \"" + link + "\" \"" + target + "\"");
    const DWORD attributes = GetFileAttributesW(winetest::wide(link).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return {};
    RemoveDirectoryW(winetest::wide(link).c_str());
    return failure + ", and mklink /J of its cmd made "
           + (attributes == INVALID_FILE_ATTRIBUTES ? "nothing" : "no reparse point");
}

// The skip is an exception, so it ends the calling case from in here and nothing after the call
// runs.
void requireJunction(const std::string& link, const std::string& target)
{
    const std::string failure = makeJunction(link, target);
    if (!failure.empty())
        SKIP_CASE("Wine cannot make a junction here: " + failure
                  + "; the walk past junctions is covered by the cross compile alone");
}

} // namespace

WINE_TEST(junction_below_tree)
{
    const std::string outside = work() + "junction-target", top = work() + "junction-tree";
    REQUIRE(winetest::makeFolders(outside) && winetest::writeFile(outside + "\\keep.txt", "kept"));
    REQUIRE(winetest::makeFolders(top + "\\sub") && winetest::writeFile(top + "\\sub\\gone.txt", "gone"));
    requireJunction(top + "\\sub\\link", outside);
    std::string error;
    CHECK(platform::removeTree(top, &error));
    CHECK_EQUAL(error, "");
    // The tree can only be gone if the junction inside it was removed too, as a folder with an
    // entry left cannot be deleted.
    CHECK(gone(top));
    CHECK(winetest::readFile(outside + "\\keep.txt") == std::string("kept"));
}

WINE_TEST(junction_at_top)
{
    const std::string outside = work() + "junction-top-target", link = work() + "junction-top";
    REQUIRE(winetest::makeFolders(outside) && winetest::writeFile(outside + "\\keep.txt", "kept"));
    // The link's folder must not exist yet, since makeJunction creates it; the target is filled
    // before, so that there is something to lose.
    requireJunction(link, outside);
    std::string error;
    CHECK(platform::removeTree(link, &error));
    CHECK_EQUAL(error, "");
    CHECK(gone(link));
    CHECK(winetest::readFile(outside + "\\keep.txt") == std::string("kept"));
}
