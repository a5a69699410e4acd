// Unpacking mutated ZIP archives: exactly one signal per run, nothing written outside the
// output folder, and nothing left of a run that failed, whatever the archive says.
#include "transfer/diskextractor.h"
#include "fuzzsupport.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

fs::path scratch;
fs::path archive;
fs::path output;
fs::path sentinelFile;
const std::string SentinelContent = "left alone\n";

std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

QString qtPath(const fs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// The scratch folder holds the archive, the output folder and the untouched sentinel only.
void checkNothingEscaped()
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch, error)) {
        const std::string name = entry.path().filename().string();
        FUZZ_CHECK(name == "archive.zip" || name == "out" || name == "sentinel", "nothing new beside the output folder");
    }
    FUZZ_CHECK(!error, "the scratch folder can be listed");
    std::size_t inSentinel = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(sentinelFile.parent_path(), error)) {
        (void)entry;
        ++inSentinel;
    }
    FUZZ_CHECK(inSentinel == 1 && contentOf(sentinelFile) == SentinelContent, "the sentinel folder is untouched");
    FUZZ_CHECK(!fs::is_symlink(output) && (!fs::exists(output) || fs::is_directory(output)),
               "the output folder stays a folder");
}

// Only plain files and folders, with rights that let the owner clear them again.
void checkOutput()
{
    std::error_code error;
    if (!fs::exists(output, error))
        return;
    for (auto it = fs::recursive_directory_iterator(output, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const fs::file_status status = it->symlink_status();
        FUZZ_CHECK(status.type() == fs::file_type::regular || status.type() == fs::file_type::directory,
                   "no link or special file in the output folder");
        const fs::perms wanted = status.type() == fs::file_type::directory ? fs::perms::owner_all
                                                                           : fs::perms::owner_read | fs::perms::owner_write;
        FUZZ_CHECK((status.permissions() & wanted) == wanted, "the owner can clear what was unpacked");
    }
    FUZZ_CHECK(!error, "the output folder can be walked");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::makeApplication();
    scratch = fuzz::scratchFolder("fuzz_extractor");
    archive = scratch / "archive.zip";
    output = scratch / "out";
    sentinelFile = scratch / "sentinel" / "file";
    fs::create_directories(sentinelFile.parent_path());
    std::ofstream(sentinelFile, std::ios::binary) << SentinelContent;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ_CHECK(fuzz::writeFile(archive, data, size), "the archive is written");

    // Both ways of running, and one to three writers side by side (each reading a view of its
    // entries where the archive is laid out plainly), are covered; the input decides which, so
    // that a reproducer replays.
    const bool singleThreaded = size % 2 == 0;
    const int writers = 1 + int(size / 2 % 3);
    int finished = 0;
    QList<short> errors;
    QEventLoop loop;
    {
        QArchive::DiskExtractor extractor(qtPath(archive), qtPath(output), nullptr, singleThreaded);
        extractor.setWriterCount(writers);
        QObject::connect(&extractor, &QArchive::DiskExtractor::finished, &loop, [&] {
            ++finished;
            loop.quit();
        });
        QObject::connect(&extractor, &QArchive::DiskExtractor::error, &loop, [&](short code) {
            errors << code;
            loop.quit();
        });
        extractor.start();
        FUZZ_CHECK(finished + errors.size() == 0, "no signal from inside start()");
        loop.exec();
        // A second signal would come from events still queued.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    FUZZ_CHECK(finished + errors.size() == 1, "exactly one of finished() and error()");
    for (short code : errors)
        FUZZ_CHECK(code >= QArchive::DiskExtractor::ArchiveNotFound && code <= QArchive::DiskExtractor::DuplicateEntryPath,
                   "the error is one of the documented codes");
    FUZZ_CHECK(!errors.contains(QArchive::DiskExtractor::ArchiveNotFound)
                   && !errors.contains(QArchive::DiskExtractor::ArchiveUnreadable),
               "an archive that is there is read");

    FUZZ_CHECK(!finished || fs::is_directory(output), "a finished run leaves the output folder");
    // The output folder did not exist before the run, so a failed run takes it back as well.
    FUZZ_CHECK(finished || !fs::exists(output), "a failed run leaves nothing behind");
    checkNothingEscaped();
    checkOutput();

    std::error_code error;
    fs::remove_all(output, error);
    FUZZ_CHECK(!error, "the output folder can be cleared");
    return 0;
}
