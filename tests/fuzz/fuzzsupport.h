#pragma once

// Helpers shared by the fuzz targets: a broken invariant aborts, so that libFuzzer keeps the
// input as a reproducer; scratch folders live in $TMPDIR, else in memory under /dev/shm.

#include <QByteArray>
#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#define FUZZ_CHECK(condition, what)                                                                     \
    do {                                                                                                \
        if (!(condition)) {                                                                             \
            std::fprintf(stderr, "broken invariant at %s:%d: %s (%s)\n", __FILE__, __LINE__, what,      \
                         #condition);                                                                   \
            std::abort();                                                                               \
        }                                                                                               \
    } while (false)

namespace fuzz {

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// An application object for targets that need an event loop; it lives until the process ends.
// It gets arguments of its own, so that nothing of libFuzzer's command line reaches Qt.
inline void makeApplication()
{
    static int argc = 1;
    static char name[] = "cartavolta-fuzz";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    (void)application;
}

// A fresh, empty folder of this process for the target's files, removed at exit.
inline std::filesystem::path scratchFolder(const char* target)
{
    namespace fs = std::filesystem;
    static std::vector<fs::path> made;
    std::error_code error;
    // TMPDIR first: scripts/fuzz points it at a folder it clears, even after a crash.
    const char* tmp = std::getenv("TMPDIR");
    const fs::path base = tmp && *tmp ? fs::path(tmp)
        : access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                        : fs::temp_directory_path();
    const fs::path folder = base / (std::string(target) + "-" + std::to_string(getpid()));
    fs::remove_all(folder, error);
    fs::create_directories(folder, error);
    FUZZ_CHECK(!error, "the scratch folder can be made");
    if (made.empty()) {
        std::atexit([] {
            std::error_code ignored;
            for (const fs::path& f : made)
                fs::remove_all(f, ignored);
        });
    }
    made.push_back(folder);
    return folder;
}

inline bool writeFile(const std::filesystem::path& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}
