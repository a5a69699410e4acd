/*
 * Finds catalogue files on disk for requests. A product key is compared in normalized form with
 * the names in the products folder, so no path is built from it. A download path does come from
 * the request: it passes checks on its text first, then a containment test on the resolved path. A
 * lookup that finds nothing gives an empty optional.
 */
#include "catalogue.h"

#include "productkeyfile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Percent escapes that would smuggle a separator, a dot or a NUL past the segment check.
bool hasEncodedSeparator(const std::string& rawPath)
{
    // Works on the raw path because decoding hides the difference between "/" and "%2F"; in lower
    // case, one spelling of each escape is enough.
    const std::string lower = lowerCase(rawPath);
    for (const char* escape : {"%2f", "%5c", "%2e", "%00"})
        if (lower.find(escape) != std::string::npos)
            return true;
    return false;
}

bool hasUnsafeSegment(const std::string& relativePath)
{
    if (relativePath.empty() || relativePath.front() == '/')
        return true;
    if (relativePath.find('\\') != std::string::npos || relativePath.find('\0') != std::string::npos)
        return true;
    std::stringstream segments(relativePath);
    std::string segment;
    size_t count = 0;
    while (std::getline(segments, segment, '/')) {
        ++count;
        if (segment.empty() || segment == "." || segment == "..")
            return true;
    }
    // getline() yields no empty last segment for "a/b/", so a trailing slash needs a test of its
    // own.
    return count == 0 || relativePath.back() == '/';
}

bool isInside(const fs::path& path, const fs::path& folder)
{
    const std::string p = path.native();
    const std::string f = folder.native();
    // The slash test keeps out siblings: for the folder "/c/files", "/c/files2/x" matches the
    // first 8 characters but has "2" where "/" must be. The folder itself is too short to pass.
    return p.size() > f.size() + 1 && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/';
}

} // namespace

std::optional<std::string> readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

Catalogue::Catalogue(std::string root)
    : m_root(std::move(root))
{
}

std::optional<std::string> Catalogue::productDocument(const std::string& productKey) const
{
    const std::string wanted = ProductKeyFile::normalizedKey(productKey);
    if (wanted.empty())
        return std::nullopt;
    std::error_code error;
    // A folder that cannot be opened sets the error and gives an empty range, so the key counts as
    // unknown.
    for (const fs::directory_entry& entry : fs::directory_iterator(productsFolder(), error)) {
        const std::string key = ProductKeyFile::keyOfFileName(entry.path().filename().native());
        if (!key.empty() && ProductKeyFile::normalizedKey(key) == wanted && entry.is_regular_file(error))
            return readWholeFile(entry.path().native());
    }
    return std::nullopt;
}

std::optional<std::string> Catalogue::versionDocument() const
{
    return readWholeFile(versionDocumentPath());
}

std::optional<std::string> Catalogue::resolveFile(const std::string& relativePath, const std::string& rawPath) const
{
    if (hasEncodedSeparator(rawPath) || hasUnsafeSegment(relativePath))
        return std::nullopt;
    std::error_code error;
    // The folder is resolved too, since comparing prefixes only works when both paths are free of
    // links.
    const fs::path folder = fs::canonical(filesFolder(), error);
    if (error)
        return std::nullopt;
    // canonical() follows every symlink, so the containment test sees where the file really is.
    const fs::path file = fs::canonical(folder / relativePath, error);
    if (error || !isInside(file, folder) || !fs::is_regular_file(file, error))
        return std::nullopt;
    return file.native();
}
