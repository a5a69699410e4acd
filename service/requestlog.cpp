/*
 * Writes one line to stdout for each request, with the product key shortened. write takes the raw
 * target through maskedTarget first and printable second, so control characters that decoding a
 * key brings out are escaped again before they reach the line. writeLine holds the mutex for text,
 * line break and flush together, which keeps lines from different threads whole.
 */
#include "requestlog.h"

#include "productkeyfile.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <sstream>

namespace {

std::string utcNow()
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Control characters in a target would let a client forge log lines.
std::string printable(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        // A line feed comes out as "%0A"; bytes from 0x80 up pass, so UTF-8 text stays readable.
        if (c < 0x20 || c == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            out += escape;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

} // namespace

std::string RequestLog::maskedKey(const std::string& key)
{
    // Keep two whole UTF-8 characters, never a broken one.
    size_t end = 0;
    for (int characters = 0; characters < 2 && end < key.size(); ++characters) {
        ++end;
        // Continuation bytes have the form 10xxxxxx and belong to the character before them: for
        // "é1x" the cut falls after three bytes, giving "é1…".
        while (end < key.size() && (static_cast<unsigned char>(key[end]) & 0xC0) == 0x80)
            ++end;
    }
    if (end >= key.size())
        return "\u2026"; // a key this short is not shown at all
    return key.substr(0, end) + "\u2026";
}

std::string RequestLog::maskedTarget(const std::string& rawTarget)
{
    const auto question = rawTarget.find('?');
    if (question == std::string::npos)
        return rawTarget;
    std::string out = rawTarget.substr(0, question + 1);
    std::stringstream items(rawTarget.substr(question + 1));
    std::string item;
    bool first = true;
    while (std::getline(items, item, '&')) {
        if (!first)
            out += '&';
        first = false;
        const auto equals = item.find('=');
        // The name is compared in decoded form, so "product%5Fkey=ABCD" is masked as well. Without
        // an equals sign, substr takes the whole item.
        const std::string name = ProductKeyFile::percentDecode(item.substr(0, equals));
        // The value is decoded before it is cut, so that an escape such as "%C3%A9" counts as one
        // character.
        if (name == "product_key" && equals != std::string::npos)
            out += item.substr(0, equals + 1) + maskedKey(ProductKeyFile::percentDecode(item.substr(equals + 1)));
        else
            out += item;
    }
    return out;
}

void RequestLog::write(const std::string& client, const std::string& method, const std::string& rawTarget,
                       int status, std::uint64_t bodyBytes)
{
    writeLine(utcNow() + " " + client + " \"" + printable(method) + " " + printable(maskedTarget(rawTarget)) + "\" "
              + std::to_string(status) + " " + std::to_string(bodyBytes));
}

void RequestLog::writeLine(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
