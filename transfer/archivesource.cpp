#include "transfer/archivesource.h"

#include <archive.h>
#include <cerrno>
#include <cstdio>

namespace QArchive {

ArchiveSource::ArchiveSource(const QString& archivePath)
    : m_file(archivePath)
    , m_buffer(std::make_unique<char[]>(size_t(DataReadSize)))
{
}

ArchiveSource::~ArchiveSource()
{
    if (m_reader)
        archive_read_free(m_reader);
}

bool ArchiveSource::open()
{
    m_reader = archive_read_new();
    archive_read_support_format_zip_seekable(m_reader);
    // Unbuffered: libarchive reads into our buffer, a second copy through QFile's would only cost.
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        archive_set_error(m_reader, EIO, "cannot open the archive: %s", qPrintable(m_file.errorString()));
        return false;
    }
    m_fileSize = m_file.size();
    archive_read_set_callback_data(m_reader, this);
    archive_read_set_read_callback(m_reader, &ArchiveSource::read);
    archive_read_set_skip_callback(m_reader, &ArchiveSource::skip);
    archive_read_set_seek_callback(m_reader, &ArchiveSource::seek);
    return archive_read_open1(m_reader) == ARCHIVE_OK;
}

qint64 ArchiveSource::position() const
{
    return m_reader ? qint64(archive_filter_bytes(m_reader, 0)) : 0;
}

la_ssize_t ArchiveSource::read(struct archive* reader, void* self, const void** buffer)
{
    auto* source = static_cast<ArchiveSource*>(self);
    const qint64 got = source->m_file.read(source->m_buffer.get(), source->m_readSize);
    if (got < 0) {
        archive_set_error(reader, EIO, "cannot read the archive: %s", qPrintable(source->m_file.errorString()));
        return -1;
    }
    *buffer = source->m_buffer.get();
    return got;
}

la_int64_t ArchiveSource::skip(struct archive*, void* self, la_int64_t request)
{
    auto* source = static_cast<ArchiveSource*>(self);
    const qint64 from = source->m_file.pos();
    const qint64 to = qMin(from + qint64(request), source->m_fileSize);
    if (to <= from || !source->m_file.seek(to))
        return 0;  // libarchive then reads its way forward
    return to - from;
}

la_int64_t ArchiveSource::seek(struct archive* reader, void* self, la_int64_t offset, int whence)
{
    auto* source = static_cast<ArchiveSource*>(self);
    qint64 to = offset;
    if (whence == SEEK_CUR)
        to += source->m_file.pos();
    else if (whence == SEEK_END)
        to += source->m_fileSize;
    if (to < 0 || !source->m_file.seek(to)) {
        archive_set_error(reader, EIO, "cannot seek in the archive");
        return ARCHIVE_FATAL;
    }
    return to;
}

}
