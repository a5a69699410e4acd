#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The system's drives: drives_win.cpp on Windows, drives_linux.cpp elsewhere. drives.cpp puts
// them behind platform::DriveBackend (platform/drives.h); everything else asks that.
namespace platform::native {

std::vector<std::string> listVolumeRoots();
bool isRemovableDrive(const std::string& root);
std::string volumeLabel(const std::string& root);
bool isGarminDevice(const std::string& root);
bool isVolumePresent(const std::string& root);
std::int64_t freeBytes(const std::string& root);
bool isReadOnlyVolume(const std::string& root);

} // namespace platform::native
