#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <string>
#include <vector>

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

// The md5sum digest of a file (32 lower-case hex digits), empty when md5sum fails: every
// output is checked against a digest the code under test had no part in.
QString md5sumOf(const QString& path);
// What `openssl speed -evp md5` measures for one core hashing 1 MiB buffers for `seconds`,
// in MiB/s; negative when openssl is missing or its output cannot be read.
double opensslMd5Rate(int seconds);
// Timed runs of each side of a benchmark: at least 3, whatever was asked.
int runsFrom(const QString& value);

// The timed runs of one side, in seconds.
class Timings
{
public:
    void add(double seconds) { m_seconds.push_back(seconds); }
    bool isEmpty() const { return m_seconds.empty(); }
    // `mib` divided by the shortest run / by the median run (the mean of the middle two for an
    // even count); negative when nothing was timed.
    double bestRate(double mib) const;
    double medianRate(double mib) const;
    // "1.23 1.25 1.31" in the order run, for the log.
    std::string list() const;

private:
    std::vector<double> m_seconds;
};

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
//   RESULT bench=copy size_mib=2048 rate=.. median_rate=.. reference=cp+sync reference_rate=..
//          reference_median_rate=.. ratio=.. ratio_min=0.8 peak_mib=.. peak_max=- late_ms=..
//          late_max=50 verified=1 met=1
// Rates are MiB/s: rate and reference_rate of the best run, the median ones of the median run.
// The ratio is median over median; where a benchmark gives no medians, best over best. A
// figure or target that does not apply is "-". A limit is a target only where the benchmark
// sets one; met() is what the benchmark's exit code says.
struct Result
{
    const char* bench = "";
    const char* reference = "";  // the reference command, without spaces
    double sizeMib = 0;
    double rate = 0;                   // best run
    double referenceRate = 0;          // best run
    double medianRate = -1;            // negative: not given
    double referenceMedianRate = -1;   // negative: not given
    double peakMib = -1;         // above the baseline; negative when not measured
    double latenessMs = -1;      // worst lateness of the GUI thread's timer; negative when not measured
    double ratioMin = -1;        // negative: no target
    double peakMaxMib = -1;      // the peak must stay below this; negative: no target
    double latenessMaxMs = -1;   // the lateness may reach this; negative: no target
    bool verified = true;        // the output matched what the reference produced

    // Takes both sides' rates from their timings, over sizeMib (set it first).
    void setRates(const Timings& ours, const Timings& reference);
    double ratio() const;
    bool met() const;
    void print() const;
};

}
