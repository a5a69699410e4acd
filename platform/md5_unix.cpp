/*
 * Implements the digest's native side with OpenSSL's EVP interface; startNative() allocates the
 * state and closeNative() must release it before the next start.
 */
#include "platform/md5.h"

#include <openssl/evp.h>

namespace platform {

struct Md5Digest::Native {
    EVP_MD_CTX* context = nullptr;
};

bool Md5Digest::startNative()
{
    m_native = new Native;
    m_native->context = EVP_MD_CTX_new();
    // On failure the Native object stays allocated, and closeNative() frees it later;
    // EVP_MD_CTX_free accepts a null context.
    return m_native->context && EVP_DigestInit_ex(m_native->context, EVP_md5(), nullptr) == 1;
}

bool Md5Digest::addNative(const void* data, std::size_t length)
{
    return EVP_DigestUpdate(m_native->context, data, length) == 1;
}

bool Md5Digest::finishNative(Bytes* digest)
{
    unsigned int length = 0;
    return EVP_DigestFinal_ex(m_native->context, digest->data(), &length) == 1 && length == digest->size();
}

void Md5Digest::closeNative()
{
    if (!m_native)
        return;
    EVP_MD_CTX_free(m_native->context);
    delete m_native;
    m_native = nullptr;
}

} // namespace platform
