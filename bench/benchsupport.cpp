#include "benchsupport.h"

#include <QFile>
#include <cstdio>
#include <string>
#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace Bench {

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
    return file.flush();
}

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
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

LatenessProbe::LatenessProbe()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(TickMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        m_worstMs = std::max(m_worstMs, m_sinceTick.nsecsElapsed() / 1e6 - TickMs);
        m_sinceTick.restart();
    });
}

void LatenessProbe::start()
{
    m_sinceTick.start();
    m_timer.start();
}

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
    std::printf("RESULT bench=%s size_mib=%.0f rate=%s reference=%s reference_rate=%s ratio=%s ratio_min=%s "
                "peak_mib=%s peak_max=%s late_ms=%s late_max=%s verified=%d met=%d\n",
                bench, sizeMib, figure(rate, 1).c_str(), reference, figure(referenceRate, 1).c_str(),
                figure(ratio(), 2).c_str(), figure(ratioMin, 2).c_str(), figure(peakMib, 1).c_str(),
                figure(peakMaxMib, 0).c_str(), figure(latenessMs, 1).c_str(), figure(latenessMaxMs, 0).c_str(),
                verified ? 1 : 0, met() ? 1 : 0);
    std::fflush(stdout);
}

}
