/*
 * Turns the text of a mount table into a list of drive volumes and finds out from sysfs what
 * hardware stands behind one. The text goes through parseMountInfo, volumeMounts then keeps the
 * mounts of whole file systems that no later mount hides, and findVolume picks one by its path.
 * describeBlockDevice follows such a mount into sysfs, and isRemovable, isGarmin and volumeLabel
 * draw on its result. Input that cannot be read or parsed is skipped or comes out as empty, null
 * or not found, without an error being reported. Nothing is remembered between calls.
 */
#include "platform/driveparse.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

namespace platform::driveparse {
namespace {

namespace fs = std::filesystem;

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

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

// Plain decimal digits that fit; a longer number is no device the kernel has.
bool readNumber(const std::string& text, unsigned* value)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, *value);
    // Requiring the parse to stop at the end refuses trailing characters: "8x" fails although its
    // 8 was read. Empty text fails as well.
    return error == std::errc() && stop == end;
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Two separators in a row give an empty part, but one at the end adds none: "8:" yields the single
// part "8", which parseMountInfo refuses as a device number.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

// Compares whole options, so "ro" is not found in "rw,errors=remount-ro".
bool hasOption(const std::string& options, const char* option)
{
    const std::vector<std::string> list = split(options, ',');
    return std::find(list.begin(), list.end(), option) != list.end();
}

std::string trimmed(const std::string& text)
{
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    const auto begin = std::find_if(text.begin(), text.end(), notSpace);
    const auto end = std::find_if(text.rbegin(), text.rend(), notSpace).base();
    // For text that is all spaces the two searches cross, begin at the end and end at the start;
    // the comparison keeps that from becoming a backward range.
    return begin < end ? std::string(begin, end) : std::string();
}

// A sysfs attribute, trimmed; empty when missing.
std::string readAttribute(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    // Sysfs ends its values with a newline, so the later comparisons with "1", "SD" and "5" rely
    // on the trimming.
    return trimmed(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string withoutTrailingSlashes(std::string path)
{
    // The size test keeps "/" itself from shrinking to an empty path.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// File systems reached over a network; their mounts are never drives even when a source looks local.
const std::set<std::string>& networkFileSystems()
{
    static const std::set<std::string> types = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "9p", "afs", "ceph", "glusterfs",
        "fuse.sshfs", "fuse.glusterfs", "davfs", "fuse.davfs2", "fuse.rclone"};
    return types;
}

} // namespace

std::string unescapeOctal(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && isOctal(text[i + 1]) && isOctal(text[i + 2])
            && isOctal(text[i + 3])) {
            // Three octal digits make one byte: "\040" gives 0, 4 << 3 and 0, which is 32, a
            // space. The result is not scanned again, so a backslash decoded from "\134" cannot
            // start another escape.
            out += static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string unescapeHex(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hexValue(text[i + 2]) >= 0
            && hexValue(text[i + 3]) >= 0) {
            // Two hex digits make one byte: "\x20" gives 2 << 4 | 0 = 32, a space. An incomplete
            // escape is copied as it stands.
            out += static_cast<char>((hexValue(text[i + 2]) << 4) | hexValue(text[i + 3]));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<Mount> parseMountInfo(const std::string& text)
{
    std::vector<Mount> mounts;
    for (std::string line : split(text, '\n')) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // id parent major:minor root mount-point options [optional fields...] - type source super-options
        const std::vector<std::string> fields = split(line, ' ');
        // The search starts after the six fixed fields, so a "-" among those is not taken for the
        // separator. In "36 35 8:1 / /media/card rw - vfat /dev/sdb1 rw" it stands at index 6,
        // with type, source and super-options at 7, 8 and 9. Splitting comes before unescaping,
        // because an unescaped space in a path would shift the fields.
        const auto separator = std::find(fields.begin() + std::min<std::size_t>(fields.size(), 6), fields.end(), "-");
        if (fields.size() < 10 || separator == fields.end() || fields.end() - separator < 4)
            continue;
        const std::vector<std::string> numbers = split(fields[2], ':');
        Mount mount;
        if (numbers.size() != 2 || !readNumber(numbers[0], &mount.major) || !readNumber(numbers[1], &mount.minor))
            continue;
        mount.fsRoot = unescapeOctal(fields[3]);
        // The kernel writes mount points absolute and without a trailing slash; findVolume
        // compares them that way.
        mount.mountPoint = withoutTrailingSlashes(unescapeOctal(fields[4]));
        if (!startsWith(mount.mountPoint, "/"))
            continue;
        mount.fsType = unescapeOctal(*(separator + 1));
        mount.source = unescapeOctal(*(separator + 2));
        // Either the mount or the file system beneath it can be read-only, and each has its own
        // option list.
        mount.readOnly = hasOption(fields[5], "ro") || hasOption(*(separator + 3), "ro");
        mounts.push_back(mount);
    }
    return mounts;
}

std::vector<Mount> volumeMounts(const std::vector<Mount>& mounts)
{
    // A later mount on the same point hides the earlier one.
    std::map<std::string, std::size_t> lastOnPoint;
    for (std::size_t i = 0; i < mounts.size(); ++i)
        lastOnPoint[mounts[i].mountPoint] = i;

    std::vector<Mount> volumes;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        const Mount& m = mounts[i];
        // The index covers the whole mount table, so a drive is dropped even when what hides it is
        // no volume itself. A root other than "/" means that only a part of a file system is
        // mounted there, as with a bind mount of a folder.
        if (lastOnPoint[m.mountPoint] != i || m.mountPoint == "/" || m.fsRoot != "/"
            || !startsWith(m.source, "/dev/") || networkFileSystems().count(m.fsType))
            continue;
        volumes.push_back(m);
    }
    return volumes;
}

// The result points into `volumes` and is valid only as long as that vector is neither changed nor
// destroyed. A trailing slash in `root` does not matter: "/media/card/" finds "/media/card".
const Mount* findVolume(const std::vector<Mount>& volumes, const std::string& root)
{
    const std::string wanted = withoutTrailingSlashes(root);
    if (wanted.empty())
        return nullptr;
    for (const Mount& volume : volumes) {
        if (volume.mountPoint == wanted)
            return &volume;
    }
    return nullptr;
}

BlockDevice describeBlockDevice(const std::string& sysRoot, const Mount& mount)
{
    BlockDevice device;
    std::error_code error;
    const fs::path sys = fs::canonical(sysRoot, error);
    if (error)
        return device;

    // The device number is tried first. Some file systems, btrfs among them, report a number that
    // has no block device entry; then the last part of the source is looked up, "sdb1" for
    // "/dev/sdb1".
    fs::path resolved = fs::canonical(
        sys / "dev" / "block" / (std::to_string(mount.major) + ":" + std::to_string(mount.minor)), error);
    if (error) {
        const std::string sourceName = fs::path(mount.source).filename().string();
        if (sourceName.empty())
            return device;
        error.clear();
        resolved = fs::canonical(sys / "class" / "block" / sourceName, error);
        if (error)
            return device;
    }

    // Every block device of sysfs lives below devices/; anything else (a source named "..", or cut
    // short by a NUL) is a folder of sysfs itself, not a device.
    const std::string devicesPrefix = (sys / "devices").generic_string() + "/";
    if (!startsWith(resolved.generic_string(), devicesPrefix))
        return device;

    // A partition's folder lies inside its disk's, as sdb1 in sdb, and the removable flag and the
    // hardware's attributes belong to the disk. `name` keeps the partition, which volumeLabel
    // needs for its match.
    const fs::path disk = fs::exists(resolved / "partition", error) ? resolved.parent_path() : resolved;
    device.found = true;
    device.name = resolved.filename().string();
    device.diskName = disk.filename().string();

    // Bus tests look at the path below the sysfs root only.
    std::string devicePath = disk.generic_string();
    const std::string sysPrefix = sys.generic_string();
    if (startsWith(devicePath, sysPrefix))
        devicePath.erase(0, sysPrefix.size());

    const std::string type = readAttribute(disk / "device" / "type");
    device.removableFlag = readAttribute(disk / "removable") == "1";
    device.onUsb = devicePath.find("/usb") != std::string::npos;
    // The type is tested too because built-in eMMC storage sits on the same bus but calls itself
    // "MMC".
    device.sdCard = type == "SD" && devicePath.find("/mmc") != std::string::npos;
    // SCSI peripheral type 5 is a CD or DVD drive, which also calls its medium removable.
    device.optical = startsWith(device.diskName, "sr") || type == "5";
    device.vendor = readAttribute(disk / "device" / "vendor");
    device.model = readAttribute(disk / "device" / "model");
    if (devicePath.find("/virtual/") != std::string::npos) {
        // Loop, RAM and mapper devices are no hardware of their own.
        device.removableFlag = device.onUsb = device.sdCard = false;
    }
    return device;
}

bool isRemovable(const BlockDevice& device)
{
    // USB counts by itself because external hard disks commonly report a removable flag of 0. An
    // optical drive is refused even on USB.
    return device.found && !device.optical && (device.removableFlag || device.onUsb || device.sdCard);
}

bool isGarmin(const BlockDevice& device)
{
    return device.found
        && (lowerCase(device.vendor).find("garmin") != std::string::npos
            || lowerCase(device.model).find("garmin") != std::string::npos);
}

std::string volumeLabel(const std::string& devRoot, const BlockDevice& device, const Mount& mount)
{
    if (device.found) {
        std::error_code error;
        // The links here are named after labels and lead to device nodes, so a link to
        // "../../sdb1" matches the name "sdb1". If the folder is missing, the loop does not run
        // and the mount point's last part serves as the label.
        for (fs::directory_iterator it(fs::path(devRoot) / "disk" / "by-label", error), end; !error && it != end;
             it.increment(error)) {
            // A separate error code lets one unreadable link be passed over; setting `error` would
            // end the loop.
            std::error_code linkError;
            const fs::path target = fs::read_symlink(it->path(), linkError);
            if (!linkError && target.filename().string() == device.name)
                return unescapeHex(it->path().filename().string());
        }
    }
    const std::string point = withoutTrailingSlashes(mount.mountPoint);
    return point == "/" ? std::string() : fs::path(point).filename().string();
}

} // namespace platform::driveparse
