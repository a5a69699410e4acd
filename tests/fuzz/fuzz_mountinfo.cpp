// Reading mountinfo text and describing its volumes against a small fixture sysfs and /dev tree.
#include "platform/driveparse.h"
#include "fuzzsupport.h"

#include <fstream>
#include <set>

namespace dp = platform::driveparse;
namespace fs = std::filesystem;

namespace {

// Both roots are set once at start-up and only read by the runs, so one input can't influence the
// next through the fixture.
fs::path sysRoot;
fs::path devRoot;
// Kernel names of the fixture's disks and partitions: all a found device may be.
std::set<std::string> knownDevices;

// Ends the text with a line break, as sysfs attributes do, so the readers have to cope with it.
void writeText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << '\n';
}

void link(const fs::path& target, const fs::path& at)
{
    // The target is stored as given and resolved from the link's own folder. It needn't exist: the
    // by-label links point at device files that are never created.
    fs::create_directories(at.parent_path());
    fs::create_symlink(target, at);
}

// A disk below sys/devices with its attributes and partitions ("name", "MAJ:MIN"), linked from
// sys/dev/block and sys/class/block the way the kernel does.
void addDisk(const std::string& devicePath, const std::vector<std::pair<std::string, std::string>>& attributes,
             const std::vector<std::pair<std::string, std::string>>& partitions, const std::string& diskNumbers = {})
{
    const fs::path disk = sysRoot / "devices" / devicePath;
    const std::string diskName = disk.filename().string();
    fs::create_directories(disk);
    // An attribute name may contain a folder, as in "device/type"; writeText() creates it.
    for (const auto& [name, value] : attributes)
        writeText(disk / name, value);
    // Both link folders, dev/block and class/block, lie two levels below the sys root, so the same
    // relative target fits either.
    const fs::path relative = fs::path("../../devices") / devicePath;
    // Only disks used without partitions, such as sr0 with 11:0, need numbers of their own; the
    // others are reached through their partitions.
    if (!diskNumbers.empty())
        link(relative, sysRoot / "dev" / "block" / diskNumbers);
    link(relative, sysRoot / "class" / "block" / diskName);
    knownDevices.insert(diskName);
    for (const auto& [name, numbers] : partitions) {
        // The presence of this file is what marks a folder as a partition; each one gets the same
        // content.
        writeText(disk / name / "partition", "1");
        link(relative / name, sysRoot / "dev" / "block" / numbers);
        link(relative / name, sysRoot / "class" / "block" / name);
        knownDevices.insert(name);
    }
}

// Written out field by field, so a field left out here would escape both the line-by-line
// comparison and the volume check.
bool sameMount(const dp::Mount& a, const dp::Mount& b)
{
    return a.major == b.major && a.minor == b.minor && a.fsRoot == b.fsRoot && a.mountPoint == b.mountPoint
        && a.fsType == b.fsType && a.source == b.source && a.readOnly == b.readOnly;
}

bool sameMounts(const std::vector<dp::Mount>& a, const std::vector<dp::Mount>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!sameMount(a[i], b[i]))
            return false;
    }
    return true;
}

void checkUnescaping(const std::string& text)
{
    // Both functions run on the raw input, not only on text that forms a valid mount line. An
    // escape such as \040 or \x20 shrinks from four characters to one, so the result can't grow.
    const std::string octal = dp::unescapeOctal(text);
    const std::string hex = dp::unescapeHex(text);
    FUZZ_CHECK(octal.size() <= text.size() && hex.size() <= text.size(), "unescaping never lengthens");
    if (text.find('\\') == std::string::npos)
        FUZZ_CHECK(octal == text && hex == text, "text without escapes is kept");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const fs::path root = fuzz::scratchFolder("fuzz_mountinfo");
    sysRoot = root / "sys";
    devRoot = root / "dev";
    addDisk("pci0000:00/0000:00:1c.0/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0", { { "removable", "0" }, { "device/type", "SD" } },
            { { "mmcblk0p1", "179:1" } });
    // Vendor and model are padded with blanks, which the reader has to tolerate when it recognises
    // the maker.
    addDisk("pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb",
            { { "removable", "1" }, { "device/vendor", "Garmin  " }, { "device/model", "GARMIN Card   " } },
            { { "sdb1", "8:17" }, { "sdb2", "8:18" } });
    addDisk("pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0/block/sr0", { { "removable", "1" }, { "device/type", "5" } },
            {}, "11:0");
    addDisk("pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1", { { "removable", "0" } },
            { { "nvme0n1p2", "259:2" } });
    addDisk("virtual/block/loop0", { { "removable", "0" } }, {}, "7:0");
    link("../../mmcblk0p1", devRoot / "disk" / "by-label" / "MAPCARD");
    // The link's name holds a literal \x20 in place of the blank, the way udev writes labels, so
    // reading it exercises the hex unescaping.
    link("../../sdb1", devRoot / "disk" / "by-label" / "Backup\\x20Disk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkUnescaping(text);

    const std::vector<dp::Mount> mounts = dp::parseMountInfo(text);
    // Lines are read one by one: parsing each on its own gives the same mounts.
    std::vector<dp::Mount> lineByLine;
    std::size_t lines = 0;
    // The bound includes text.size(), so empty input counts as one line, and so does the empty
    // rest after a final line break: "a\n" gives two. Each pass moves start beyond end, which ends
    // the loop.
    for (std::size_t start = 0; start <= text.size(); ++lines) {
        // The last line may lack a line break; find() then gives npos, and the minimum cuts it to
        // the text's length.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        for (const dp::Mount& m : dp::parseMountInfo(text.substr(start, end - start)))
            lineByLine.push_back(m);
        start = end + 1;
    }
    FUZZ_CHECK(mounts.size() <= lines, "at most one mount a line");
    FUZZ_CHECK(sameMounts(mounts, lineByLine), "one line's fields never run into the next");

    const std::vector<dp::Mount> volumes = dp::volumeMounts(mounts);
    for (const dp::Mount& volume : volumes) {
        bool parsed = false;
        // Looks for an equal mount, not the same object, because volumes is a separate vector.
        for (const dp::Mount& m : mounts)
            parsed = parsed || sameMount(m, volume);
        FUZZ_CHECK(parsed, "every volume is one of the parsed mounts");
        FUZZ_CHECK(volume.fsRoot == "/" && volume.source.rfind("/dev/", 0) == 0 && volume.mountPoint != "/",
                   "a volume is a whole block device file system, not the system's root");

        const dp::Mount* found = dp::findVolume(volumes, volume.mountPoint);
        // Compares addresses, so it also demands unique mount points: with two volumes on the same
        // one, the lookup could return only one of them and the other would fail here.
        FUZZ_CHECK(found == &volume, "a volume is found by its own mount point");
        FUZZ_CHECK(dp::findVolume(volumes, volume.mountPoint + "/") == found, "a trailing slash is ignored");

        // The input chooses the device numbers freely, so most volumes need not match the fixture;
        // found is then false, and the checks below must hold all the same.
        const dp::BlockDevice device = dp::describeBlockDevice(sysRoot.string(), volume);
        if (device.found) {
            FUZZ_CHECK(knownDevices.count(device.name) && knownDevices.count(device.diskName),
                       "a found device is one of sysfs's block devices");
        }
        FUZZ_CHECK(device.found || !(dp::isRemovable(device) || dp::isGarmin(device)),
                   "only a found device is removable or Garmin");
        // Asked for even when no device was found, so the label needs a fallback that is never
        // empty. Mount points and sources contain slashes, and none may reach the label.
        const std::string label = dp::volumeLabel(devRoot.string(), device, volume);
        FUZZ_CHECK(!label.empty(), "every volume has a name to show");
        FUZZ_CHECK(label.find('/') == std::string::npos, "a label is a single name");
    }
    return 0;
}
