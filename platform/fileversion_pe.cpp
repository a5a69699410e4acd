/*
 * Extracts the four-part file version from a PE image held in memory, without any Windows API.
 * parsePeFileVersion checks the headers and builds a SectionTable, which it uses twice: to find
 * the resource directory, and later to find the version data that ResourceTree leads to.
 * readVersionInfo then decodes that data. The views borrow the caller's buffer and copy nothing,
 * so it must stay alive and unchanged during the call. A read that fails gives an empty optional,
 * which ends the parse with nullopt.
 */
#include "platform/fileversion.h"

#include <utility>

// Walks a PE image by hand: headers -> section table -> resource directory -> RT_VERSION ->
// first name -> first language -> VS_VERSIONINFO -> VS_FIXEDFILEINFO. The image may come from
// anywhere, so every read goes through ByteView, which refuses to leave the buffer.

namespace platform {
namespace {

constexpr std::uint32_t FixedFileInfoSignature = 0xFEEF04BD;
constexpr std::uint16_t Pe32Magic = 0x10B;
constexpr std::uint16_t Pe32PlusMagic = 0x20B;
constexpr std::uint32_t ResourceDirectoryIndex = 2;
constexpr std::uint32_t VersionResourceType = 16;
// In an entry's target this bit marks a subdirectory rather than a leaf; in an entry's name field
// it marks a string name rather than a numeric id.
constexpr std::uint32_t SubdirectoryFlag = 0x80000000u;
constexpr std::size_t SectionHeaderSize = 40;
constexpr std::size_t FixedFileInfoSize = 52;

class ByteView {
public:
    ByteView(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}

    // Subtracting after the first test avoids the overflow that offset + length could have. With a
    // size of 100, offset 96 and length 4 pass, while offset 97 and length 4 fail because only 3
    // bytes remain.
    bool contains(std::uint64_t offset, std::uint64_t length) const
    {
        return offset <= m_size && length <= m_size - offset;
    }

    std::optional<std::uint16_t> u16(std::uint64_t offset) const
    {
        if (!contains(offset, 2))
            return std::nullopt;
        const unsigned char* p = m_data + offset;
        // PE fields are little-endian whatever the host is: the bytes 4D 5A give 0x5A4D. Reading
        // byte by byte also needs no alignment.
        return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    }

    std::optional<std::uint32_t> u32(std::uint64_t offset) const
    {
        if (!contains(offset, 4))
            return std::nullopt;
        const unsigned char* p = m_data + offset;
        // Each byte is widened to unsigned before the shift, since a top byte of 0x80 or more
        // shifted by 24 would not fit a signed int.
        return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
            | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }

private:
    const unsigned char* m_data;
    std::size_t m_size;
};

// Maps relative virtual addresses to file offsets through the section table.
class SectionTable {
public:
    SectionTable(const ByteView& image, std::uint64_t offset, std::uint16_t count)
        : m_image(image), m_offset(offset), m_count(count) {}

    // File offset of `length` bytes at `rva`, when they lie in one section's raw data and in the file.
    std::optional<std::uint64_t> fileOffset(std::uint32_t rva, std::uint32_t length) const
    {
        for (std::uint16_t i = 0; i < m_count; ++i) {
            const std::uint64_t header = m_offset + std::uint64_t(i) * SectionHeaderSize;
            const auto virtualAddress = m_image.u32(header + 12);
            const auto rawSize = m_image.u32(header + 16);
            const auto rawOffset = m_image.u32(header + 20);
            // The headers lie one after another, so once one is cut off by the end of the file the
            // later ones are too.
            if (!virtualAddress || !rawSize || !rawOffset)
                return std::nullopt;
            // The raw size is the limit, because memory beyond it has no bytes in the file. The
            // first test keeps the unsigned subtraction from wrapping.
            if (rva < *virtualAddress || rva - *virtualAddress >= *rawSize)
                continue;
            const std::uint32_t inSection = rva - *virtualAddress;
            // The start lies in this section but the end does not; the bytes that follow in the
            // file need not be the ones that follow in memory.
            if (length > *rawSize - inSection)
                return std::nullopt;
            // For a section at address 0x3000 with raw data at 0x1400, the RVA 0x3010 gives 0x10
            // in the section and file offset 0x1410. The sum is 64-bit so that two large 32-bit
            // values cannot wrap.
            const std::uint64_t offset = std::uint64_t(*rawOffset) + inSection;
            if (!m_image.contains(offset, length))
                return std::nullopt;
            return offset;
        }
        return std::nullopt;
    }

private:
    ByteView m_image;
    std::uint64_t m_offset;
    std::uint16_t m_count;
};

// The resource tree; directory offsets are relative to the start of the resource data.
class ResourceTree {
public:
    ResourceTree(const ByteView& image, std::uint64_t base, std::uint32_t size)
        : m_image(image), m_base(base), m_size(size) {}

    // Raw OffsetToData of the first entry of `directory` whose id is `id`, or of its
    // first entry at all when `id` is empty.
    std::optional<std::uint32_t> entry(std::uint32_t directory, std::optional<std::uint32_t> id) const
    {
        // A directory starts with a 16-byte header whose last two fields count the named entries
        // and the id entries; the 8-byte entries follow directly.
        if (!inTree(directory, 16))
            return std::nullopt;
        const auto named = m_image.u16(m_base + directory + 12);
        const auto ids = m_image.u16(m_base + directory + 14);
        if (!named || !ids)
            return std::nullopt;
        const std::uint32_t count = std::uint32_t(*named) + *ids;
        for (std::uint32_t i = 0; i < count; ++i) {
            // Entry 1 of a directory at 0x20 is at 0x20 + 16 + 8 = 0x38. A count larger than the
            // tree can hold is stopped by the inTree test on the first entry outside it.
            const std::uint64_t at = std::uint64_t(directory) + 16 + std::uint64_t(i) * 8;
            if (!inTree(at, 8))
                return std::nullopt;
            const auto name = m_image.u32(m_base + at);
            const auto target = m_image.u32(m_base + at + 4);
            if (!name || !target)
                return std::nullopt;
            // Without an id the first entry matches, named or not. With one, string names are
            // passed over, since their low bits are an offset and not an id.
            if (!id || (!(*name & SubdirectoryFlag) && *name == *id))
                return target;
        }
        return std::nullopt;
    }

    // Offset of the subdirectory an entry points to; nullopt when the entry is a leaf.
    static std::optional<std::uint32_t> subdirectory(std::optional<std::uint32_t> target)
    {
        // Taking an optional lets a call be wrapped directly around entry(): a failed lookup
        // passes through as nullopt.
        if (!target || !(*target & SubdirectoryFlag))
            return std::nullopt;
        // The remaining bits are the offset from the start of the tree: 0x80000018 becomes 0x18.
        return *target & ~SubdirectoryFlag;
    }

    // The data entry a leaf points to: the RVA and size of the resource's bytes.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> dataEntry(std::optional<std::uint32_t> target) const
    {
        if (!target || (*target & SubdirectoryFlag) || !inTree(*target, 16))
            return std::nullopt;
        // Unlike the offsets inside the tree, this address is relative to the loaded image, so the
        // caller has to map it through the section table again.
        const auto rva = m_image.u32(m_base + *target);
        const auto size = m_image.u32(m_base + *target + 4);
        if (!rva || !size)
            return std::nullopt;
        return std::make_pair(*rva, *size);
    }

private:
    // Checks against the resource data's size rather than the whole file. parsePeFileVersion has
    // already had the full range from m_base confirmed by fileOffset, so an offset accepted here
    // also lies in the buffer.
    bool inTree(std::uint64_t offset, std::uint64_t length) const
    {
        return offset <= m_size && length <= m_size - offset;
    }

    ByteView m_image;
    std::uint64_t m_base;
    std::uint32_t m_size;
};

// VS_VERSIONINFO: wLength, wValueLength, wType, L"VS_VERSION_INFO", padding to 32 bits,
// then the VS_FIXEDFILEINFO value.
std::optional<FileVersion> readVersionInfo(const ByteView& image, std::uint64_t offset, std::uint32_t size)
{
    const auto length = image.u16(offset);
    const auto valueLength = image.u16(offset + 2);
    // The block's own length may not exceed the size given by the data entry, and from here on it
    // is the bound for everything inside the block.
    if (!length || !valueLength || *length > size || *valueLength < FixedFileInfoSize)
        return std::nullopt;
    static const char key[] = "VS_VERSION_INFO";
    std::uint64_t at = 6;
    // Compares the key as 16-bit units, its terminating zero included, so a longer key that merely
    // begins the same is refused. The loop leaves only after the zero has matched.
    for (const char* c = key;; ++c) {
        const auto unit = image.u16(offset + at);
        if (at + 2 > *length || !unit || *unit != static_cast<unsigned char>(*c))
            return std::nullopt;
        at += 2;
        if (*c == '\0')
            break;
    }
    // The key's 16 units end at 6 + 32 = 38, which rounds up to 40. The block must therefore be at
    // least 40 + 52 = 92 bytes long.
    at = (at + 3) & ~std::uint64_t(3);
    if (at + FixedFileInfoSize > *length)
        return std::nullopt;

    const auto signature = image.u32(offset + at);
    const auto versionMs = image.u32(offset + at + 8);
    const auto versionLs = image.u32(offset + at + 12);
    if (!signature || !versionMs || !versionLs || *signature != FixedFileInfoSignature)
        return std::nullopt;
    FileVersion version;
    // Each 32-bit half holds two parts, the higher one in the upper 16 bits: 0x0002000A gives
    // major 2 and minor 10.
    version.major = static_cast<std::uint16_t>(*versionMs >> 16);
    version.minor = static_cast<std::uint16_t>(*versionMs & 0xFFFF);
    version.patch = static_cast<std::uint16_t>(*versionLs >> 16);
    version.build = static_cast<std::uint16_t>(*versionLs & 0xFFFF);
    return version;
}

} // namespace

std::optional<FileVersion> parsePeFileVersion(const unsigned char* data, std::size_t size)
{
    if (!data)
        return std::nullopt;
    const ByteView image(data, size);

    // An empty optional is unequal to every value, so a buffer too short for the field is refused
    // by the same comparison. The signature and magic tests below rely on this as well.
    if (image.u16(0) != 0x5A4D) // "MZ"
        return std::nullopt;
    const auto peOffset = image.u32(0x3C);
    if (!peOffset || image.u32(*peOffset) != 0x00004550u) // "PE\0\0"
        return std::nullopt;

    // The COFF header follows the 4-byte signature and is 20 bytes long; the optional header
    // starts right behind it.
    const std::uint64_t coff = std::uint64_t(*peOffset) + 4;
    const auto sectionCount = image.u16(coff + 2);
    const auto optionalSize = image.u16(coff + 16);
    if (!sectionCount || !optionalSize)
        return std::nullopt;

    const std::uint64_t optional = coff + 20;
    const auto magic = image.u16(optional);
    // PE32+ has wider address fields, which push the directory count 16 bytes further back than in
    // PE32.
    std::uint64_t directoryCountAt = 0;
    if (magic == Pe32Magic)
        directoryCountAt = 92;
    else if (magic == Pe32PlusMagic)
        directoryCountAt = 108;
    else
        return std::nullopt;
    const auto directoryCount = image.u32(optional + directoryCountAt);
    // The directories follow the 4-byte count at 8 bytes each, so the resource entry is at 92 + 4
    // + 16 = 112 in PE32 and at 128 in PE32+.
    const std::uint64_t resourceDirectory = optional + directoryCountAt + 4 + ResourceDirectoryIndex * 8;
    // Both the stated count and the stated header size must cover the entry; otherwise these bytes
    // would belong to something else, such as the section table.
    if (!directoryCount || *directoryCount <= ResourceDirectoryIndex
        || resourceDirectory + 8 > optional + *optionalSize)
        return std::nullopt;
    const auto resourceRva = image.u32(resourceDirectory);
    const auto resourceSize = image.u32(resourceDirectory + 4);
    if (!resourceRva || !resourceSize || *resourceRva == 0 || *resourceSize == 0)
        return std::nullopt;

    // The section table begins where the optional header ends by its stated size, which is not
    // fixed by the magic.
    const SectionTable sections(image, optional + *optionalSize, *sectionCount);
    const auto resourceOffset = sections.fileOffset(*resourceRva, *resourceSize);
    if (!resourceOffset)
        return std::nullopt;

    const ResourceTree tree(image, *resourceOffset, *resourceSize);
    // The root directory is at offset 0 of the tree. Below the version type the first name and the
    // first language are taken, whatever their ids.
    const auto names = ResourceTree::subdirectory(tree.entry(0, VersionResourceType));
    if (!names)
        return std::nullopt;
    const auto languages = ResourceTree::subdirectory(tree.entry(*names, std::nullopt));
    if (!languages)
        return std::nullopt;
    const auto resource = tree.dataEntry(tree.entry(*languages, std::nullopt));
    if (!resource)
        return std::nullopt;
    const auto [rva, length] = *resource;
    const auto versionOffset = sections.fileOffset(rva, length);
    if (!versionOffset)
        return std::nullopt;
    return readVersionInfo(image, *versionOffset, length);
}

} // namespace platform
