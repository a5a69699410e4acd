#pragma once

#include <QHash>
#include <QtGlobal>

namespace QArchive {

// The local times of ZIP entries (MS-DOS date and time, two-second steps) as seconds since the
// epoch, converted the way the archive reader converts them (mktime, summer time left to the
// time-zone rules). Converting costs the C library's process-wide time-zone lock, and on some
// systems a look at the zone file, per call: an archive of many files converts each value it
// holds once, before the writers start, and they only look the values up. Thread-safe to
// read from (const).
class DosTimes
{
public:
    // `dosTime`: the time in the low half, the date in the high half, as a ZIP header stores
    // them one after the other.
    void add(quint32 dosTime);
    // The converted value; one not added before is converted on the spot.
    qint64 toUnix(quint32 dosTime) const;

    static qint64 convert(quint32 dosTime);

private:
    QHash<quint32, qint64> m_converted;
};

}
