#include "platform/devicefile.h"

#include "platform/drives.h"

namespace platform {

DeviceFileReader::DeviceFileReader(const std::string& path)
{
    if (!openNative(path))
        return;
    m_corrupts = drives().corruptsReadBack(path);
}

DeviceFileReader::~DeviceFileReader()
{
    closeNative();
}

long long DeviceFileReader::read(char* buffer)
{
    const long long length = readNative(buffer);
    // The first stretch with data comes back with its middle byte changed.
    if (m_corrupts && !m_changed && length > 0) {
        buffer[length / 2] = static_cast<char>(buffer[length / 2] ^ 0x5a);
        m_changed = true;
    }
    return length;
}

} // namespace platform
