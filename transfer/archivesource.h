#pragma once

#include "transfer/archivehandles.h"
#include "transfer/archiveview.h"

#include <QFile>
#include <QString>
#include <archive.h>
#include <memory>
#include <optional>

namespace QArchive {

// A libarchive reader for the ZIP archive in one file, read through a buffer of our own so that
// the read size can change with the work: small reads while only entry headers are wanted (the
// reader skips the data in between with a seek, and reading a whole big block for a header of
// a few dozen bytes would cost as much as reading the data), big ones while data is unpacked.
// Only the reader that works from the central directory is enabled: it knows every size up
// front, so data descriptors and ZIP64 need nothing special, and a truncated archive is
// refused. Several sources may read one file at once, each from its own handle, and each may
// see the whole file or a view of some of its entries (ArchiveView).
class ArchiveSource
{
public:
    explicit ArchiveSource(const QString& archivePath, std::optional<ArchiveView> view = std::nullopt);
    ~ArchiveSource();
    ArchiveSource(const ArchiveSource&) = delete;
    ArchiveSource& operator=(const ArchiveSource&) = delete;

    // Opens the file and the reader; false with the reason in archive_error_string(reader()).
    bool open();
    struct archive* reader() const { return m_reader.get(); }
    // Small reads (headers only) or big ones (data).
    void setSkimming(bool skimming) { m_readSize = skimming ? SkimReadSize : DataReadSize; }
    // Where the reader has got to in what it sees.
    qint64 position() const;
    // The size of what it sees: the file, or the view.
    qint64 fileSize() const { return m_view ? m_view->size() : 0; }

private:
    static constexpr qint64 DataReadSize = 1024 * 1024;
    static constexpr qint64 SkimReadSize = 256 * 1024;

    static la_ssize_t read(struct archive* reader, void* self, const void** buffer);
    static la_int64_t skip(struct archive* reader, void* self, la_int64_t request);
    static la_int64_t seek(struct archive* reader, void* self, la_int64_t offset, int whence);

    QFile m_file;
    std::optional<ArchiveView> m_view;  // the whole file once it is open, unless one was given
    ArchiveReader m_reader;
    std::unique_ptr<char[]> m_buffer;
    qint64 m_readSize = SkimReadSize;
    qint64 m_position = 0;  // in the view
};

}
