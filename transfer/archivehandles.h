#pragma once

#include <QString>
#include <memory>

struct archive;
struct archive_entry;

namespace QArchive {

// libarchive's handles, each freed the way it was made.
struct ArchiveReadFree
{
    void operator()(struct archive* reader) const;
};
struct ArchiveWriteFree
{
    void operator()(struct archive* writer) const;
};
struct ArchiveEntryFree
{
    void operator()(struct archive_entry* entry) const;
};
using ArchiveReader = std::unique_ptr<struct archive, ArchiveReadFree>;

// A libarchive writer to disk, made with its options (ARCHIVE_EXTRACT_...), and the one entry
// it reuses to describe each file or folder it writes; both go with it.
class DiskWriter
{
public:
    explicit DiskWriter(int options);

    struct archive* handle() const { return m_writer.get(); }
    // The entry, cleared and describing `absolutePath` as a `fileType` (AE_IFREG, AE_IFDIR)
    // with `permissions`.
    struct archive_entry* describe(const QString& absolutePath, unsigned fileType, int permissions);

private:
    std::unique_ptr<struct archive, ArchiveWriteFree> m_writer;
    std::unique_ptr<struct archive_entry, ArchiveEntryFree> m_entry;
};

}
