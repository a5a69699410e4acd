#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The drives the card flow may write to. A drive is named by its root, the text the drive list
// shows and to which paths such as "/garmin/gmapsupp.img" are appended:
//   - Windows: letter, colon, forward slash ("E:/"); the queries look only at the first character;
//   - Linux: the mount point ("/media/anna/MAPCARD");
//   - another backend: whatever it lists.
// Paths are UTF-8. All queries are synchronous and meant for the GUI thread; none of them raises a
// system dialog, and none waits on a hung device for more than about half a second.
namespace platform {

// Answers every drive query of the program. The system's drives answer unless another backend
// was installed at start-up (test and demo builds install simulated drives).
class DriveBackend
{
public:
    virtual ~DriveBackend() = default;

    // Roots of the volumes that answer now, in a stable order (Windows A:/ to Z:/, Linux mount
    // order). A reader without a medium is not listed. On Linux these are the mount points of whole
    // file systems on block devices, never the system's root "/" nor pseudo or network file systems.
    virtual std::vector<std::string> listVolumeRoots() const = 0;

    // True for a drive with a removable medium (a card reader, a USB stick) or a fixed disk on the
    // USB bus; false for internal disks, optical, network and RAM drives, for an empty root and on
    // failure.
    virtual bool isRemovableDrive(const std::string& root) const = 0;

    // The volume's label; empty when it has none, for an empty root and on failure.
    virtual std::string volumeLabel(const std::string& root) const = 0;

    // True when the storage device's vendor or product identification contains "garmin", ignoring
    // case. False when the device cannot be queried and for an empty root.
    virtual bool isGarminDevice(const std::string& root) const = 0;

    // True while the volume answers; false for an empty root.
    virtual bool isVolumePresent(const std::string& root) const = 0;

    // Bytes free on the volume for the calling user; -1 when unknown and for an empty root.
    virtual std::int64_t freeBytes(const std::string& root) const = 0;

    // True when the volume is known to be write-protected (a card with its lock switch on, a
    // read-only mount), and for an empty root; false when writable or when that cannot be told.
    virtual bool isReadOnlyVolume(const std::string& root) const = 0;

    // True when a file read back from `path` (platform/devicefile.h) must come with one byte
    // changed, as from a worn or counterfeit card. Never for the system's drives. Called from
    // the read-back's own thread.
    virtual bool corruptsReadBack(const std::string& path) const;
};

// The backend in charge: the system's drives unless another one is installed.
const DriveBackend& drives();

// Puts `backend` in charge of every drive query from now on; null puts the system's drives back.
// The program calls it once at start-up, before any page looks at a drive; a test, for the scope
// of a fixture. The backend must outlive its installation. Returns the backend it replaces (null
// for the system's drives), for a scope to put back.
const DriveBackend* installDriveBackend(const DriveBackend* backend);

} // namespace platform
