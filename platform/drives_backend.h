#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The two implementations behind platform/drives.h; drives.cpp picks one per call.
namespace platform {

// The system's drives: drives_win.cpp on Windows, drives_linux.cpp elsewhere.
namespace native {
std::vector<std::string> listVolumeRoots();
bool isRemovableDrive(const std::string& root);
std::string volumeLabel(const std::string& root);
bool isGarminDevice(const std::string& root);
bool isVolumePresent(const std::string& root);
std::int64_t freeBytes(const std::string& root);
bool isReadOnlyVolume(const std::string& root);
} // namespace native

// Drives simulated by the subfolders of `folder` (drives_sim.cpp). Roots that are not one of its
// drives answer as a drive that does not exist.
namespace simulated {
std::vector<std::string> listVolumeRoots(const std::string& folder);
bool isRemovableDrive(const std::string& folder, const std::string& root);
std::string volumeLabel(const std::string& folder, const std::string& root);
bool isGarminDevice(const std::string& folder, const std::string& root);
bool isVolumePresent(const std::string& folder, const std::string& root);
std::int64_t freeBytes(const std::string& folder, const std::string& root);
bool isReadOnlyVolume(const std::string& folder, const std::string& root);
// True when `path` lies on one of the folder's drives and its description sets corruptReadBack.
bool corruptsReadBack(const std::string& folder, const std::string& path);
} // namespace simulated

} // namespace platform
