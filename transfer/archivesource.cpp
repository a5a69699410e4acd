/*
 * Feeds libarchive's seekable ZIP reader from a file through three callbacks. Skip and seek only
 * move m_position, which counts in the view and not in the file; the next read passes it to the
 * view, which fetches the bytes. open() has to come first, as it creates the reader and, if none
 * was given, the view.
 */
#include "transfer/archivesource.h"

#include <archive.h>
#include <cerrno>
#include <cstdio>

namespace QArchive {

ArchiveSource::ArchiveSource(const QString& archivePath, std::optional<ArchiveView> view)
    : m_file(archivePath)
    , m_view(std::move(view))
    , m_buffer(std::make_unique<char[]>(size_t(DataReadSize)))
{
}

ArchiveSource::~ArchiveSource() = default;

bool ArchiveSource::open()
{
    // Made before the file is opened, so that a failure to open has a reader to keep its message
    // in.
    m_reader.reset(archive_read_new());
    archive_read_support_format_zip_seekable(reader());
    // Unbuffered: libarchive reads into our buffer, a second copy through QFile's would only cost.
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        archive_set_error(reader(), EIO, "cannot open the archive: %s", qPrintable(m_file.errorString()));
        return false;
    }
    if (!m_view)
        m_view = ArchiveView::wholeFile(m_file.size());
    // The reader keeps this address for its callbacks, so the object must stay where it is.
    archive_read_set_callback_data(reader(), this);
    archive_read_set_read_callback(reader(), &ArchiveSource::read);
    archive_read_set_skip_callback(reader(), &ArchiveSource::skip);
    archive_read_set_seek_callback(reader(), &ArchiveSource::seek);
    return archive_read_open1(reader()) == ARCHIVE_OK;
}

qint64 ArchiveSource::position() const
{
    return m_reader ? qint64(archive_filter_bytes(reader(), 0)) : 0;
}

la_ssize_t ArchiveSource::read(struct archive* reader, void* self, const void** buffer)
{
    auto* source = static_cast<ArchiveSource*>(self);
    const qint64 got = source->m_view->read(source->m_file, source->m_position, source->m_buffer.get(), source->m_readSize);
    if (got < 0) {
        archive_set_error(reader, EIO, "cannot read the archive: %s", qPrintable(source->m_file.errorString()));
        return -1;
    }
    source->m_position += got;
    *buffer = source->m_buffer.get();
    return got;
}

la_int64_t ArchiveSource::skip(struct archive*, void* self, la_int64_t request)
{
    auto* source = static_cast<ArchiveSource*>(self);
    const qint64 from = source->m_position;
    // Stops at the end of the view: from 900 in a view of 1000, a request for 500 moves to 1000
    // and reports 100.
    const qint64 to = qMin(from + qint64(request), source->m_view->size());
    if (to <= from)
        return 0;  // libarchive then reads its way forward
    source->m_position = to;
    return to - from;
}

la_int64_t ArchiveSource::seek(struct archive* reader, void* self, la_int64_t offset, int whence)
{
    auto* source = static_cast<ArchiveSource*>(self);
    qint64 to = offset;
    // With SEEK_SET the offset stands as it is; with SEEK_END, -22 in a view of 1000 gives 978.
    if (whence == SEEK_CUR)
        to += source->m_position;
    else if (whence == SEEK_END)
        to += source->m_view->size();
    if (to < 0) {
        archive_set_error(reader, EIO, "cannot seek in the archive");
        return ARCHIVE_FATAL;
    }
    source->m_position = to;
    return to;
}

}
