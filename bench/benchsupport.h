#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QtGlobal>

// What the benchmarks share: their test files, the process's memory readings and the summary
// line bench/run collects.
namespace Bench {

constexpr qint64 MiB = 1024 * 1024;

// A file of `size` pseudo-random bytes (the same bytes on every run).
bool writeFile(const QString& path, qint64 size);
// Reads a file once so that it sits in the page cache for every reader that follows.
void warm(const QString& path);
// A field of /proc/self/status in KiB (VmRSS, VmHWM), -1 when unknown.
qint64 procStatusKib(const char* field);
// Makes VmHWM restart from the current resident size; false where the system does not allow it.
bool resetPeakMemory();

// A 10 ms timer on the thread that makes it (the GUI thread in the benchmarks): how much later
// than that its ticks come is how long that thread's event loop was kept from running.
class LatenessProbe
{
public:
    static constexpr int TickMs = 10;

    LatenessProbe();
    LatenessProbe(const LatenessProbe&) = delete;
    LatenessProbe& operator=(const LatenessProbe&) = delete;

    void start();
    void stop() { m_timer.stop(); }
    // The worst lateness since construction, over every start/stop.
    double worstMs() const { return m_worstMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    double m_worstMs = 0;
};

// One measured path against its reference, printed as a single line of `key=value` words
// after the human-readable output:
//   RESULT bench=copy size_mib=2048 rate=.. reference=cp+sync reference_rate=.. ratio=..
//          ratio_min=0.8 peak_mib=.. peak_max=- late_ms=.. late_max=50 verified=1 met=1
// Rates are MiB/s; a figure or target that does not apply is "-". A limit is a target only
// where the benchmark sets one; met() is what the benchmark's exit code says.
struct Result
{
    const char* bench = "";
    const char* reference = "";  // the reference command, without spaces
    double sizeMib = 0;
    double rate = 0;
    double referenceRate = 0;
    double peakMib = -1;         // above the baseline; negative when not measured
    double latenessMs = -1;      // worst lateness of the GUI thread's timer; negative when not measured
    double ratioMin = -1;        // negative: no target
    double peakMaxMib = -1;      // the peak must stay below this; negative: no target
    double latenessMaxMs = -1;   // the lateness may reach this; negative: no target
    bool verified = true;        // the output matched what the reference produced

    double ratio() const { return referenceRate > 0 ? rate / referenceRate : 0; }
    bool met() const;
    void print() const;
};

}
