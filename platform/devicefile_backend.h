#pragma once

#include <cstddef>
#include <functional>
#include <string>

// The system's own read-back behind platform/devicefile.h: devicefile_win.cpp on Windows,
// devicefile_unix.cpp elsewhere. devicefile.cpp adds the simulated drives' faults on top.
namespace platform::native {

bool readFromDevice(const std::string& path, const std::function<bool(const char* data, std::size_t length)>& consume,
                    std::string* errorText);

} // namespace platform::native
