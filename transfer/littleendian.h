/*
 * Builds unsigned integers of two, four and eight bytes, lowest byte first, whatever the host's
 * byte order or alignment.
 */
#pragma once

#include <QtGlobal>

namespace QArchive {

// The little-endian fields of ZIP headers.
inline quint16 le16(const char* p)
{
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}

inline quint32 le32(const char* p)
{
    return quint32(le16(p)) | quint32(le16(p + 2)) << 16;
}

inline quint64 le64(const char* p)
{
    return quint64(le32(p)) | quint64(le32(p + 4)) << 32;
}

}
