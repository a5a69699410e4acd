/*
 * Exercises the steps of a card write on ordinary files: flushing a descriptor, telling devices
 * from files, reading back in stretches and renaming a new file over an old one. The tests write
 * repeatable bytes, run one operation and compare what is on disk afterwards. For the error modes,
 * hooks on CreateFileW, ReadFile and MoveFileExW note the modes in a shared list and pass the call
 * on; checkModes judges that list and empties it for the next step.
 */
#include "winetest.h"

#include "platform/devicefile.h"
#include "platform/filesync.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdint>
#include <vector>

// A card write's own file operations on Wine's files: the flush, the unbuffered read-back and the
// replacement of the old file in one rename.
namespace {

// Pseudo-random bytes from a fixed seed: the same size gives the same content, so a test can call
// this again instead of keeping a copy. The top byte of the state is used because the low bits of
// such a generator repeat quickly; the lowest one merely alternates.
std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 0x2545F491u;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    return bytes;
}

// Without _O_BINARY the runtime would turn each line feed among the pattern's bytes into two
// characters, and the contents would no longer match. The permission bits matter only when the
// file is created.
int openDescriptor(const std::string& path, int flags)
{
    return _wopen(winetest::wide(path).c_str(), flags | _O_BINARY, _S_IREAD | _S_IWRITE);
}

// Everything the reader gives back, or nothing when a read fails or a stretch other than the
// last comes back short.
std::optional<std::string> readBack(platform::DeviceFileReader& reader)
{
    char* buffer = platform::DeviceFileReader::allocateBuffer();
    if (!buffer)
        return std::nullopt;
    std::string bytes;
    bool ok = true;
    for (;;) {
        const long long length = reader.read(buffer);
        // Has to come before the append, where a negative length would become a huge size.
        if (length < 0) {
            ok = false;
            break;
        }
        bytes.append(buffer, std::size_t(length));
        if (length == 0)
            break;
        // A short stretch must be the last, so the next read has to report the end with 0. For a
        // file of one stretch and a byte the lengths are StretchSize, 1, 0. A file of exactly one
        // stretch gives StretchSize, 0 and leaves through the test above.
        if (length < (long long)platform::DeviceFileReader::StretchSize) {
            ok = reader.read(buffer) == 0;
            break;
        }
    }
    // The loop is left only by break, so the buffer is freed after a failure as well.
    platform::DeviceFileReader::freeBuffer(buffer);
    return ok ? std::optional<std::string>(bytes) : std::nullopt;
}

} // namespace

WINE_TEST(flush_written_file)
{
    const std::string path = winetest::workFolder() + "written.bin";
    // 3 MiB, that is 3145728 bytes.
    const std::string bytes = pattern(3 << 20);
    const int fd = openDescriptor(path, _O_CREAT | _O_TRUNC | _O_WRONLY);
    REQUIRE(fd >= 0);
    CHECK_EQUAL(_write(fd, bytes.data(), unsigned(bytes.size())), int(bytes.size()));
    std::string error;
    // The flush needs the descriptor still open; the content is compared after closing it.
    CHECK(platform::flushToDevice(fd, &error));
    CHECK_EQUAL(error, "");
    CHECK(!platform::isDevice(fd));
    _close(fd);
    CHECK(winetest::readFile(path) == bytes);
}

WINE_TEST(flush_refused)
{
    const std::string path = winetest::workFolder() + "read-only-descriptor.bin";
    REQUIRE(winetest::writeFile(path, "abc"));
    const int readOnly = openDescriptor(path, _O_RDONLY);
    REQUIRE(readOnly >= 0);
    const struct {
        const char* name;
        int fd;
    } rows[] = { { "no descriptor", -1 }, { "opened for reading only", readOnly } };
    for (const auto& row : rows) {
        ROW(row.name);
        std::string error;
        CHECK(!platform::flushToDevice(row.fd, &error));
        CHECK(!error.empty());
        // The error text is optional: a refusal without a place for it must work too.
        CHECK(!platform::flushToDevice(row.fd));
    }
    _close(readOnly);
}

// NUL is a character device and counts as one. A disk file, a pipe and an invalid descriptor do
// not.
WINE_TEST(device_or_file)
{
    const int nul = _wopen(L"NUL", _O_WRONLY | _O_BINARY);
    REQUIRE(nul >= 0);
    CHECK(platform::isDevice(nul));
    _close(nul);
    const int file = openDescriptor(winetest::workFolder() + "plain.bin", _O_CREAT | _O_WRONLY);
    REQUIRE(file >= 0);
    CHECK(!platform::isDevice(file));
    _close(file);
    int pipe[2] = { -1, -1 };
    REQUIRE(_pipe(pipe, 512, _O_BINARY) == 0);
    CHECK(!platform::isDevice(pipe[0]));
    _close(pipe[0]);
    _close(pipe[1]);
    CHECK(!platform::isDevice(-1));
}

WINE_TEST(read_back)
{
    const std::size_t stretch = platform::DeviceFileReader::StretchSize;
    // Sizes on both sides of a stretch boundary, where an unbuffered read that works in whole
    // sectors can go wrong at the end of the file.
    const struct {
        const char* name;
        std::size_t size;
    } rows[] = {
        { "empty", 0 },
        { "one byte", 1 },
        { "less than a sector", 511 },
        { "one stretch less a byte", stretch - 1 },
        { "one stretch", stretch },
        { "one stretch and a byte", stretch + 1 },
        { "two stretches and a page", 2 * stretch + 4097 },
    };
    for (const auto& row : rows) {
        ROW(row.name);
        // The size in the name gives each row a file of its own.
        const std::string path = winetest::workFolder() + "gmapsupp " + std::to_string(row.size) + ".img";
        const std::string bytes = pattern(row.size);
        REQUIRE(winetest::writeFile(path, bytes));
        platform::DeviceFileReader reader(path);
        REQUIRE(reader.isOpen());
        CHECK(readBack(reader) == bytes);
    }
    ROW("name outside the ANSI code page");
    const std::string path = winetest::workFolder() + "Κάρτα.img";
    REQUIRE(winetest::writeFile(path, pattern(5000)));
    platform::DeviceFileReader reader(path);
    CHECK(reader.isOpen());
    CHECK(readBack(reader) == pattern(5000));
}

WINE_TEST(read_back_of_missing_file)
{
    // The folder "pulled" is not created here, so the open fails.
    platform::DeviceFileReader reader(winetest::workFolder() + "pulled\\gmapsupp.img");
    CHECK(!reader.isOpen());
    CHECK(!reader.errorText().empty());
    char* buffer = platform::DeviceFileReader::allocateBuffer();
    REQUIRE(buffer);
    // Reading from a reader that is not open reports -1, the value readBack treats as a failure,
    // and leaves the caller's buffer to be freed as usual.
    CHECK_EQUAL(reader.read(buffer), -1LL);
    platform::DeviceFileReader::freeBuffer(buffer);
}

WINE_TEST(read_back_buffer)
{
    // Unbuffered reads need buffers aligned to the sector size (at most 4 KiB on today's media).
    char* buffer = platform::DeviceFileReader::allocateBuffer();
    REQUIRE(buffer);
    CHECK(reinterpret_cast<std::uintptr_t>(buffer) % 4096 == 0);
    // Touches the last byte, as the buffer has to cover a whole stretch.
    buffer[platform::DeviceFileReader::StretchSize - 1] = 1;
    platform::DeviceFileReader::freeBuffer(buffer);
    // Null must be accepted, like free().
    platform::DeviceFileReader::freeBuffer(nullptr);
}

namespace {

// Windows keeps an error mode for the process and another for each thread, so both are noted.
struct Modes {
    UINT thread;
    UINT process;
};
std::vector<Modes> seen;
// The replacement functions have the fixed signatures of the system calls and cannot be handed a
// context, so they find their hooks through these pointers.
winetest::ImportHook* createHook = nullptr;
winetest::ImportHook* readHook = nullptr;
winetest::ImportHook* moveHook = nullptr;

void record()
{
    seen.push_back({ UINT(GetThreadErrorMode()), GetErrorMode() });
}

HANDLE WINAPI recordCreate(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD creation,
                           DWORD flags, HANDLE templateFile)
{
    // Noted before the real call, so the entry shows the mode in force when the system starts on
    // it.
    record();
    return reinterpret_cast<decltype(&CreateFileW)>(createHook->original())(name, access, share, security, creation,
                                                                             flags, templateFile);
}

BOOL WINAPI recordRead(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped)
{
    record();
    return reinterpret_cast<decltype(&ReadFile)>(readHook->original())(file, buffer, size, read, overlapped);
}

BOOL WINAPI recordMove(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    record();
    return reinterpret_cast<decltype(&MoveFileExW)>(moveHook->original())(from, to, flags);
}

// The modes after the call are those before it; during it critical errors fail, on the thread
// or for the process.
void checkModes(UINT threadBefore, UINT processBefore)
{
    // Without a recorded call the loop below would pass without checking anything.
    CHECK(!seen.empty());
    for (const Modes& modes : seen)
        CHECK(((modes.thread | modes.process) & SEM_FAILCRITICALERRORS) != 0);
    CHECK_EQUAL(UINT(GetThreadErrorMode()), threadBefore);
    CHECK_EQUAL(GetErrorMode(), processBefore);
    // The next step must bring its own entries.
    seen.clear();
}

} // namespace

// A card pulled during the read-back or the replacement must not bring up the system's dialog.
WINE_TEST(error_mode_set_and_restored)
{
    const std::string path = winetest::workFolder() + "modes.img";
    REQUIRE(winetest::writeFile(path, pattern(100)));
    char* buffer = platform::DeviceFileReader::allocateBuffer();
    REQUIRE(buffer);
    DWORD previous = 0;
    // A starting mode that is neither 0 nor the flag under test: code that reset the mode to 0
    // instead of restoring it would be noticed.
    SetThreadErrorMode(SEM_NOGPFAULTERRORBOX, &previous);
    const UINT processBefore = GetErrorMode();
    {
        winetest::ImportHook create("CreateFileW", reinterpret_cast<void*>(&recordCreate));
        winetest::ImportHook read("ReadFile", reinterpret_cast<void*>(&recordRead));
        winetest::ImportHook move("MoveFileExW", reinterpret_cast<void*>(&recordMove));
        REQUIRE(create.installed() && read.installed() && move.installed());
        // Set before the operations run, because the replacement functions go through these
        // pointers at once.
        createHook = &create;
        readHook = &read;
        moveHook = &move;
        seen.clear();
        {
            ROW("open");
            platform::DeviceFileReader reader(path);
            checkModes(SEM_NOGPFAULTERRORBOX, processBefore);
            // The list was emptied after the open, so the read has to make a recorded call itself.
            ROW("read");
            reader.read(buffer);
            checkModes(SEM_NOGPFAULTERRORBOX, processBefore);
        }
        ROW("replace");
        REQUIRE(winetest::writeFile(path + ".part", "new"));
        // Drops what writeFile may have recorded; only the calls of replaceFile are judged.
        seen.clear();
        platform::replaceFile(path + ".part", path);
        checkModes(SEM_NOGPFAULTERRORBOX, processBefore);
    }
    // The thread goes on to other tests, so its mode is put back once the hooks' block has ended.
    SetThreadErrorMode(previous, nullptr);
    platform::DeviceFileReader::freeBuffer(buffer);
}

WINE_TEST(replace_file)
{
    const struct {
        const char* name;
        const char* destination;
        std::optional<std::string> old;
    } rows[] = {
        { "over the old image", "gmapsupp.img", std::string("old map") },
        { "where there was none", "new.img", std::nullopt },
        { "names outside the ANSI code page", "Χάρτης.img", std::string("παλιός") },
    };
    for (const auto& row : rows) {
        ROW(row.name);
        const std::string destination = winetest::workFolder() + row.destination;
        // Next to the destination, hence on the same volume, where a rename needs no copying.
        const std::string source = destination + ".part";
        // Without an old file the destination does not exist beforehand, and the replacement must
        // still succeed.
        if (row.old)
            REQUIRE(winetest::writeFile(destination, *row.old));
        REQUIRE(winetest::writeFile(source, "new map"));
        std::string error;
        CHECK(platform::replaceFile(source, destination, &error));
        CHECK_EQUAL(error, "");
        CHECK(winetest::readFile(destination) == std::string("new map"));
        // The new file was moved, not copied.
        CHECK(!winetest::exists(source));
    }
}

WINE_TEST(replace_file_refused)
{
    const std::string folder = winetest::workFolder();
    REQUIRE(winetest::writeFile(folder + "kept.img", "old map"));
    REQUIRE(winetest::makeFolders(folder + "a folder.img"));
    REQUIRE(winetest::writeFile(folder + "waiting.part", "new map"));
    // Both rows use the same files, so a refusal that changed one would also spoil the next row.
    const struct {
        const char* name;
        const char* source;
        const char* destination;
    } rows[] = {
        { "no new file", "missing.part", "kept.img" },
        { "a folder in the way", "waiting.part", "a folder.img" },
    };
    for (const auto& row : rows) {
        ROW(row.name);
        std::string error;
        CHECK(!platform::replaceFile(folder + row.source, folder + row.destination, &error));
        CHECK(!error.empty());
        // After each refusal the old image, the waiting file and the folder must all still be
        // there, whichever of them the row named.
        CHECK(winetest::readFile(folder + "kept.img") == std::string("old map"));
        CHECK(winetest::readFile(folder + "waiting.part") == std::string("new map"));
        CHECK(winetest::exists(folder + "a folder.img"));
    }
}
