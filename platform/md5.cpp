/*
 * Drives the system's hash through the four native functions and keeps their success in m_valid,
 * so one failure makes the digest invalid until finish() starts afresh.
 */
#include "platform/md5.h"

namespace platform {

Md5Digest::Md5Digest()
    : m_valid(startNative())
{
}

Md5Digest::~Md5Digest()
{
    closeNative();
}

void Md5Digest::addData(const void* data, std::size_t length)
{
    if (m_valid && length > 0)
        m_valid = addNative(data, length);
}

Md5Digest::Bytes Md5Digest::finish()
{
    Bytes digest {};
    if (!m_valid || !finishNative(&digest))
        digest = Bytes {};
    closeNative();
    m_valid = startNative();
    return digest;
}

std::string Md5Digest::toHex(const Bytes& digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * digest.size());
    for (unsigned char byte : digest) {
        // The high half of the byte comes first: 0xA7 gives "a7".
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

} // namespace platform
