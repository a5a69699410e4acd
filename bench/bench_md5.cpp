// Throughput and memory of the digest check against md5sum on the same large file.
//
//   bench_md5 [--size-mib N] [--runs N] [--dir PATH] [--file PATH]
//
// Without --file a file of pseudo-random bytes is written into a temporary folder (inside
// --dir, the system's temporary folder by default) and removed at the end. Both readers run on a warm page cache (the file is read once before any timing),
// alternately, and the best run of each counts. Memory is the peak resident size of this
// process during the worker's runs above the resident size just before them (Linux /proc).
// The last line of the output is the summary bench/run reads (Bench::Result).

#include "transfer/checkmd5worker.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

#include "benchsupport.h"

namespace {

using Bench::LatenessProbe;
using Bench::MiB;
using Bench::procStatusKib;
using Bench::resetPeakMemory;
using Bench::warm;
using Bench::writeFile;

// Seconds md5sum takes, and its digest.
double runMd5sum(const QString& path, QString* digest)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral("md5sum"), { path });
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return -1;
    const double seconds = clock.nsecsElapsed() / 1e9;
    *digest = QString::fromLatin1(process.readAllStandardOutput().split(' ').first());
    return seconds;
}

// Seconds the worker takes from start to its result; `matched` tells whether it agreed.
// `lateness` watches this (the GUI) thread's event loop meanwhile.
double runWorker(const QString& path, const QString& digest, bool* matched, LatenessProbe* lateness)
{
    QEventLoop loop;
    auto* worker = new CheckMd5Worker(nullptr, path, digest);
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
    QTextStream out(stdout);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("CheckMd5Worker against md5sum"));
    parser.addHelpOption();
    parser.addOption({ QStringLiteral("size-mib"), QStringLiteral("Size of the generated file."), QStringLiteral("N"),
                       QStringLiteral("2048") });
    parser.addOption({ QStringLiteral("runs"), QStringLiteral("Timed runs of each reader."), QStringLiteral("N"),
                       QStringLiteral("3") });
    parser.addOption({ QStringLiteral("dir"), QStringLiteral("Folder to work in (a temporary folder is made inside)."),
                       QStringLiteral("PATH"), QDir::tempPath() });
    parser.addOption({ QStringLiteral("file"), QStringLiteral("Use this file instead of a generated one."),
                       QStringLiteral("PATH") });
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
        out << "writing " << size / MiB << " MiB to " << path << Qt::endl;
        if (!writeFile(path, size)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 2;
        }
    }
    const qint64 size = QFile(path).size();
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());

    warm(path);
    QString digest;
    if (runMd5sum(path, &digest) < 0) {  // also warms the cache for md5sum
        std::fprintf(stderr, "md5sum failed\n");
        return 2;
    }

    const bool peakResettable = resetPeakMemory();
    const qint64 baselineKib = procStatusKib("VmRSS");
    double bestWorker = 1e300;
    double bestMd5sum = 1e300;
    bool allMatched = true;
    LatenessProbe lateness;
    for (int run = 0; run < runs; ++run) {
        bool matched = false;
        const double worker = runWorker(path, digest, &matched, &lateness);
        allMatched = allMatched && matched;
        QString again;
        const double md5sum = runMd5sum(path, &again);
        out << "run " << run + 1 << ": worker " << worker << " s, md5sum " << md5sum << " s" << Qt::endl;
        bestWorker = std::min(bestWorker, worker);
        bestMd5sum = std::min(bestMd5sum, md5sum);
    }
    const qint64 peakKib = procStatusKib("VmHWM");

    const double mib = double(size) / MiB;
    const double workerRate = mib / bestWorker;
    const double md5sumRate = mib / bestMd5sum;
    const double ratio = workerRate / md5sumRate;
    const double extraMib = std::max<qint64>(0, peakKib - baselineKib) / 1024.0;
    const double worstLatenessMs = lateness.worstMs();
    out << "file: " << mib << " MiB, digest " << digest << Qt::endl;
    out << "CheckMd5Worker: " << workerRate << " MiB/s (best of " << runs << ")" << Qt::endl;
    out << "md5sum:         " << md5sumRate << " MiB/s (best of " << runs << ")" << Qt::endl;
    out << "ratio:          " << ratio << " (target >= 0.9)" << Qt::endl;
    out << "peak memory above baseline: " << extraMib << " MiB (target < 32)"
        << (peakResettable ? "" : " [peak could not be reset: includes set-up]") << Qt::endl;
    out << "worker agreed with md5sum: " << (allMatched ? "yes" : "NO") << Qt::endl;
    out << "GUI thread's timer at most " << worstLatenessMs << " ms late (target <= 50)" << Qt::endl;

    Bench::Result result;
    result.bench = "md5";
    result.reference = "md5sum";
    result.sizeMib = mib;
    result.rate = workerRate;
    result.referenceRate = md5sumRate;
    result.peakMib = peakKib >= 0 && baselineKib >= 0 ? extraMib : -1;
    result.latenessMs = worstLatenessMs;
    result.ratioMin = 0.9;
    result.peakMaxMib = 32;
    result.latenessMaxMs = 50;
    result.verified = allMatched;
    result.print();
    return result.met() ? 0 : 1;
}
