#include "transfer/extractionplan.h"

namespace QArchive {

QList<qsizetype> splitBySpan(const QList<PlannedEntry>& entries, int shares)
{
    qint64 total = 0;
    for (const PlannedEntry& entry : entries)
        total += entry.span;
    QList<qsizetype> starts { 0 };
    qint64 sum = 0;
    for (qsizetype i = 0; i < entries.size() && starts.size() < shares; ++i) {
        // A run ends once it has its part; where an entry straddles the mark, on the side
        // nearer to it.
        const qint64 mark = total * starts.size() / shares;
        const qint64 before = sum;
        sum += entries.at(i).span;
        if (sum < mark)
            continue;
        const qsizetype next = (mark - before < sum - mark && i > starts.last()) ? i : i + 1;
        if (next > starts.last() && next < entries.size())
            starts.append(next);
    }
    starts.append(entries.size());
    return starts;
}

}
