// Throughput and memory of the digest check against the limit of MD5 on one core, which
// `openssl speed -evp md5` measures (1 MiB buffers, no file at all), in the same run; md5sum on
// the same file follows as an extra row.
//
//   bench_md5 [--size-mib N] [--runs N] [--dir PATH] [--file PATH] [--openssl-seconds N]
//
// Without --file a file of pseudo-random bytes is written into a temporary folder (inside
// --dir, the system's temporary folder by default) and removed at the end. Every reader runs on
// a warm page cache (the file is read once before any timing). Each round runs the worker and
// openssl, taking turns at going first, then md5sum; at least 3 rounds. Rates are given for the
// best and the median run of each; the ratio is median over median. Every worker run must agree
// with md5sum's digest. Memory is the peak resident size of this process during the worker's
// runs above the resident size just before them (Linux /proc).
// The last lines of the output are the summaries bench/run reads (Bench::Result).

#include "transfer/checkmd5worker.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "benchsupport.h"

namespace {

using Bench::LatenessProbe;
using Bench::MiB;
using Bench::Timings;

constexpr double LimitRatioTarget = 0.95;
constexpr double Md5sumRatioTarget = 0.9;
constexpr double PeakLimitMib = 32;
constexpr double LatenessLimitMs = 50;

// Seconds md5sum takes, and its digest.
double runMd5sum(const QString& path, QString* digest)
{
    QElapsedTimer clock;
    clock.start();
    *digest = Bench::md5sumOf(path);
    return digest->isEmpty() ? -1 : clock.nsecsElapsed() / 1e9;
}

// Seconds the worker takes from start to its result; `matched` tells whether it agreed.
// `lateness` watches this (the GUI) thread's event loop meanwhile.
double runWorker(const QString& path, const QString& digest, bool* matched, LatenessProbe* lateness)
{
    QEventLoop loop;
    auto* worker = new CheckMd5Worker(nullptr, path, digest);
    *matched = false;
    QObject::connect(worker, &CheckMd5Worker::resultReady, &loop, [&](bool result) { *matched = result; });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    worker->start();
    lateness->start();
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    lateness->stop();
    delete worker;
    return seconds;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("CheckMd5Worker against openssl speed -evp md5 and md5sum"));
    parser.addHelpOption();
    parser.addOption({ QStringLiteral("size-mib"), QStringLiteral("Size of the generated file."), QStringLiteral("N"),
                       QStringLiteral("2048") });
    parser.addOption({ QStringLiteral("runs"), QStringLiteral("Rounds (at least 3)."), QStringLiteral("N"),
                       QStringLiteral("3") });
    parser.addOption({ QStringLiteral("dir"), QStringLiteral("Folder to work in (a temporary folder is made inside)."),
                       QStringLiteral("PATH"), QDir::tempPath() });
    parser.addOption({ QStringLiteral("file"), QStringLiteral("Use this file instead of a generated one."),
                       QStringLiteral("PATH") });
    parser.addOption({ QStringLiteral("openssl-seconds"), QStringLiteral("Length of each openssl speed run."),
                       QStringLiteral("N"), QStringLiteral("3") });
    parser.process(app);

    QTemporaryDir dir(parser.value(QStringLiteral("dir")) + QStringLiteral("/bench_md5-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder to work in\n");
        return 2;
    }
    QString path = parser.value(QStringLiteral("file"));
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("bench.img"));
        const qint64 size = parser.value(QStringLiteral("size-mib")).toLongLong() * MiB;
        std::printf("writing %lld MiB to %s\n", size / MiB, qPrintable(path));
        if (!Bench::writeFile(path, size)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 2;
        }
    }
    const double mib = double(QFile(path).size()) / MiB;
    const int runs = Bench::runsFrom(parser.value(QStringLiteral("runs")));
    const int opensslSeconds = std::max(1, parser.value(QStringLiteral("openssl-seconds")).toInt());

    Bench::warm(path);
    QString digest;
    if (runMd5sum(path, &digest) < 0) { // also warms the cache for md5sum
        std::fprintf(stderr, "md5sum failed\n");
        return 2;
    }

    const bool peakResettable = Bench::resetPeakMemory();
    const qint64 baselineKib = Bench::procStatusKib("VmRSS");
    Timings worker, md5sum;
    std::vector<double> opensslRates;
    bool allMatched = true;
    LatenessProbe lateness;
    for (int run = 0; run < runs; ++run) {
        double workerSeconds = -1, openssl = -1;
        bool matched = false;
        const auto timeWorker = [&] { workerSeconds = runWorker(path, digest, &matched, &lateness); };
        const auto timeOpenssl = [&] { openssl = Bench::opensslMd5Rate(opensslSeconds); };
        if (run % 2 == 0) {
            timeWorker();
            timeOpenssl();
        } else {
            timeOpenssl();
            timeWorker();
        }
        if (openssl < 0) {
            std::fprintf(stderr, "openssl speed -evp md5 failed or printed nothing readable\n");
            return 2;
        }
        QString again;
        const double md5sumSeconds = runMd5sum(path, &again);
        allMatched = allMatched && matched && again == digest;
        std::printf("round %d (%s first): worker %.3f s (%.1f MiB/s, %s), openssl %.1f MiB/s, md5sum %.3f s\n",
                    run + 1, run % 2 == 0 ? "worker" : "openssl", workerSeconds, mib / workerSeconds,
                    matched ? "agreed" : "DISAGREED", openssl, md5sumSeconds);
        worker.add(workerSeconds);
        md5sum.add(md5sumSeconds);
        opensslRates.push_back(openssl);
    }
    const qint64 peakKib = Bench::procStatusKib("VmHWM");
    const double extraMib = std::max<qint64>(0, peakKib - baselineKib) / 1024.0;

    // openssl reports a rate: its "seconds" for the file's size make it one more Timings.
    Timings openssl;
    for (double rate : opensslRates)
        openssl.add(mib / rate);

    Bench::Result limit;
    limit.bench = "md5";
    limit.reference = "openssl-evp-md5";
    limit.sizeMib = mib;
    limit.setRates(worker, openssl);
    limit.peakMib = peakKib >= 0 && baselineKib >= 0 ? extraMib : -1;
    limit.latenessMs = lateness.worstMs();
    limit.ratioMin = LimitRatioTarget;
    limit.peakMaxMib = PeakLimitMib;
    limit.latenessMaxMs = LatenessLimitMs;
    limit.verified = allMatched;

    Bench::Result versusMd5sum = limit;
    versusMd5sum.bench = "md5-md5sum";
    versusMd5sum.reference = "md5sum";
    versusMd5sum.setRates(worker, md5sum);
    versusMd5sum.ratioMin = Md5sumRatioTarget;

    std::printf("file: %.0f MiB, digest %s\n", mib, qPrintable(digest));
    std::printf("CheckMd5Worker:        best %.1f, median %.1f MiB/s (runs: %s s)\n", limit.rate, limit.medianRate,
                worker.list().c_str());
    std::printf("openssl speed -evp md5: best %.1f, median %.1f MiB/s (one core, 1 MiB buffers)\n",
                limit.referenceRate, limit.referenceMedianRate);
    std::printf("md5sum:                best %.1f, median %.1f MiB/s (runs: %s s)\n", versusMd5sum.referenceRate,
                versusMd5sum.referenceMedianRate, md5sum.list().c_str());
    std::printf("ratio to the limit:  %.3f median/median (target >= %.2f)\n", limit.ratio(), LimitRatioTarget);
    std::printf("ratio to md5sum:     %.3f median/median (target >= %.2f)\n", versusMd5sum.ratio(),
                Md5sumRatioTarget);
    std::printf("peak memory above baseline: %.1f MiB (target < %.0f)%s\n", extraMib, PeakLimitMib,
                peakResettable ? "" : " [peak could not be reset: includes set-up]");
    std::printf("every worker run agreed with md5sum: %s\n", allMatched ? "yes" : "NO");
    std::printf("GUI thread's timer at most %.1f ms late (target <= %.0f)\n", lateness.worstMs(), LatenessLimitMs);
    limit.print();
    versusMd5sum.print();
    return limit.met() && versusMd5sum.met() ? 0 : 1;
}
