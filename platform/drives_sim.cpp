/*
 * Answers drive queries from small JSON files instead of hardware. A query hands its root to
 * findDrive, which accepts only direct subfolders of the given folder and has readDescription
 * parse the file through FlatJsonReader; the answer is then picked from the resulting Description.
 * Listing walks the folder itself, but builds its roots from normalFolder just as findDrive does
 * when comparing, so a listed root is found again. Nothing is kept between calls, and a folder
 * whose description is absent or malformed counts as no drive.
 */
#include "platform/drives_backend.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

// Simulated drives: each subfolder of the folder with a ".drive.json" is one drive (the format is
// described in platform/drives.h). The description is read again on every call, so a test or the
// demo script changes a drive while the wizard watches it.
namespace platform::simulated {
namespace {

namespace fs = std::filesystem;

const char* const DescriptionFile = ".drive.json";

// The initial values hold for keys that are absent or of the wrong type, so a file with just {}
// describes a removable, writable drive that is present and has no label.
struct Description {
    std::string label;
    bool removable = true;
    bool usb = false;
    std::string vendor;
    std::string product;
    bool readOnly = false;
    bool present = true;
    // Left empty, the free space of the file system that really holds the folder is reported.
    std::optional<std::int64_t> freeBytes;
    bool corruptReadBack = false;
};

// Reads one flat JSON object of strings, numbers, booleans and nulls; nested values are refused.
class FlatJsonReader {
public:
    // Only the member that matches kind carries a value; the others keep their defaults, so check
    // kind first.
    struct Value {
        enum class Kind { Null, Bool, Number, String } kind = Kind::Null;
        bool boolean = false;
        std::int64_t number = 0;
        std::string text;
    };

    explicit FlatJsonReader(const std::string& text) : m_text(text) {}

    // Succeeds only when the whole text is one object; anything after the closing brace refuses it
    // all, as does a comma before that brace, because a key must follow each comma.
    std::optional<std::map<std::string, Value>> read()
    {
        std::map<std::string, Value> object;
        if (!take('{'))
            return std::nullopt;
        // The loop below demands at least one key, so an empty object is settled here.
        if (take('}'))
            return finished() ? std::optional(object) : std::nullopt;
        do {
            std::string key;
            Value value;
            if (!readString(key) || !take(':') || !readValue(value))
                return std::nullopt;
            // A repeated key overwrites the earlier value.
            object[key] = value;
        } while (take(','));
        if (!take('}') || !finished())
            return std::nullopt;
        return object;
    }

private:
    void skipSpace()
    {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }

    // Consumes the character only on a match. After a failure just white space has been skipped,
    // so the caller can try another character at the same place.
    bool take(char c)
    {
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    bool finished()
    {
        skipSpace();
        return m_pos == m_text.size();
    }

    // Skips no white space and checks no word end: "trueish" yields "true" here, and the parse
    // then fails on the rest, where a comma or brace is due.
    bool takeWord(const char* word)
    {
        const std::string w(word);
        if (m_text.compare(m_pos, w.size(), w) != 0)
            return false;
        m_pos += w.size();
        return true;
    }

    // Encodes a code point in one to four bytes, six bits in each trailing byte. U+20AC takes the
    // three-byte branch and becomes E2 82 AC.
    static void appendUtf8(std::string& out, unsigned long cp)
    {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Four digits are required, as JSON demands. A bad digit leaves the position moved, which does
    // no harm because the callers then give up the whole parse.
    bool readHex4(unsigned long& cp)
    {
        if (m_pos + 4 > m_text.size())
            return false;
        cp = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_pos++];
            cp <<= 4;
            if (c >= '0' && c <= '9')
                cp |= static_cast<unsigned long>(c - '0');
            else if (c >= 'a' && c <= 'f')
                cp |= static_cast<unsigned long>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                cp |= static_cast<unsigned long>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // Appends to `out`, so callers pass an empty string. Bytes other than quote and backslash are
    // copied as they are, which keeps UTF-8 text intact; reaching the end of the text without a
    // closing quote is a failure.
    bool readString(std::string& out)
    {
        if (!take('"'))
            return false;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_pos >= m_text.size())
                return false;
            const char e = m_text[m_pos++];
            switch (e) {
            case '"': case '\\': case '/': out += e; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned long cp = 0;
                if (!readHex4(cp))
                    return false;
                // Code points above U+FFFF come as two escapes, and a high half without its low
                // half is refused. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                if (cp >= 0xD800 && cp < 0xDC00) {
                    unsigned long low = 0;
                    if (!takeWord("\\u") || !readHex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, cp);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    bool readValue(Value& value)
    {
        skipSpace();
        if (m_pos >= m_text.size())
            return false;
        const char c = m_text[m_pos];
        if (c == '"') {
            value.kind = Value::Kind::String;
            return readString(value.text);
        }
        if (takeWord("true") || takeWord("false")) {
            value.kind = Value::Kind::Bool;
            // Both words end in "e"; the letter before it is "u" in "true" and "s" in "false".
            value.boolean = m_text[m_pos - 1] == 'e' && m_text[m_pos - 2] == 'u';
            return true;
        }
        if (takeWord("null"))
            return true;
        const std::size_t start = m_pos;
        // strchr also finds the terminating zero of its list, so a zero byte in the text must be
        // ruled out first.
        while (m_pos < m_text.size() && m_text[m_pos] != '\0' && std::strchr("+-0123456789.eE", m_text[m_pos]))
            ++m_pos;
        const std::string number = m_text.substr(start, m_pos - start);
        // An opening brace or bracket ends up here with an empty run, which is how nested values
        // are refused.
        if (number.empty())
            return false;
        char* end = nullptr;
        const double parsed = std::strtod(number.c_str(), &end);
        // The run may hold number characters in a senseless order: for "1-2" strtod stops after
        // the "1", and the value is refused.
        if (end != number.c_str() + number.size())
            return false;
        value.kind = Value::Kind::Number;
        // Whole numbers are taken exactly; byte counts beyond 2^53 must not be rounded.
        if (number.find_first_of(".eE") == std::string::npos)
            value.number = std::strtoll(number.c_str(), nullptr, 10);
        else
            value.number = static_cast<std::int64_t>(parsed);
        return true;
    }

    // Held by reference: the text must outlive the reader.
    const std::string& m_text;
    std::size_t m_pos = 0;
};

std::optional<Description> readDescription(const fs::path& driveFolder)
{
    std::ifstream file(driveFolder / DescriptionFile, std::ios::binary);
    if (!file)
        return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto object = FlatJsonReader(text).read();
    if (!object)
        return std::nullopt;

    using Kind = FlatJsonReader::Value::Kind;
    Description d;
    // A missing key or a value of another type leaves the default in place instead of failing the
    // description.
    auto text_ = [&](const char* key, std::string& out) {
        const auto it = object->find(key);
        if (it != object->end() && it->second.kind == Kind::String)
            out = it->second.text;
    };
    auto flag = [&](const char* key, bool& out) {
        const auto it = object->find(key);
        if (it != object->end() && it->second.kind == Kind::Bool)
            out = it->second.boolean;
    };
    text_("label", d.label);
    text_("vendor", d.vendor);
    text_("product", d.product);
    flag("removable", d.removable);
    flag("usb", d.usb);
    flag("readOnly", d.readOnly);
    flag("present", d.present);
    flag("corruptReadBack", d.corruptReadBack);
    const auto free = object->find("freeBytes");
    // Negative counts become 0, because -1 is the answer for "unknown".
    if (free != object->end() && free->second.kind == Kind::Number)
        d.freeBytes = std::max<std::int64_t>(0, free->second.number);
    return d;
}

fs::path fromUtf8(const std::string& utf8)
{
    // A path built from a plain std::string would be read in the native narrow encoding, which on
    // Windows need not be UTF-8.
    return fs::u8path(utf8);
}

std::string toUtf8(const fs::path& path)
{
    const auto text = path.generic_u8string();
    // Copied through iterators because the element type is char in C++17 but char8_t in C++20.
    return std::string(text.begin(), text.end());
}

std::string withoutTrailingSlashes(std::string path)
{
    // The size test keeps a lone "/" from becoming empty.
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    return path;
}

// The folder as the roots begin: absolute, forward slashes, no trailing slash.
std::string normalFolder(const std::string& folder)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(fromUtf8(folder), error);
    return withoutTrailingSlashes(toUtf8((error ? fromUtf8(folder) : absolute).lexically_normal()));
}

struct Drive {
    fs::path folder;
    Description description;
};

// The drive whose root is `root`, when it is one of the folder's drives.
std::optional<Drive> findDrive(const std::string& folder, const std::string& root)
{
    const std::string wanted = withoutTrailingSlashes(root);
    const fs::path path = fromUtf8(wanted);
    const std::string name = toUtf8(path.filename());
    // The root must equal the folder plus one name exactly. With the folder "/sim", "/sim/card/"
    // passes once its slash is cut; "/sim/a/b" fails, since its last name would make "/sim/b", and
    // so does "/sim/a/../card".
    if (name.empty() || name[0] == '.' || wanted != normalFolder(folder) + "/" + name)
        return std::nullopt;
    auto description = readDescription(path);
    if (!description)
        return std::nullopt;
    return Drive{path, *description};
}

bool containsGarmin(std::string text)
{
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF, which bytes above 0x7F could be as plain char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.find("garmin") != std::string::npos;
}

} // namespace

std::vector<std::string> listVolumeRoots(const std::string& folder)
{
    const std::string base = normalFolder(folder);
    std::vector<std::string> names;
    std::error_code error;
    // The error_code forms do not throw on file system errors: a folder that cannot be opened
    // gives an empty list, and a failure midway ends the walk with the names found so far.
    for (fs::directory_iterator it(fromUtf8(base), error), end; !error && it != end; it.increment(error)) {
        // Kept apart from `error`, so that one entry whose type cannot be read is skipped without
        // ending the walk.
        std::error_code typeError;
        if (!it->is_directory(typeError))
            continue;
        const std::string name = toUtf8(it->path().filename());
        if (name.empty() || name[0] == '.')
            continue;
        const auto description = readDescription(it->path());
        if (description && description->present)
            names.push_back(name);
    }
    // Directory iteration has no specified order; sorting keeps the list stable between calls.
    std::sort(names.begin(), names.end());
    std::vector<std::string> roots;
    for (const std::string& name : names)
        roots.push_back(base + "/" + name);
    return roots;
}

// Does not look at `present`: like the Garmin test, it describes the device, while label and free
// space belong to a volume that answers.
bool isRemovableDrive(const std::string& folder, const std::string& root)
{
    const auto drive = findDrive(folder, root);
    return drive && (drive->description.removable || drive->description.usb);
}

std::string volumeLabel(const std::string& folder, const std::string& root)
{
    const auto drive = findDrive(folder, root);
    return drive && drive->description.present ? drive->description.label : std::string();
}

bool isGarminDevice(const std::string& folder, const std::string& root)
{
    const auto drive = findDrive(folder, root);
    return drive && (containsGarmin(drive->description.vendor) || containsGarmin(drive->description.product));
}

bool isVolumePresent(const std::string& folder, const std::string& root)
{
    const auto drive = findDrive(folder, root);
    return drive && drive->description.present;
}

std::int64_t freeBytes(const std::string& folder, const std::string& root)
{
    const auto drive = findDrive(folder, root);
    if (!drive || !drive->description.present)
        return -1;
    if (drive->description.freeBytes)
        return *drive->description.freeBytes;
    std::error_code error;
    // Taken from the real file system; a failure becomes -1.
    const fs::space_info space = fs::space(drive->folder, error);
    return error ? -1 : static_cast<std::int64_t>(space.available);
}

bool isReadOnlyVolume(const std::string& folder, const std::string& root)
{
    const auto drive = findDrive(folder, root);
    return drive && drive->description.present && drive->description.readOnly;
}

bool corruptsReadBack(const std::string& folder, const std::string& path)
{
    // The drive is the first folder below the simulated drives' folder on the way to the file.
    const std::string base = normalFolder(folder) + "/";
    const std::string file = toUtf8(fromUtf8(path).lexically_normal());
    // The slash at the end of `base` keeps "/simulated/x" from matching the folder "/sim".
    if (file.compare(0, base.size(), base) != 0)
        return false;
    // For "/sim/card/garmin/gmapsupp.img" the search starts after "/sim/" and stops at index 9,
    // giving the root "/sim/card". Without a further slash the path names no file inside a drive.
    const std::size_t end = file.find('/', base.size());
    if (end == std::string::npos)
        return false;
    const auto drive = findDrive(folder, file.substr(0, end));
    return drive && drive->description.corruptReadBack;
}

} // namespace platform::simulated
