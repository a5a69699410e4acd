#pragma once

#include <string>

// Catalogue files may name addresses relative to the service ("/files/x.zip") so that one
// catalogue works on any port. Before a document goes out, its relative addresses become
// absolute ones on the host the client asked for, and "${BASE}" anywhere in the text (for
// links inside a notice, say) becomes that host's root address without a trailing slash.
class AddressRewriter
{
public:
    explicit AddressRewriter(std::string base) : m_base(std::move(base)) {}

    // A product description: the address keys of the product and its sub-products are
    // rewritten. Text that is not a JSON object or array is passed on untouched, so a test
    // can serve deliberately broken descriptions.
    std::string productDocument(const std::string& json) const;
    std::string text(const std::string& text) const;

    // "http(s)://<Host header>", with the listening address when the header is unusable.
    static std::string baseFor(bool tls, const std::string& hostHeader, const std::string& fallbackHost);

private:
    std::string m_base;
};
