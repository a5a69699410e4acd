#pragma once

#include <string>

struct archive;

// Writes a ZIP archive entry by entry through libarchive (deflate-compressed files).
class ZipWriter
{
public:
    ZipWriter() = default;
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    bool open(const std::string& path);
    bool addDirectory(const std::string& name); // "Folder/" style names are made for you
    bool addFile(const std::string& name, const std::string& content);
    bool close();
    std::string errorString() const { return m_error; }

private:
    bool fail();

    archive* m_archive = nullptr;
    std::string m_error;
};
