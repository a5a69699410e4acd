#include "platform/drives_backend.h"

#include "platform/driveparse.h"
#include "platform/timedcall.h"

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include <sys/statvfs.h>

// The drives of a Linux system: the mounted file systems of /proc/self/mountinfo, told apart by
// what sysfs says about their disks. Listing and the removable, label and Garmin tests read only
// procfs, sysfs and /dev, which never wait on a device. Only presence, free space and the
// read-only fallback ask the file system itself, and they do so with a deadline.
namespace platform::native {
namespace {

namespace dp = platform::driveparse;

constexpr std::chrono::milliseconds VolumeQueryTimeout{500};

std::vector<dp::Mount> currentVolumes()
{
    std::ifstream file("/proc/self/mountinfo", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<dp::Mount> volumes = dp::volumeMounts(dp::parseMountInfo(text));
    // /dev/disk/by-uuid/... or /dev/mapper/... lead to the kernel's name of the device.
    for (dp::Mount& volume : volumes) {
        char resolved[PATH_MAX];
        if (::realpath(volume.source.c_str(), resolved))
            volume.source = resolved;
    }
    return volumes;
}

std::optional<dp::Mount> volumeAt(const std::string& root)
{
    const std::vector<dp::Mount> volumes = currentVolumes();
    const dp::Mount* volume = dp::findVolume(volumes, root);
    return volume ? std::optional<dp::Mount>(*volume) : std::nullopt;
}

std::optional<struct statvfs> statWithTimeout(const std::string& path)
{
    auto result = std::make_shared<std::optional<struct statvfs>>();
    const bool finished = runWithTimeout("statvfs:" + path, VolumeQueryTimeout, [result, path] {
        struct statvfs info {};
        if (::statvfs(path.c_str(), &info) == 0)
            *result = info;
    });
    return finished ? *result : std::nullopt;
}

} // namespace

std::vector<std::string> listVolumeRoots()
{
    std::vector<std::string> roots;
    for (const dp::Mount& volume : currentVolumes())
        roots.push_back(volume.mountPoint);
    return roots;
}

bool isRemovableDrive(const std::string& root)
{
    const auto volume = volumeAt(root);
    return volume && dp::isRemovable(dp::describeBlockDevice("/sys", *volume));
}

std::string volumeLabel(const std::string& root)
{
    const auto volume = volumeAt(root);
    return volume ? dp::volumeLabel("/dev", dp::describeBlockDevice("/sys", *volume), *volume) : std::string();
}

bool isGarminDevice(const std::string& root)
{
    const auto volume = volumeAt(root);
    return volume && dp::isGarmin(dp::describeBlockDevice("/sys", *volume));
}

bool isVolumePresent(const std::string& root)
{
    // A card pulled without unmounting can leave its mount behind; the file system must also answer.
    const auto volume = volumeAt(root);
    return volume && statWithTimeout(volume->mountPoint).has_value();
}

std::int64_t freeBytes(const std::string& root)
{
    const auto info = statWithTimeout(root);
    if (!info)
        return -1;
    const unsigned long long bytes = static_cast<unsigned long long>(info->f_bavail) * info->f_frsize;
    return bytes > static_cast<unsigned long long>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(bytes);
}

bool isReadOnlyVolume(const std::string& root)
{
    if (const auto volume = volumeAt(root))
        return volume->readOnly;
    // Not a mount point of its own: the file system that holds the folder decides.
    const auto info = statWithTimeout(root);
    return info && (info->f_flag & ST_RDONLY);
}

} // namespace platform::native
