/*
 * Frees libarchive's handles through the deleters of their smart pointers, and pairs a disk writer
 * with a single entry that is refilled for each item.
 */
#include "transfer/archivehandles.h"

#include "transfer/entryheader.h"

#include <archive.h>
#include <archive_entry.h>

namespace QArchive {

void ArchiveReadFree::operator()(struct archive* reader) const
{
    archive_read_free(reader);
}

void ArchiveWriteFree::operator()(struct archive* writer) const
{
    archive_write_free(writer);
}

void ArchiveEntryFree::operator()(struct archive_entry* entry) const
{
    archive_entry_free(entry);
}

DiskWriter::DiskWriter(int options)
    : m_writer(archive_write_disk_new())
    , m_entry(archive_entry_new())
{
    archive_write_disk_set_options(m_writer.get(), options);
}

struct archive_entry* DiskWriter::describe(const QString& absolutePath, unsigned fileType, int permissions)
{
    // Without this, fields a caller set for the previous item would carry over. The returned
    // pointer stays the same, so each call replaces the earlier description.
    archive_entry_clear(m_entry.get());
    setNativePath(m_entry.get(), absolutePath);
    archive_entry_set_filetype(m_entry.get(), fileType);
    archive_entry_set_perm(m_entry.get(), permissions);
    return m_entry.get();
}

}
