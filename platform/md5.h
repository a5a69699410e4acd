#pragma once

#include <array>
#include <cstddef>
#include <string>

// The MD5 digest of a stream of bytes, computed by the system's own cryptography (OpenSSL's
// libcrypto on Linux, CNG on Windows), whose assembly keeps one core busy at its limit. Large
// files are fed through it in pieces of any size. One thread at a time.
namespace platform {

class Md5Digest
{
public:
    using Bytes = std::array<unsigned char, 16>;

    Md5Digest();
    ~Md5Digest();
    Md5Digest(const Md5Digest&) = delete;
    Md5Digest& operator=(const Md5Digest&) = delete;

    // False once the system's hash could not be set up or refused data: the digest is then
    // worthless, and finish() gives all zeros.
    bool isValid() const { return m_valid; }

    void addData(const void* data, std::size_t length);
    // The digest of everything added since construction or the last finish(); the digest
    // then starts again from nothing.
    Bytes finish();

    // 32 lower-case hexadecimal digits.
    static std::string toHex(const Bytes& digest);

private:
    // The system's side, in md5_unix.cpp and md5_win.cpp.
    struct Native;
    bool startNative();
    bool addNative(const void* data, std::size_t length);
    bool finishNative(Bytes* digest);
    void closeNative();

    Native* m_native = nullptr;
    bool m_valid = false;
};

} // namespace platform
