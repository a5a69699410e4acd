#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The drives the card flow may write to. A drive is named by its root, the text the drive list
// shows and to which paths such as "/garmin/gmapsupp.img" are appended:
//   - Windows: letter, colon, forward slash ("E:/"); the functions look only at the first character;
//   - Linux: the mount point ("/media/anna/MAPCARD");
//   - simulated drives: the drive's folder (see below).
// Paths are UTF-8. All functions are synchronous and meant for the GUI thread; none of them raises a
// system dialog, and none waits on a hung device for more than about half a second.
//
// Simulated drives. When the environment variable CARTAVOLTA_SIMULATED_DRIVES names a folder, every
// function answers from that folder instead of the system, on every platform. Each subfolder holding
// a file ".drive.json" is a drive; its root is the subfolder's path (forward slashes, no trailing
// slash), and the files the wizard writes land in it. The description is one flat JSON object:
//   label      string   volume label                                   (default "")
//   removable  bool     removable medium, such as a card reader        (default true)
//   usb        bool     sits on the USB bus (a fixed USB disk counts)  (default false)
//   vendor     string   storage device's vendor identification         (default "")
//   product    string   storage device's product identification        (default "")
//   readOnly   bool     write-protected volume                         (default false)
//   present    bool     false: a reader without a medium               (default true)
//   freeBytes  number   bytes free for the user; absent: the real free space of the folder
//   corruptReadBack bool  a file read back from the drive (platform/devicefile.h) comes with
//                         one byte changed, as from a worn or counterfeit card   (default false)
// A subfolder without a readable description is no drive yet, so write the file under another name
// and rename it into place. Pulling a card is removing its subfolder. scripts/simulated-card does both.
namespace platform {

// Roots of the volumes that answer now, in a stable order (Windows A:/ to Z:/, Linux mount order).
// A reader without a medium is not listed. On Linux these are the mount points of whole file systems
// on block devices, never the system's root "/" nor pseudo or network file systems.
std::vector<std::string> listVolumeRoots();

// True for a drive with a removable medium (a card reader, a USB stick) or a fixed disk on the USB
// bus; false for internal disks, optical, network and RAM drives, for an empty root and on failure.
bool isRemovableDrive(const std::string& root);

// The volume's label; empty when it has none, for an empty root and on failure.
std::string volumeLabel(const std::string& root);

// True when the storage device's vendor or product identification contains "garmin", ignoring case.
// False when the device cannot be queried.
bool isGarminDevice(const std::string& root);

// True while the volume answers; false for an empty root.
bool isVolumePresent(const std::string& root);

// Bytes free on the volume for the calling user; -1 when unknown.
std::int64_t freeBytes(const std::string& root);

// True when the volume is known to be write-protected (a card with its lock switch on, a read-only
// mount), and for an empty root; false when writable or when that cannot be told.
bool isReadOnlyVolume(const std::string& root);

// The folder of the simulated drives, or empty when the system's drives are used.
std::string simulatedDrivesFolder();

} // namespace platform
