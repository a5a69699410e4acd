/*
 * Turns the name of a product file back into its key and brings keys to one comparable form.
 * keyOfFileName strips the suffix and decodes the rest; normalizedKey is a separate step, so a
 * decoded key keeps its case and outer spaces until it is passed there.
 */
#include "productkeyfile.h"

#include <cctype>

namespace ProductKeyFile {

namespace {
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

std::string percentDecode(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Two hexadecimal digits must follow, otherwise the percent sign is kept as it stands:
        // "%2F" becomes "/", while "%2" and "%zz" pass unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string normalizedKey(const std::string& key)
{
    size_t begin = 0;
    size_t end = key.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(key[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(key[end - 1])))
        --end;
    std::string out = key.substr(begin, end - begin);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string keyOfFileName(const std::string& fileName)
{
    static const std::string suffix = ".json";
    // A bare ".json" is refused too, since it would leave no key.
    if (fileName.size() <= suffix.size() || fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) != 0)
        return {};
    return percentDecode(fileName.substr(0, fileName.size() - suffix.size()));
}

} // namespace ProductKeyFile
