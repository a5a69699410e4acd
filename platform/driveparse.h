#pragma once

#include <string>
#include <vector>

// Reading Linux's description of mounted file systems and block devices. Pure functions over text
// and over a sysfs tree and a /dev tree given by their roots, so that fixtures can stand in for them.
namespace platform::driveparse {

// One line of /proc/self/mountinfo.
struct Mount {
    unsigned major = 0;
    unsigned minor = 0;
    std::string fsRoot;     // the folder of the file system that is mounted; "/" for all of it
    std::string mountPoint;
    std::string fsType;
    std::string source;     // "/dev/sdb1", "server:/export", "tmpfs", ...
    bool readOnly = false;  // the mount or the file system is read-only
};

// Undoes the kernel's octal escapes in mount fields ("\040" for a space, "\134" for a backslash).
std::string unescapeOctal(const std::string& text);

// Undoes udev's hexadecimal escapes in /dev/disk/by-label names ("\x20" for a space).
std::string unescapeHex(const std::string& text);

// All well-formed lines of a mountinfo text, in its order, mount points without trailing slashes;
// malformed lines (too few fields, device numbers that are not plain or do not fit, a mount point
// that is not absolute) are skipped.
std::vector<Mount> parseMountInfo(const std::string& text);

// The mounts that can be drives, in mount order: whole file systems on block devices ("/dev/..."),
// not network file systems, not the system's root "/", not bind mounts of a folder, and not hidden
// by a later mount on the same mount point.
std::vector<Mount> volumeMounts(const std::vector<Mount>& mounts);

// The mount among `volumes` whose mount point is `root` (a trailing slash is ignored); null if none.
const Mount* findVolume(const std::vector<Mount>& volumes, const std::string& root);

// What sysfs tells about the disk under a mount.
struct BlockDevice {
    bool found = false;
    std::string name;      // kernel name of the mounted device ("sdb1")
    std::string diskName;  // kernel name of the whole disk ("sdb"), the same for an unpartitioned disk
    bool removableFlag = false; // the disk's "removable" attribute
    bool onUsb = false;         // the disk's device path runs through a USB port
    bool sdCard = false;        // an SD card on the MMC bus (a built-in reader); eMMC is type "MMC"
    bool optical = false;
    std::string vendor;    // trimmed
    std::string model;     // trimmed
};

// Looks the mount's device up below `sysRoot` (normally "/sys"): /dev/block/MAJ:MIN, or when the
// numbers name no block device (btrfs), /class/block/<name of the source>. A partition is followed
// to its disk. Only what leads into /devices is a device.
BlockDevice describeBlockDevice(const std::string& sysRoot, const Mount& mount);

// A card reader, a USB stick or a USB disk; never an internal disk, a loop device or an optical drive.
bool isRemovable(const BlockDevice& device);

// The vendor or the model names Garmin, ignoring case.
bool isGarmin(const BlockDevice& device);

// The file system's label from `devRoot`/disk/by-label (normally devRoot "/dev"), else the name of
// the mount point.
std::string volumeLabel(const std::string& devRoot, const BlockDevice& device, const Mount& mount);

} // namespace platform::driveparse
