#include "platform/devicefile.h"

#include "platform/devicefile_backend.h"
#include "platform/drives.h"
#include "platform/drives_backend.h"

#include <vector>

namespace platform {

bool readFromDevice(const std::string& path, const std::function<bool(const char* data, std::size_t length)>& consume,
                    std::string* errorText)
{
    const std::string folder = simulatedDrivesFolder();
    if (folder.empty() || !simulated::corruptsReadBack(folder, path))
        return native::readFromDevice(path, consume, errorText);

    // The first stretch that has data comes back with its middle byte changed.
    bool changed = false;
    std::vector<char> copy;
    return native::readFromDevice(
        path,
        [&](const char* data, std::size_t length) {
            if (changed || length == 0)
                return consume(data, length);
            copy.assign(data, data + length);
            copy[length / 2] = static_cast<char>(copy[length / 2] ^ 0x5a);
            changed = true;
            return consume(copy.data(), length);
        },
        errorText);
}

} // namespace platform
