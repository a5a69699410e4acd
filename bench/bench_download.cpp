// Throughput and memory of a large download through FileDownload against curl fetching the same
// file from the same stand-in service over loopback, in one run, two ways:
// - `curl -o /dev/null`: curl writing nowhere is what the connection itself carries, the limit
//   of any download;
// - `curl -o FILE`, into the same folder: the same work as the engine's, so that where the
//   kernel holds a writer back to the disk's speed (a download larger than the page cache lets
//   a writer run ahead), that limit shows too.
//
//   bench_download [--size-mib N] [--runs N] [--dir PATH]
//
// The service serves a sparse file of the given size (4 GiB by default), read once before any
// timing so that it sits in the page cache for every run; the engine writes into --dir (the
// temporary folder by default). At least 3 rounds, the engine and curl taking turns at going
// first; rates are given for the best and the median run, the ratio is median over median.
// Every file the engine downloads must have the served file's md5sum digest, and curl must
// have received every byte. Everything is synced before each timed run. Memory is the peak resident size of this process during the
// engine's runs above the resident size just before them (Linux /proc).
// A 10 ms timer on the GUI thread, where the engine takes the data in, measures how late that
// thread's event loop gets during the engine's runs.
// Last, a new attempt starts over a previous output of the same size, as a retry does: the
// removal of the old file runs on a thread of its own, so the same timer measures it too.
// Targets: at most 64 MiB above that baseline, at least half of the throughput of curl writing
// nowhere, at least 0.8 of curl writing the file, and the timer at most 50 ms late.
// The last lines of the output are the summaries bench/run reads (Bench::Result).

#include "servicelauncher.h"
#include "testcatalogue.h"
#include "transfer/filedownload.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <limits>

#include "benchsupport.h"

namespace {

using Bench::LatenessProbe;
using Bench::MiB;
using Bench::procStatusKib;
using Bench::resetPeakMemory;
using Bench::Timings;
using Bench::warm;

constexpr double RatioTarget = 0.5;
constexpr double SameWorkRatioTarget = 0.8;
constexpr double PeakLimitMib = 64;
constexpr double LatenessLimitMs = 50;

struct EngineRun
{
    double seconds = -1;
    qint64 peakAboveBaselineKib = -1;
    bool ok = false;
};

// Runs the download, from its size request to its last byte, in an event loop of this thread,
// as the wizard does, with `lateness` watching that loop. The clock runs from the request of
// the body.
EngineRun runEngine(const QUrl& url, const QString& output, qint64 size, LatenessProbe* lateness)
{
    EngineRun run;
    const qint64 baseline = procStatusKib("VmRSS");
    const bool peakReset = resetPeakMemory();
    QElapsedTimer clock;
    bool finished = false;
    {
        QNetworkAccessManager network;
        FileDownload download(&network);
        download.setUrl(url);
        download.setOutputFile(output);
        // The benchmark measures the transfer; room was checked before.
        download.setFreeSpaceQuery([](const QString&) { return std::numeric_limits<qint64>::max(); });
        QDir().mkpath(QFileInfo(output).absolutePath());
        QEventLoop loop;
        QObject::connect(&download, &FileDownload::sizeKnown, &loop, [&] {
            clock.start();
            download.start();
        });
        QObject::connect(&download, &FileDownload::finished, &loop, [&] {
            run.seconds = double(clock.nsecsElapsed()) / 1e9;
            finished = true;
            loop.quit();
        });
        QObject::connect(&download, &FileDownload::failed, &loop, [&](FileDownload::Failure, const QString& detail) {
            std::fprintf(stderr, "engine: the download failed: %s\n", qPrintable(detail));
            loop.quit();
        });
        QTimer::singleShot(3600 * 1000, &loop, [&] {
            std::fprintf(stderr, "engine: no end within an hour\n");
            loop.quit();
        });
        download.askSize();
        lateness->start();
        loop.exec();
        lateness->stop();
    }
    const qint64 peak = procStatusKib("VmHWM");
    if (peakReset && baseline >= 0 && peak >= 0)
        run.peakAboveBaselineKib = std::max<qint64>(0, peak - baseline);
    run.ok = finished && QFileInfo(output).size() == size;
    return run;
}

// Starts a new attempt over a previous output file of `size` bytes, as a retry does, with
// `lateness` watching this thread until the old file is gone; returns how long start() took
// and, in `removalMs`, how long the removal ran. The attempt is dropped once the file is gone.
// Starts a new attempt over a previous output file of `size` bytes, as a retry does, with
// `lateness` watching this thread until the old file is gone; returns how long start() took
// and, in `removalMs`, how long the removal ran. The attempt is dropped once the file is gone.
double runReplacement(const QUrl& url, const QString& output, qint64 size, LatenessProbe* lateness, double* removalMs)
{
    {
        QFile old(output);
        if (!old.open(QIODevice::WriteOnly))
            return -1;
        const QByteArray block(int(MiB), 'x');  // real blocks: a sparse file goes at once
        for (qint64 written = 0; written < size; written += block.size()) {
            if (old.write(block) != block.size())
                return -1;
        }
    }
    QNetworkAccessManager network;
    FileDownload download(&network);
    download.setUrl(url);
    download.setOutputFile(output);
    QElapsedTimer clock;
    lateness->start();
    clock.start();
    download.start();
    const double startMs = double(clock.nsecsElapsed()) / 1e6;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!download.isRemovingOutput())
            loop.quit();
    });
    poll.start(1);
    loop.exec();
    *removalMs = double(clock.nsecsElapsed()) / 1e6;
    lateness->stop();
    download.abort();
    return startMs;
}

// Lets whatever the machine still has to write go to the disk before a timed run, so that the
// engine's writes do not pay for the last run's (curl writes nothing).
void settle()
{
    QProcess sync;
    sync.start(QStringLiteral("sync"), {});
    sync.waitForFinished(-1);
}

// Seconds curl takes to receive the whole file into `output` (/dev/null: thrown away); -1 unless
// every byte came.
double runCurl(const QUrl& url, qint64 size, const QString& output = QStringLiteral("/dev/null"))
{
    QProcess curl;
    QElapsedTimer clock;
    clock.start();
    curl.start(QStringLiteral("curl"), { QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"),
                                         output, QStringLiteral("-w"),
                                         QStringLiteral("%{size_download}"), url.toString() });
    if (!curl.waitForFinished(3600 * 1000) || curl.exitCode() != 0)
        return -1;
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    return curl.readAllStandardOutput().trimmed().toLongLong() == size ? seconds : -1;
}

}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef CARTAVOLTA_BENCH_BUILD_DIR
    if (qEnvironmentVariableIsEmpty("CARTAVOLTA_BUILD_DIR"))
        qputenv("CARTAVOLTA_BUILD_DIR", CARTAVOLTA_BENCH_BUILD_DIR);
#endif
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption sizeOption(QStringLiteral("size-mib"), QStringLiteral("File size in MiB."), QStringLiteral("N"),
                                  QStringLiteral("4096"));
    QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Rounds (at least 3)."), QStringLiteral("N"),
                                  QStringLiteral("3"));
    QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Folder for the downloads."),
                                 QStringLiteral("PATH"), QDir::tempPath());
    parser.addOptions({ sizeOption, runsOption, dirOption });
    parser.process(app);
    const qint64 size = parser.value(sizeOption).toLongLong() * MiB;
    const int runs = Bench::runsFrom(parser.value(runsOption));

    QTemporaryDir work(parser.value(dirOption) + QStringLiteral("/bench_download-XXXXXX"));
    if (!work.isValid() || FileDownload::bytesAvailableAt(work.path()) < size + 64 * MiB) {
        std::fprintf(stderr, "not enough room for one download of %lld MiB in %s\n", size / MiB,
                     qPrintable(parser.value(dirOption)));
        return 2;
    }

    TestCatalogue catalogue;
    const QString address = catalogue.addFileOfSize(QStringLiteral("big.bin"), size);
    // Cold, the service's first pass fills the cache with the file's holes and is the slowest
    // part of whichever download comes first.
    warm(catalogue.filePath(QStringLiteral("big.bin")));
    ServiceLauncher service(catalogue.path());
    if (!service.start()) {
        std::fprintf(stderr, "the stand-in service did not start (%s)\n", qPrintable(ServiceLauncher::serviceBinary()));
        return 2;
    }
    const QUrl url = service.rootUrl().resolved(QUrl(address));
    const QString engineOutput = work.path() + QStringLiteral("/engine/map_file.zip");
    const QString servedMd5 = Bench::md5sumOf(catalogue.filePath(QStringLiteral("big.bin")));
    if (servedMd5.isEmpty()) {
        std::fprintf(stderr, "md5sum of the served file failed\n");
        return 2;
    }

    const QString curlOutput = work.path() + QStringLiteral("/curl/map_file.zip");
    QDir().mkpath(QFileInfo(curlOutput).absolutePath());
    Timings engineTimes, curlTimes, curlFileTimes;
    qint64 worstPeak = -1;
    bool allVerified = true;
    LatenessProbe lateness;
    for (int i = 0; i < runs; ++i) {
        EngineRun engine;
        QString engineMd5;
        double curl = -1;
        double curlFile = -1;
        QString curlFileMd5;
        const auto timeEngine = [&] {
            settle();
            engine = runEngine(url, engineOutput, size, &lateness);
            if (engine.ok)
                engineMd5 = Bench::md5sumOf(engineOutput);
            QFile::remove(engineOutput);
        };
        const auto timeCurl = [&] {
            settle();
            curl = runCurl(url, size);
        };
        const auto timeCurlFile = [&] {
            settle();
            curlFile = runCurl(url, size, curlOutput);
            if (curlFile >= 0)
                curlFileMd5 = Bench::md5sumOf(curlOutput);
            QFile::remove(curlOutput);
        };
        if (i % 2 == 0) {
            timeEngine();
            timeCurl();
            timeCurlFile();
        } else {
            timeCurlFile();
            timeCurl();
            timeEngine();
        }
        if (!engine.ok) {
            std::fprintf(stderr, "engine run %d failed\n", i + 1);
            return 1;
        }
        if (curl < 0 || curlFile < 0) {
            std::fprintf(stderr, "curl run %d failed\n", i + 1);
            return 1;
        }
        allVerified = allVerified && engineMd5 == servedMd5 && curlFileMd5 == servedMd5;
        engineTimes.add(engine.seconds);
        curlTimes.add(curl);
        curlFileTimes.add(curlFile);
        worstPeak = std::max(worstPeak, engine.peakAboveBaselineKib);
        std::printf("round %d (%s first): engine %.2f s (%s), curl -o /dev/null %.2f s, curl -o FILE %.2f s (%s), "
                    "engine peak +%.1f MiB\n",
                    i + 1, i % 2 == 0 ? "engine" : "curl", engine.seconds,
                    engineMd5 == servedMd5 ? "same digest" : "DIGEST DIFFERS", curl, curlFile,
                    curlFileMd5 == servedMd5 ? "same digest" : "DIGEST DIFFERS", double(engine.peakAboveBaselineKib) / 1024);
    }

    double removalMs = -1;
    const double startMs = runReplacement(url, engineOutput, size, &lateness, &removalMs);
    QFile::remove(engineOutput);
    if (startMs < 0) {
        std::fprintf(stderr, "the previous output for the replacement could not be written\n");
        return 1;
    }
    std::printf("new attempt over a previous output of %lld MiB: start() took %.1f ms, the removal %.1f ms\n",
                size / MiB, startMs, removalMs);

    const double mib = double(size) / MiB;
    const double peakMib = double(worstPeak) / 1024;
    Bench::Result result;
    result.bench = "download";
    result.reference = "curl";
    result.sizeMib = mib;
    result.setRates(engineTimes, curlTimes);
    result.peakMib = worstPeak >= 0 ? peakMib : -1;
    result.latenessMs = lateness.worstMs();
    result.ratioMin = RatioTarget;
    result.peakMaxMib = PeakLimitMib;
    result.latenessMaxMs = LatenessLimitMs;
    result.verified = allVerified;
    std::printf("file: %.0f MiB over loopback from the stand-in service\n", mib);
    std::printf("engine:             best %.1f, median %.1f MiB/s (runs: %s s)\n", result.rate, result.medianRate,
                engineTimes.list().c_str());
    std::printf("curl -o /dev/null:  best %.1f, median %.1f MiB/s (runs: %s s)\n", result.referenceRate,
                result.referenceMedianRate, curlTimes.list().c_str());
    Bench::Result sameWork = result;
    sameWork.bench = "download-file";
    sameWork.reference = "curl-file";
    sameWork.setRates(engineTimes, curlFileTimes);
    sameWork.ratioMin = SameWorkRatioTarget;
    std::printf("curl -o FILE:       best %.1f, median %.1f MiB/s (runs: %s s)\n", sameWork.referenceRate,
                sameWork.referenceMedianRate, curlFileTimes.list().c_str());
    std::printf("ratio to curl -o /dev/null: %.3f median/median (target >= %.2f)\n", result.ratio(), RatioTarget);
    std::printf("ratio to curl -o FILE:      %.3f median/median (target >= %.2f)\n", sameWork.ratio(),
                SameWorkRatioTarget);
    std::printf("engine peak memory above baseline: %.1f MiB (target < %.0f)\n", peakMib, PeakLimitMib);
    std::printf("GUI thread's timer during the engine's runs: at most %.1f ms late (target <= %.0f)\n",
                lateness.worstMs(), LatenessLimitMs);
    std::printf("every download has the served file's digest: %s\n", allVerified ? "yes" : "NO");
    const bool met = result.met() && sameWork.met();
    std::printf("%s\n", met ? "targets met" : "targets MISSED");
    result.print();
    sameWork.print();
    return met ? 0 : 1;
}
