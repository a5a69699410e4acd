#pragma once

#include <optional>
#include <string>

// Read access to a catalogue folder:
//   products/<key>.json   one product description per key (see productkeyfile.h)
//   info.xml              the application version document
//   files/...             everything a product links to, served below /files/
// Reads go to disk on every request, so a test may change the catalogue while the service runs.
class Catalogue
{
public:
    explicit Catalogue(std::string root);

    const std::string& root() const { return m_root; }
    std::string productsFolder() const { return m_root + "/products"; }
    std::string filesFolder() const { return m_root + "/files"; }
    std::string versionDocumentPath() const { return m_root + "/info.xml"; }

    // The raw product file of a key, or nothing for an unknown or empty key.
    std::optional<std::string> productDocument(const std::string& productKey) const;
    bool knowsProduct(const std::string& productKey) const { return productDocument(productKey).has_value(); }

    std::optional<std::string> versionDocument() const;

    // The canonical path of the regular file that a request for /files/<relativePath> names,
    // or nothing. `rawPath` is the path as it came on the wire (still percent-encoded).
    // Nothing outside the files folder is ever returned: dot segments, empty segments,
    // backslashes, encoded separators and symlinks that lead out are all refused.
    std::optional<std::string> resolveFile(const std::string& relativePath, const std::string& rawPath) const;

private:
    std::string m_root;
};

std::optional<std::string> readWholeFile(const std::string& path);
