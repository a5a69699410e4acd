#pragma once

#include "platform/drives.h"

#include <QString>

namespace simulation {

// Drives simulated by the subfolders of one folder, for the tests and the demo. Each subfolder
// holding a file ".drive.json" is a drive; its root is the subfolder's absolute path (forward
// slashes, no trailing slash), and the files the wizard writes land in it. The description is
// one flat JSON object:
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
// A subfolder without a readable description, or with a nested value in it, is no drive yet, so
// write the file under another name and rename it into place. Pulling a card is removing its
// description (or its whole subfolder); scripts/simulated-card does both. Descriptions are read again on every query, so a
// test or the demo changes a drive while the wizard watches it. Roots that are not one of the
// folder's drives answer as a drive that does not exist.
class DriveFolder final : public platform::DriveBackend
{
public:
    explicit DriveFolder(const QString& folder);

    // Absolute, with forward slashes and no trailing slash: what the roots begin with.
    QString folder() const { return m_folder; }

    std::vector<std::string> listVolumeRoots() const override;
    bool isRemovableDrive(const std::string& root) const override;
    std::string volumeLabel(const std::string& root) const override;
    bool isGarminDevice(const std::string& root) const override;
    bool isVolumePresent(const std::string& root) const override;
    std::int64_t freeBytes(const std::string& root) const override;
    bool isReadOnlyVolume(const std::string& root) const override;
    bool corruptsReadBack(const std::string& path) const override;

private:
    struct Drive;
    bool findDrive(const std::string& root, Drive& drive) const;

    QString m_folder;
};

} // namespace simulation
