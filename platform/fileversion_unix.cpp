/*
 * Loads an executable into memory and leaves the decoding to parsePeFileVersion. Missing, empty
 * and oversized files, and anything that is not a regular file, are turned away before opening.
 */
#include "platform/fileversion.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace platform {
namespace {

// Installers and programs stay far below this; anything larger is not worth reading whole.
constexpr std::uintmax_t MaxImageSize = 256u * 1024u * 1024u;

} // namespace

std::optional<FileVersion> readFileVersion(const std::string& utf8Path)
{
    std::error_code error;
    const std::filesystem::path path(utf8Path);
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size == 0 || size > MaxImageSize)
        return std::nullopt;

    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<unsigned char> image(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // The file may have shrunk since its size was taken, so the buffer is cut to the bytes that
    // really arrived and the parser does not see the zeros behind them.
    image.resize(static_cast<std::size_t>(in.gcount()));
    return parsePeFileVersion(image.data(), image.size());
}

} // namespace platform
