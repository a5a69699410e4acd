#pragma once

#include <string>

// Product files are named after their key, percent-encoded so that any key (with "/", "&",
// "#", spaces...) makes a valid file name: products/<encoded key>.json. Keys are matched
// without regard to ASCII case and surrounding white space, as owners type them.
namespace ProductKeyFile {

std::string percentDecode(const std::string& text);
std::string normalizedKey(const std::string& key);
// The key a product file name stands for, or empty when the name is not "<...>.json".
std::string keyOfFileName(const std::string& fileName);

} // namespace ProductKeyFile
