#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Minimal Windows executables for tests that read version resources: headers, an empty
// ".text" section and a ".rsrc" section whose tree holds RT_ICON, RT_VERSION and
// RT_MANIFEST entries; only RT_VERSION has data, a VS_VERSIONINFO with a VS_FIXEDFILEINFO.
// The version block ends the file, so every shorter prefix of a valid image is truncated.
namespace PeFixture {

enum class Variant {
    Valid,                      // PE32
    Pe32Plus,                   // 64-bit optional header
    NoResourceSection,          // only ".text", no resource directory
    NoVersionResource,          // resource tree without an RT_VERSION entry
    BadSignature,               // VS_FIXEDFILEINFO signature is not 0xFEEF04BD
    Truncated,                  // cut inside the VS_FIXEDFILEINFO
    ResourceSectionOutOfFile,   // ".rsrc" raw data starts beyond the end of the file
    SubdirectoryOutOfFile,      // RT_VERSION entry points outside the resource data
    VersionDataOutOfFile,       // data entry's address lies outside every section
    VersionDataTooLong,         // data entry's size runs past the end of the section
};

QByteArray build(quint16 major, quint16 minor, quint16 patch, quint16 build,
                 Variant variant = Variant::Valid);

// Writes build(...) to `path`, creating its folders; false when it cannot be written.
bool write(const QString& path, quint16 major, quint16 minor, quint16 patch, quint16 build,
           Variant variant = Variant::Valid);

} // namespace PeFixture
