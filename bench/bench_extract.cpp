// Throughput of the archive extractor against bsdtar -xf on the same archive, and the lateness
// of a timer on the creating thread while the extractor works.
//
//   bench_extract [--files N] [--size-mib N] [--runs N] [--dir PATH] [--no-big]
//
// The main archive (2000 files, 2 GiB by default) is deflated at level 1 with data
// descriptors, as libarchive's writer lays it out. Unless --no-big, a second, stored archive
// over 4 GiB (ZIP64 offsets, one entry over 4 GiB) is unpacked by both as well and its last
// entry checked. Archives are read once before any timing (warm page cache); each run unpacks
// into a fresh folder, removed untimed; the best run of each side counts.

#include "transfer/diskextractor.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <archive.h>
#include <archive_entry.h>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr qint64 MiB = 1024 * 1024;

// Map tiles compress to about half; so does this.
void fill(QByteArray& block, quint64 seed, bool compressible)
{
    quint64 x = seed * 0x9E3779B97F4A7C15ull + 1;
    auto* words = reinterpret_cast<quint64*>(block.data());
    for (qsizetype i = 0; i < block.size() / 8; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        words[i] = compressible ? (x & 0x0F0F0F0F0F0F0F0Full) : x;
    }
}

struct FileEntry
{
    QString name;
    qint64 size;
};

bool writeArchive(const QString& path, const QList<FileEntry>& files, bool deflate)
{
    std::unique_ptr<archive, decltype(&archive_write_free)> zip(archive_write_new(), &archive_write_free);
    archive_write_set_format_zip(zip.get());
    if (deflate)
        archive_write_set_format_option(zip.get(), "zip", "compression-level", "1");
    else
        archive_write_set_format_option(zip.get(), "zip", "compression", "store");
    archive_write_set_bytes_in_last_block(zip.get(), 1);
    if (archive_write_open_filename(zip.get(), QFile::encodeName(path).constData()) != ARCHIVE_OK)
        return false;
    QByteArray block(4 * MiB, '\0');
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
    quint64 seed = 1;
    for (const FileEntry& f : files) {
        archive_entry_clear(entry.get());
        archive_entry_set_pathname(entry.get(), f.name.toUtf8().constData());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), f.size);
        archive_entry_set_mtime(entry.get(), 1700000000, 0);
        if (archive_write_header(zip.get(), entry.get()) != ARCHIVE_OK)
            return false;
        for (qint64 left = f.size; left > 0;) {
            fill(block, seed++, deflate);
            const qint64 n = std::min<qint64>(left, block.size());
            if (archive_write_data(zip.get(), block.constData(), size_t(n)) != n)
                return false;
            left -= n;
        }
    }
    return archive_write_close(zip.get()) == ARCHIVE_OK;
}

void readOnce(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray buffer(8 * MiB, '\0');
    while (file.read(buffer.data(), buffer.size()) > 0) {
    }
}

struct TreeSummary
{
    int files = 0;
    qint64 bytes = 0;
    bool operator==(const TreeSummary& o) const { return files == o.files && bytes == o.bytes; }
};

TreeSummary summarize(const QString& root)
{
    TreeSummary s;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++s.files;
        s.bytes += it.fileInfo().size();
    }
    return s;
}

struct Timing
{
    double seconds = 0;
    qint64 worstLatenessMs = 0;
    bool ok = false;
};

Timing runBsdtar(const QString& archive, const QString& out)
{
    QDir().mkpath(out);
    QElapsedTimer clock;
    clock.start();
    QProcess tar;
    tar.start(QStringLiteral("bsdtar"), { QStringLiteral("-xf"), archive, QStringLiteral("-C"), out });
    const bool ok = tar.waitForFinished(-1) && tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0;
    return { clock.nsecsElapsed() / 1e9, 0, ok };
}

// A 10 ms timer on this thread measures how late the event loop gets while the extractor runs.
Timing runExtractor(const QString& archive, const QString& out, bool singleThreaded)
{
    constexpr int TickMs = 10;
    Timing timing;
    QEventLoop loop;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(TickMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        timing.worstLatenessMs = std::max(timing.worstLatenessMs, sinceTick.elapsed() - TickMs);
        sinceTick.restart();
    });
    auto* extractor = new QArchive::DiskExtractor(archive, out, nullptr, singleThreaded);
    QObject::connect(extractor, &QArchive::DiskExtractor::finished, [&] {
        timing.ok = true;
        loop.quit();
    });
    QObject::connect(extractor, &QArchive::DiskExtractor::error, [&](short code) {
        std::fprintf(stderr, "extractor error %d\n", code);
        loop.quit();
    });
    clock.start();
    sinceTick.start();
    ticker.start();
    extractor->start();
    loop.exec();
    timing.seconds = clock.nsecsElapsed() / 1e9;
    ticker.stop();
    delete extractor;
    return timing;
}

double mibPerSecond(qint64 bytes, double seconds) { return seconds > 0 ? bytes / double(MiB) / seconds : 0; }

// Returns false when the two sides disagree or a run failed.
bool compare(const char* title, const QString& archive, const QString& work, qint64 bytes, int runs,
             bool withSingleThreaded)
{
    readOnce(archive);
    Timing bestTar { 1e18, 0, true }, bestOurs { 1e18, 0, true };
    qint64 worstLateness = 0;
    TreeSummary tarTree, ourTree;
    for (int run = 0; run < runs; ++run) {
        const QString tarOut = work + QStringLiteral("/tar-out");
        const Timing t = runBsdtar(archive, tarOut);
        tarTree = summarize(tarOut);
        QDir(tarOut).removeRecursively();
        const QString ourOut = work + QStringLiteral("/our-out");
        const Timing o = runExtractor(archive, ourOut, false);
        ourTree = summarize(ourOut);
        QDir(ourOut).removeRecursively();
        if (!t.ok || !o.ok)
            return false;
        bestTar.seconds = std::min(bestTar.seconds, t.seconds);
        bestOurs.seconds = std::min(bestOurs.seconds, o.seconds);
        worstLateness = std::max(worstLateness, o.worstLatenessMs);
    }
    const double tar = mibPerSecond(bytes, bestTar.seconds);
    const double ours = mibPerSecond(bytes, bestOurs.seconds);
    std::printf("%s (%d files, %.0f MiB unpacked, best of %d)\n", title, ourTree.files, bytes / double(MiB), runs);
    std::printf("  bsdtar -xf        %8.1f MiB/s  (%.2f s)\n", tar, bestTar.seconds);
    std::printf("  extractor         %8.1f MiB/s  (%.2f s)  ratio %.2f (target >= 0.80)\n", ours, bestOurs.seconds,
                tar > 0 ? ours / tar : 0);
    std::printf("  timer lateness on the creating thread, worker mode: worst %lld ms (limit 50)\n",
                static_cast<long long>(worstLateness));
    if (withSingleThreaded) {
        const QString out = work + QStringLiteral("/single-out");
        const Timing s = runExtractor(archive, out, true);
        QDir(out).removeRecursively();
        std::printf("  single-threaded   %8.1f MiB/s  (%.2f s), worst timer lateness %lld ms\n",
                    mibPerSecond(bytes, s.seconds), s.seconds, static_cast<long long>(s.worstLatenessMs));
    }
    if (!(tarTree == ourTree)) {
        std::printf("  MISMATCH: bsdtar %d files / %lld bytes, extractor %d files / %lld bytes\n", tarTree.files,
                    static_cast<long long>(tarTree.bytes), ourTree.files, static_cast<long long>(ourTree.bytes));
        return false;
    }
    return true;
}

// The last entry lies past 4 GiB and the one before it is over 4 GiB long: both need ZIP64.
bool checkBigArchive(const QString& archive, const QString& work)
{
    const QString out = work + QStringLiteral("/big-out");
    const Timing t = runExtractor(archive, out, false);
    QFile last(out + QStringLiteral("/Norvanta Big/last.img"));
    const bool ok = t.ok && QFileInfo(out + QStringLiteral("/Norvanta Big/huge.img")).size() == 4 * 1024 * MiB + 3 * MiB
        && last.open(QIODevice::ReadOnly) && last.size() == 3 * MiB;
    QDir(out).removeRecursively();
    return ok;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption filesOption(QStringLiteral("files"), QStringLiteral("Files in the archive."), QStringLiteral("N"), QStringLiteral("2000"));
    const QCommandLineOption sizeOption(QStringLiteral("size-mib"), QStringLiteral("Unpacked size."), QStringLiteral("N"), QStringLiteral("2048"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs of each side."), QStringLiteral("N"), QStringLiteral("2"));
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Working folder."), QStringLiteral("PATH"));
    const QCommandLineOption noBigOption(QStringLiteral("no-big"), QStringLiteral("Skip the archive over 4 GiB."));
    parser.addOptions({ filesOption, sizeOption, runsOption, dirOption, noBigOption });
    parser.process(app);

    const int files = std::max(1, parser.value(filesOption).toInt());
    const qint64 total = std::max<qint64>(1, parser.value(sizeOption).toLongLong()) * MiB;
    const int runs = std::max(1, parser.value(runsOption).toInt());
    QTemporaryDir temporary(parser.isSet(dirOption) ? parser.value(dirOption) + QStringLiteral("/bench_extract-XXXXXX")
                                                     : QDir::tempPath() + QStringLiteral("/bench_extract-XXXXXX"));
    if (!temporary.isValid()) {
        std::fprintf(stderr, "no working folder\n");
        return 2;
    }
    const QString work = temporary.path();

    QList<FileEntry> entries;
    const qint64 each = (total / files) & ~qint64(7);
    for (int i = 0; i < files; ++i)
        entries.append({ QStringLiteral("Norvanta Topo/tiles/%1/%2.img").arg(i / 100, 2, 10, QLatin1Char('0')).arg(i), each });
    const QString archive = work + QStringLiteral("/map_file.zip");
    QElapsedTimer clock;
    clock.start();
    if (!writeArchive(archive, entries, true)) {
        std::fprintf(stderr, "could not write the archive\n");
        return 2;
    }
    std::printf("archive written in %.1f s: %.0f MiB\n", clock.elapsed() / 1000.0, QFileInfo(archive).size() / double(MiB));
    bool ok = compare("Deflated ZIP", archive, work, each * files, runs, true);
    QFile::remove(archive);

    if (!parser.isSet(noBigOption)) {
        const QString big = work + QStringLiteral("/big.zip");
        const QList<FileEntry> bigSpecs { { QStringLiteral("Norvanta Big/first.img"), 64 * MiB },
                                         { QStringLiteral("Norvanta Big/huge.img"), 4 * 1024 * MiB + 3 * MiB },
                                         { QStringLiteral("Norvanta Big/last.img"), 3 * MiB } };
        clock.restart();
        if (!writeArchive(big, bigSpecs, false)) {
            std::fprintf(stderr, "could not write the big archive\n");
            return 2;
        }
        std::printf("big archive written in %.1f s: %.0f MiB\n", clock.elapsed() / 1000.0, QFileInfo(big).size() / double(MiB));
        const qint64 bigBytes = (64 + 4 * 1024 + 3 + 3) * MiB;
        ok = compare("Stored ZIP64 archive over 4 GiB", big, work, bigBytes, 1, false) && ok;
        const bool bigOk = checkBigArchive(big, work);
        std::printf("  entries past 4 GiB unpacked whole: %s\n", bigOk ? "yes" : "NO");
        ok = ok && bigOk;
    }
    return ok ? 0 : 1;
}
