#include "transfer/dostimes.h"

#include <ctime>

namespace QArchive {

void DosTimes::add(quint32 dosTime)
{
    if (!m_converted.contains(dosTime))
        m_converted.insert(dosTime, convert(dosTime));
}

qint64 DosTimes::toUnix(quint32 dosTime) const
{
    const auto known = m_converted.constFind(dosTime);
    return known != m_converted.constEnd() ? known.value() : convert(dosTime);
}

qint64 DosTimes::convert(quint32 dosTime)
{
    const unsigned time = dosTime & 0xffff;
    const unsigned date = dosTime >> 16;
    // Out-of-range fields (month 0, hour 31) are left to mktime to carry over, as the reader does.
    std::tm fields {};
    fields.tm_year = int((date >> 9) & 0x7f) + 80;
    fields.tm_mon = int((date >> 5) & 0x0f) - 1;
    fields.tm_mday = int(date & 0x1f);
    fields.tm_hour = int((time >> 11) & 0x1f);
    fields.tm_min = int((time >> 5) & 0x3f);
    fields.tm_sec = int((time << 1) & 0x3e);
    fields.tm_isdst = -1;
    return qint64(std::mktime(&fields));
}

}
