#pragma once

#include <string>

// Writes the demo catalogue: products, their download files with correct digests, and the
// version document. Existing files of the same names are replaced; nothing else is touched.
namespace SampleCatalogue {

bool write(const std::string& folder);

} // namespace SampleCatalogue
