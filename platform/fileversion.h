#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The four parts of a Windows executable's fixed file version.
struct FileVersion {
    std::uint16_t major = 0, minor = 0, patch = 0, build = 0;
};

// Fixed file version (VS_FIXEDFILEINFO) of a Windows executable's version resource;
// nullopt when the file is missing, has no version resource or the signature is wrong.
std::optional<FileVersion> readFileVersion(const std::string& utf8Path);

// Reads the same from a PE image (PE32 or PE32+) held in memory. Every offset is checked,
// so garbage, truncated or hostile input gives nullopt.
std::optional<FileVersion> parsePeFileVersion(const unsigned char* data, std::size_t size);

} // namespace platform
