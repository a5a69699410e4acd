/*
 * Builds a small PE image in memory, 32-bit or 64-bit, whose version resource holds the four given
 * numbers, and can write it to a file. build() has the resource bytes made first, because the
 * headers state their size, then writes the headers front to back through Image and appends the
 * resources. No field is patched afterwards: offsets are constants, so adding, removing or
 * resizing a field moves all that follows and the constants must follow suit. The variants alter
 * single values or leave parts out, to give a version reader input it must cope with. The .text
 * section has no bytes in the file.
 */
#include "pefixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace PeFixture {
namespace {

constexpr int PeHeaderOffset = 0x40;
// The headers take at most 64 + 24 + 240 + 80 = 408 bytes, so they fit. Longer ones would push the
// resources past the offset their section header gives.
constexpr int HeadersSize = 0x200;       // one FileAlignment unit
constexpr quint32 TextRva = 0x1000;
constexpr quint32 ResourceRva = 0x2000;

// Appends little-endian fields.
class Image {
public:
    int size() const { return int(m_bytes.size()); }
    // Only ever grows the image; when it is already past `size` nothing happens, and what follows
    // lands too late.
    void padTo(int size) { if (size > this->size()) m_bytes.append(size - this->size(), '\0'); }
    // Low byte first: 0x8664 is stored as 64 86.
    void u16(quint16 v) { m_bytes.append(char(v & 0xFF)).append(char(v >> 8)); }
    void u32(quint32 v) { u16(quint16(v & 0xFFFF)); u16(quint16(v >> 16)); }
    void u64(quint64 v) { u32(quint32(v & 0xFFFFFFFFu)); u32(quint32(v >> 32)); }
    void bytes(const char* data, int length) { m_bytes.append(data, length); }
    void zeros(int count) { m_bytes.append(count, '\0'); }
    QByteArray take() { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Resource tree, offsets relative to the section start:
//   0x00 root: RT_ICON(3) -> 0x30, RT_VERSION(16) -> 0x40, RT_MANIFEST(24) -> 0x30
//   0x30 empty directory
//   0x40 names: id 1 -> 0x58;  0x58 languages: 0x409 -> data entry 0x70
//   0x70 data entry -> VS_VERSIONINFO at 0x80, which runs to the end of the section.
constexpr int DataEntryAt = 0x70;
// The data entry is 16 bytes long, so this is right behind it.
constexpr int VersionInfoAt = 0x80;

// Writes only the 16-byte directory header; the caller must follow it with exactly `idEntries`
// entries of 8 bytes. The root takes 16 + 3 * 8 = 0x28 bytes and is padded to 0x30.
void directory(Image& out, quint16 idEntries)
{
    out.u32(0); out.u32(0); out.u16(0); out.u16(0); // characteristics, time, version
    out.u16(0);                                     // named entries
    out.u16(idEntries);
}

QByteArray versionInfo(quint16 major, quint16 minor, quint16 patch, quint16 build, bool goodSignature)
{
    Image out;
    const char16_t key[] = u"VS_VERSION_INFO";
    const int keyBytes = int(sizeof(key));               // with the terminator
    // The value must start on a multiple of 4: 6 bytes of header and 32 of key make 38, rounded up
    // to 40. With the 52-byte value, wLength is 92.
    const int valueAt = (6 + keyBytes + 3) & ~3;
    out.u16(quint16(valueAt + 52));                      // wLength
    out.u16(52);                                         // wValueLength
    out.u16(0);                                          // wType: binary
    for (char16_t c : key)
        out.u16(quint16(c));
    out.padTo(valueAt);
    out.u32(goodSignature ? 0xFEEF04BDu : 0xFEEF04BEu);  // dwSignature
    out.u32(0x00010000);                                 // dwStrucVersion
    out.u32(quint32(major) << 16 | minor);               // dwFileVersionMS
    out.u32(quint32(patch) << 16 | build);               // dwFileVersionLS
    out.u32(quint32(major) << 16 | minor);               // dwProductVersionMS
    out.u32(quint32(patch) << 16 | build);               // dwProductVersionLS
    out.u32(0x3F);                                       // dwFileFlagsMask
    out.u32(0);                                          // dwFileFlags
    out.u32(0x00040004);                                 // dwFileOS: VOS_NT_WINDOWS32
    out.u32(1);                                          // dwFileType: VFT_APP
    out.u32(0); out.u32(0); out.u32(0);                  // subtype, date
    return out.take();
}

QByteArray resourceSection(quint16 major, quint16 minor, quint16 patch, quint16 build, Variant variant)
{
    const QByteArray info = versionInfo(major, minor, patch, build, variant != Variant::BadSignature);
    Image out;
    directory(out, 3);
    // The high bit says that the offset leads to another directory; the rest, 0x30, counts from
    // the start of the section.
    out.u32(3);  out.u32(0x80000030u);
    // Type 14 instead of 16 leaves the tree well formed and its ids in ascending order, with just
    // no version type to find.
    out.u32(variant == Variant::NoVersionResource ? 14 : 16);
    // Without the high bit the bad offset is 0x0FFFFF00, far beyond the section.
    out.u32(variant == Variant::SubdirectoryOutOfFile ? 0x8FFFFF00u : 0x80000040u);
    out.u32(24); out.u32(0x80000030u);
    out.padTo(0x30);
    directory(out, 0);
    out.padTo(0x40);
    directory(out, 1);
    out.u32(1); out.u32(0x80000058u);
    directory(out, 1);
    // No high bit here, so this offset leads to a data entry and ends the descent.
    out.u32(0x409); out.u32(DataEntryAt);
    out.padTo(DataEntryAt);
    // Unlike the offsets above, this is an address in the loaded image: 0x2000 + 0x80 = 0x2080.
    // The bad one, 0x102000, lies in no section.
    out.u32(variant == Variant::VersionDataOutOfFile ? ResourceRva + 0x100000 : ResourceRva + VersionInfoAt);
    // The version block ends the section, so 96 instead of 92 runs four bytes past its end.
    out.u32(variant == Variant::VersionDataTooLong ? quint32(info.size()) + 4 : quint32(info.size()));
    out.u32(0); out.u32(0);
    out.padTo(VersionInfoAt);
    out.bytes(info.constData(), int(info.size()));
    return out.take();
}

void section(Image& out, const char* name, quint32 rva, quint32 size, quint32 rawOffset, quint32 characteristics)
{
    char padded[8] = {};
    qstrncpy(padded, name, sizeof padded);
    out.bytes(padded, 8);
    out.u32(size);                 // VirtualSize
    out.u32(rva);                  // VirtualAddress
    // A raw offset of 0 stands for a section without bytes in the file, so its raw size must be 0
    // as well.
    out.u32(rawOffset ? size : 0); // SizeOfRawData
    out.u32(rawOffset);            // PointerToRawData
    out.u32(0); out.u32(0); out.u16(0); out.u16(0);
    out.u32(characteristics);
}

} // namespace

QByteArray build(quint16 major, quint16 minor, quint16 patch, quint16 build, Variant variant)
{
    const bool pe32Plus = variant == Variant::Pe32Plus;
    const bool withResources = variant != Variant::NoResourceSection;
    const QByteArray resources = withResources ? resourceSection(major, minor, patch, build, variant) : QByteArray();

    Image out;
    out.bytes("MZ", 2);
    out.padTo(0x3C);
    out.u32(PeHeaderOffset);                           // e_lfanew
    out.padTo(PeHeaderOffset);
    out.bytes("PE\0\0", 4);

    // COFF header
    out.u16(pe32Plus ? 0x8664 : 0x014C);               // Machine
    out.u16(withResources ? 2 : 1);                    // NumberOfSections
    out.u32(0); out.u32(0); out.u32(0);                // time, symbols
    // A reader finds the section table by this size, so it must equal what is written below: 112
    // or 96 bytes of fields plus 16 directories of 8 bytes.
    out.u16(pe32Plus ? 240 : 224);                     // SizeOfOptionalHeader
    out.u16(pe32Plus ? 0x0022 : 0x0102);               // Characteristics

    // Optional header
    out.u16(pe32Plus ? 0x20B : 0x10B);                 // Magic
    out.u16(0x000E);                                   // linker version
    out.u32(0x200); out.u32(quint32(resources.size())); out.u32(0); // code/data sizes
    out.u32(TextRva);                                  // AddressOfEntryPoint
    out.u32(TextRva);                                  // BaseOfCode
    // Both branches write 8 bytes, so the fields after them have the same offsets in either
    // format.
    if (pe32Plus) {
        out.u64(0x140000000ull);                       // ImageBase
    } else {
        out.u32(ResourceRva);                          // BaseOfData
        out.u32(0x00400000);                           // ImageBase
    }
    out.u32(0x1000); out.u32(0x200);                   // Section/FileAlignment
    out.u16(6); out.u16(0); out.u16(0); out.u16(0); out.u16(6); out.u16(0); // OS/image/subsystem versions
    out.u32(0);                                        // Win32VersionValue
    // Two pages for the headers and .text and one for the resources, which must therefore stay
    // within 0x1000 bytes.
    out.u32(0x3000);                                   // SizeOfImage
    out.u32(HeadersSize);                              // SizeOfHeaders
    out.u32(0);                                        // CheckSum
    out.u16(2);                                        // Subsystem: GUI
    out.u16(0x8140);                                   // DllCharacteristics
    if (pe32Plus) {
        out.u64(0x100000); out.u64(0x1000); out.u64(0x100000); out.u64(0x1000);
    } else {
        out.u32(0x100000); out.u32(0x1000); out.u32(0x100000); out.u32(0x1000);
    }
    out.u32(0);                                        // LoaderFlags
    out.u32(16);                                       // NumberOfRvaAndSizes
    for (int i = 0; i < 16; ++i) {
        // Entry 2 of the data directories is the resource table.
        const bool resourceEntry = i == 2 && withResources;
        out.u32(resourceEntry ? ResourceRva : 0);
        out.u32(resourceEntry ? quint32(resources.size()) : 0);
    }

    section(out, ".text", TextRva, 0x10, 0, 0x60000020u);
    if (withResources) {
        // Only the header is changed: the bytes still go in at 0x200, and the file ends long
        // before 0x10000.
        const quint32 rawOffset = variant == Variant::ResourceSectionOutOfFile ? 0x10000 : HeadersSize;
        section(out, ".rsrc", ResourceRva, quint32(resources.size()), rawOffset, 0x40000040u);
    }
    out.padTo(HeadersSize);
    out.bytes(resources.constData(), int(resources.size()));

    QByteArray image = out.take();
    // The headers keep the full sizes, so the version block they describe now runs past the end of
    // the file, though its version numbers are still there.
    if (variant == Variant::Truncated)
        image.chop(20);
    return image;
}

bool write(const QString& path, quint16 major, quint16 minor, quint16 patch, quint16 build, Variant variant)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The namespace is needed because the parameter `build` hides the function.
    const QByteArray image = PeFixture::build(major, minor, patch, build, variant);
    return file.write(image) == image.size();
}

} // namespace PeFixture
