/*
 * Gives the benchmarks their test files, reference figures, measurements and final verdict. Test
 * data is written and read through once before timing, while md5sum and openssl run as child
 * processes to supply a digest and a speed to compare with. Measured times become rates in MiB per
 * second, and a timer on the calling thread records how late its event loop ran. A result combines
 * these figures with its limits, decides whether they were met and prints one line. Throughout, a
 * negative number means not measured or no limit.
 */
#include "benchsupport.h"

#include <QFile>
#include <QProcess>
#include <cstdio>
#include <string>
#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace Bench {

// The generator has a fixed seed, so a given size yields the same bytes on every run. Data goes
// out in 4 MiB blocks with the last one cut short: 6 MiB is written as 4 and then 2.
bool writeFile(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::mt19937_64 random(20240229);
    std::vector<quint64> block(4 * MiB / sizeof(quint64));
    for (qint64 written = 0; written < size;) {
        for (quint64& word : block)
            word = random();
        const qint64 length = std::min<qint64>(size - written, qint64(block.size() * sizeof(quint64)));
        if (file.write(reinterpret_cast<const char*>(block.data()), length) != length)
            return false;
        written += length;
    }
    // The last bytes may still sit in QFile's buffer, so a full disk may show only here.
    return file.flush();
}

QString md5sumOf(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("md5sum"), { path });
    // -1 waits without a limit, since hashing a large file can outlast the default 30 seconds.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    const QString digest = QString::fromLatin1(process.readAllStandardOutput().split(' ').first());
    return digest.size() == 32 ? digest : QString();
}

double opensslMd5Rate(int seconds)
{
    QProcess process;
    // -mr: machine-readable lines; "+F:<n>:md5:<bytes per second>" holds the figure.
    process.start(QStringLiteral("openssl"), { QStringLiteral("speed"), QStringLiteral("-mr"), QStringLiteral("-evp"),
                                               QStringLiteral("md5"), QStringLiteral("-bytes"),
                                               QStringLiteral("1048576"), QStringLiteral("-seconds"),
                                               QString::number(seconds) });
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return -1;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(':');
        if (fields.size() == 4 && fields[0] == "+F" && fields[2] == "md5") {
            bool ok = false;
            const double bytesPerSecond = fields[3].toDouble(&ok);
            return ok && bytesPerSecond > 0 ? bytesPerSecond / MiB : -1;
        }
    }
    return -1;
}

// Text that is not a number converts to 0 and so also gives 3 runs.
int runsFrom(const QString& value)
{
    return std::max(3, value.toInt());
}

double Timings::bestRate(double mib) const
{
    if (m_seconds.empty())
        return -1;
    return mib / *std::min_element(m_seconds.begin(), m_seconds.end());
}

double Timings::medianRate(double mib) const
{
    if (m_seconds.empty())
        return -1;
    std::vector<double> sorted = m_seconds;
    std::sort(sorted.begin(), sorted.end());
    const size_t middle = sorted.size() / 2;
    // An even count averages the two middle times, not their rates: 1, 2, 3 and 4 s give 2.5 s, so
    // 100 MiB comes out at 40 MiB/s.
    const double seconds = sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    return mib / seconds;
}

std::string Timings::list() const
{
    std::string text;
    for (double seconds : m_seconds) {
        char figure[32];
        std::snprintf(figure, sizeof figure, "%s%.2f", text.empty() ? "" : " ", seconds);
        text += figure;
    }
    return text;
}

// Reading the file to its end brings it into the system's file cache; the data itself is dropped.
void warm(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    const auto buffer = std::make_unique<char[]>(4 * MiB);
    while (file.read(buffer.get(), 4 * MiB) > 0) {
    }
}

qint64 procStatusKib(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    // The colon makes the whole field name match, not just the start of a longer one.
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

bool resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    // On Linux, writing 5 sets the peak resident size back to the current one, so a later peak
    // covers only what follows.
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

LatenessProbe::LatenessProbe()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(TickMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        // With a 10 ms tick, a gap of 35 ms counts as 25 ms late. A hold is counted only when the
        // next tick arrives, so the event loop must run again before the probe is stopped.
        m_worstMs = std::max(m_worstMs, m_sinceTick.nsecsElapsed() / 1e6 - TickMs);
        m_sinceTick.restart();
    });
}

void LatenessProbe::start()
{
    m_sinceTick.start();
    m_timer.start();
}

void Result::setRates(const Timings& ours, const Timings& reference)
{
    // sizeMib must be set before this, as all four rates are derived from it.
    rate = ours.bestRate(sizeMib);
    medianRate = ours.medianRate(sizeMib);
    referenceRate = reference.bestRate(sizeMib);
    referenceMedianRate = reference.medianRate(sizeMib);
}

double Result::ratio() const
{
    if (medianRate > 0 && referenceMedianRate > 0)
        return medianRate / referenceMedianRate;
    return rate > 0 && referenceRate > 0 ? rate / referenceRate : -1;  // no throughput: "-"
}

// A negative limit switches its check off, but once a limit is set, a missing figure fails it.
// Lateness may equal its limit, while peak memory must stay below.
bool Result::met() const
{
    const bool ratioMet = ratioMin < 0 || ratio() >= ratioMin;
    const bool peakMet = peakMaxMib < 0 || (peakMib >= 0 && peakMib < peakMaxMib);
    const bool latenessMet = latenessMaxMs < 0 || (latenessMs >= 0 && latenessMs <= latenessMaxMs);
    return verified && ratioMet && peakMet && latenessMet;
}

namespace {

std::string figure(double value, int decimals)
{
    if (value < 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}

void Result::print() const
{
    std::printf("RESULT bench=%s size_mib=%.0f rate=%s median_rate=%s reference=%s reference_rate=%s "
                "reference_median_rate=%s ratio=%s ratio_min=%s peak_mib=%s peak_max=%s late_ms=%s late_max=%s "
                "verified=%d met=%d\n",
                bench, sizeMib, figure(rate, 1).c_str(), figure(medianRate, 1).c_str(), reference,
                figure(referenceRate, 1).c_str(), figure(referenceMedianRate, 1).c_str(), figure(ratio(), 2).c_str(),
                figure(ratioMin, 2).c_str(), figure(peakMib, 1).c_str(), figure(peakMaxMib, 0).c_str(), figure(latenessMs, 1).c_str(), figure(latenessMaxMs, 0).c_str(),
                verified ? 1 : 0, met() ? 1 : 0);
    std::fflush(stdout);
}

}
