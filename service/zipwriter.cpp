/*
 * Builds a ZIP file through one libarchive handle that lives from open to close. Entries are added
 * in between, and each is written as it is added. A failing call returns false and leaves its
 * message for errorString.
 */
#include "zipwriter.h"

#include <archive.h>
#include <archive_entry.h>

namespace {
// A fixed time keeps the sample archives, and so their digests, the same from run to run.
constexpr time_t kEntryTime = 1735689600; // 2025-01-01
} // namespace

ZipWriter::~ZipWriter()
{
    // Only reached with a handle when close was not called, or open failed.
    if (m_archive)
        archive_write_free(m_archive);
}

bool ZipWriter::fail()
{
    // The result is false in every case, so callers can end with "ok || fail()".
    m_error = m_archive ? archive_error_string(m_archive) ? archive_error_string(m_archive) : "unknown error"
                        : "archive not open";
    return false;
}

bool ZipWriter::open(const std::string& path)
{
    m_archive = archive_write_new();
    // The "zip:" option addresses the format, so the format must be set first.
    if (archive_write_set_format_zip(m_archive) != ARCHIVE_OK
        || archive_write_set_options(m_archive, "zip:compression=deflate") != ARCHIVE_OK
        || archive_write_open_filename(m_archive, path.c_str()) != ARCHIVE_OK)
        return fail();
    return true;
}

bool ZipWriter::addDirectory(const std::string& name)
{
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, (name.empty() || name.back() == '/' ? name : name + "/").c_str());
    archive_entry_set_filetype(entry, AE_IFDIR);
    archive_entry_set_perm(entry, 0755);
    archive_entry_set_mtime(entry, kEntryTime, 0);
    const bool ok = archive_write_header(m_archive, entry) == ARCHIVE_OK;
    archive_entry_free(entry);
    return ok || fail();
}

bool ZipWriter::addFile(const std::string& name, const std::string& content)
{
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    // The header records the size, so it must be known before the data is written.
    archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
    archive_entry_set_mtime(entry, kEntryTime, 0);
    bool ok = archive_write_header(m_archive, entry) == ARCHIVE_OK;
    archive_entry_free(entry);
    if (ok && !content.empty())
        ok = archive_write_data(m_archive, content.data(), content.size()) == static_cast<la_ssize_t>(content.size());
    return ok || fail();
}

bool ZipWriter::close()
{
    if (!m_archive)
        return fail();
    const bool ok = archive_write_close(m_archive) == ARCHIVE_OK;
    // The message belongs to the handle and must be copied before the handle is freed.
    if (!ok)
        fail();
    archive_write_free(m_archive);
    m_archive = nullptr;
    return ok;
}
