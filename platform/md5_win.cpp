/*
 * Computes an MD5 digest through Windows CNG: startNative() opens the provider and creates the
 * hash, addNative() feeds it, finishNative() writes the result. They share m_native, so
 * startNative() must succeed first. closeNative() releases whatever was opened, also after a
 * failed start.
 */
#include "platform/md5.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>

namespace platform {

struct Md5Digest::Native {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
};

namespace {

bool succeeded(NTSTATUS status)
{
    return status >= 0;
}

}

bool Md5Digest::startNative()
{
    m_native = new Native;
    if (!succeeded(BCryptOpenAlgorithmProvider(&m_native->algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0))) {
        m_native->algorithm = nullptr;
        return false;
    }
    // The hash object's memory is left to the system (Windows 7 and later).
    if (!succeeded(BCryptCreateHash(m_native->algorithm, &m_native->hash, nullptr, 0, nullptr, 0, 0))) {
        m_native->hash = nullptr;
        return false;
    }
    return true;
}

bool Md5Digest::addNative(const void* data, std::size_t length)
{
    // BCryptHashData takes at most 4 GiB less one byte per call.
    auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
    // A 2.5 GiB input goes in as pieces of 1, 1 and 0.5 GiB; zero length makes no call and
    // succeeds.
    while (length > 0) {
        const ULONG piece = ULONG(std::min<std::size_t>(length, 0x40000000));
        if (!succeeded(BCryptHashData(m_native->hash, bytes, piece, 0)))
            return false;
        bytes += piece;
        length -= piece;
    }
    return true;
}

bool Md5Digest::finishNative(Bytes* digest)
{
    // CNG wants the buffer to match the hash length exactly, so the caller must size it to 16
    // bytes beforehand.
    return succeeded(BCryptFinishHash(m_native->hash, digest->data(), ULONG(digest->size()), 0));
}

void Md5Digest::closeNative()
{
    if (!m_native)
        return;
    // The hash goes before the provider it was created from.
    if (m_native->hash)
        BCryptDestroyHash(m_native->hash);
    if (m_native->algorithm)
        BCryptCloseAlgorithmProvider(m_native->algorithm, 0);
    delete m_native;
    m_native = nullptr;
}

} // namespace platform
