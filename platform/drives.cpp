/*
 * Selects the backend that answers drive queries: a shared pointer, null at first, names the
 * installed one, and null stands for the built-in one, which forwards to the native functions.
 * drives() reads the pointer anew on each call, so a reference obtained earlier keeps naming the
 * earlier backend.
 */
#include "platform/drives.h"

#include "platform/drives_backend.h"

#include <atomic>

namespace platform {
namespace {

// The system's drives. The native functions expect a root; an empty one is answered here.
class NativeDrives final : public DriveBackend
{
public:
    std::vector<std::string> listVolumeRoots() const override { return native::listVolumeRoots(); }

    bool isRemovableDrive(const std::string& root) const override
    {
        return !root.empty() && native::isRemovableDrive(root);
    }

    std::string volumeLabel(const std::string& root) const override
    {
        return root.empty() ? std::string() : native::volumeLabel(root);
    }

    bool isGarminDevice(const std::string& root) const override
    {
        return !root.empty() && native::isGarminDevice(root);
    }

    bool isVolumePresent(const std::string& root) const override
    {
        return !root.empty() && native::isVolumePresent(root);
    }

    std::int64_t freeBytes(const std::string& root) const override
    {
        // -1 means unknown; 0 would claim a full volume.
        return root.empty() ? -1 : native::freeBytes(root);
    }

    // Nowhere to write to.
    bool isReadOnlyVolume(const std::string& root) const override
    {
        return root.empty() || native::isReadOnlyVolume(root);
    }
};

const NativeDrives systemDrives;
// Read by the card's read-back thread too.
std::atomic<const DriveBackend*> installed { nullptr };

} // namespace

bool DriveBackend::corruptsReadBack(const std::string&) const
{
    return false;
}

const DriveBackend& drives()
{
    // Loaded once, so the null test and the dereference see the same pointer even if another
    // thread installs a backend in between.
    const DriveBackend* backend = installed.load();
    return backend ? *backend : systemDrives;
}

const DriveBackend* installDriveBackend(const DriveBackend* backend)
{
    return installed.exchange(backend);
}

} // namespace platform
