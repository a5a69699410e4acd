/*
 * Checks that a four-part version number is read out of Windows program images, and that damaged
 * or foreign input gives no version. Images are built by the PeFixture helpers or from seeded
 * random bytes, then go to the parser in memory or, through a temporary folder, to the file
 * reader. The table-driven tests compare the outcome as text, while the truncation and corruption
 * loops only ask whether a version came back.
 */
#include "platform/fileversion.h"
#include "pefixture.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using PeFixture::Variant;

// Lets QVariant carry the enum, which the Variant test columns need. It has to stay outside the
// namespaces and ahead of the first addColumn<Variant>.
Q_DECLARE_METATYPE(PeFixture::Variant)

namespace {

std::optional<platform::FileVersion> parse(const QByteArray& image)
{
    return platform::parsePeFileVersion(reinterpret_cast<const unsigned char*>(image.constData()),
                                        std::size_t(image.size()));
}

QString describe(const std::optional<platform::FileVersion>& v)
{
    if (!v)
        return QStringLiteral("none");
    return QStringLiteral("%1.%2.%3.%4").arg(v->major).arg(v->minor).arg(v->patch).arg(v->build);
}

QByteArray randomBytes(quint32 seed, int size)
{
    // A fixed seed repeats the same bytes on every run, so a failing row can be reproduced.
    QRandomGenerator generator(seed);
    QByteArray bytes(size, '\0');
    // bounded(256) excludes its upper end, so the values run from 0 to 255.
    for (char& b : bytes)
        b = char(generator.bounded(256));
    return bytes;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data is not a test
// itself but fills the rows for the slot it is named after.
class FileVersionTest : public QObject {
    Q_OBJECT

private slots:
    void readsVersion_data();
    void readsVersion();
    void rejectsHostileImage_data();
    void rejectsHostileImage();
    void rejectsEveryTruncation_data();
    void rejectsEveryTruncation();
    void survivesCorruptedBytes();
    void rejectsMissingOrUnreadableFile_data();
    void rejectsMissingOrUnreadableFile();
};

void FileVersionTest::readsVersion_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("patch");
    QTest::addColumn<int>("build");

    QTest::newRow("4.6.2.0") << Variant::Valid << 4 << 6 << 2 << 0;
    QTest::newRow("4.6.2.77") << Variant::Valid << 4 << 6 << 2 << 77;
    QTest::newRow("all parts 65535") << Variant::Valid << 65535 << 65535 << 65535 << 65535;
    // The fixed version info packs two 16-bit parts into each 32-bit word: 1 and 256 become
    // 0x00010100, 4097 and 32768 become 0x10018000. Swapped halves, swapped bytes or a signed
    // reading of 0x8000 would each change the text.
    QTest::newRow("parts kept apart") << Variant::Valid << 1 << 256 << 4097 << 32768;
    // PE32+ has a longer optional header, with the data directories 112 bytes into it instead of
    // 96, so the resources are found only if the magic is respected.
    QTest::newRow("PE32+ 4.7.0.123") << Variant::Pe32Plus << 4 << 7 << 0 << 123;
}

void FileVersionTest::readsVersion()
{
    QFETCH(Variant, variant);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, patch);
    QFETCH(int, build);
    const QString expected = QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(patch).arg(build);

    const QByteArray image = PeFixture::build(quint16(major), quint16(minor), quint16(patch), quint16(build), variant);
    QCOMPARE(describe(parse(image)), expected);

    // The same through the file reader, below a folder name with spaces and non-ASCII letters.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Program Files (x86)/Garmin é/BaseCamp.exe"));
    QVERIFY(PeFixture::write(path, quint16(major), quint16(minor), quint16(patch), quint16(build), variant));
    QCOMPARE(describe(platform::readFileVersion(path.toStdString())), expected);
}

void FileVersionTest::rejectsHostileImage_data()
{
    QTest::addColumn<QByteArray>("image");

    const QByteArray valid = PeFixture::build(4, 6, 2, 0);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("MZ only") << QByteArray("MZ");
    QTest::newRow("random bytes") << randomBytes(1, 4096);
    QByteArray randomAfterMz = randomBytes(2, 4096);
    // With the DOS signature in place, the random bytes at 0x3C stand where the PE header offset
    // is stored.
    randomAfterMz.replace(0, 2, "MZ");
    QTest::newRow("random after MZ") << randomAfterMz;
    QTest::newRow("headers followed by random bytes") << valid.left(0x200) + randomBytes(3, 512);

    QByteArray peOffsetOutside = valid;
    // The PE header offset is a little-endian 32-bit value at 0x3C. Setting its top byte, at 0x3F,
    // to 0xFF makes it at least 0xFF000000, far past the end of the image.
    peOffsetOutside[0x3C] = char(0xF0);
    peOffsetOutside[0x3F] = char(0xFF);
    QTest::newRow("PE header offset beyond the file") << peOffsetOutside;
    QByteArray unknownMagic = valid;
    // The optional header starts at 0x58: PE header at 0x40, plus 4 signature bytes and 20 bytes
    // of file header. This changes the low byte of its magic.
    unknownMagic[0x58] = char(0x07);
    QTest::newRow("unknown optional header magic") << unknownMagic;

    QTest::newRow("bad signature") << PeFixture::build(4, 6, 2, 0, Variant::BadSignature);
    QTest::newRow("no resource section") << PeFixture::build(4, 6, 2, 0, Variant::NoResourceSection);
    QTest::newRow("no version resource") << PeFixture::build(4, 6, 2, 0, Variant::NoVersionResource);
    QTest::newRow("truncated fixed info") << PeFixture::build(4, 6, 2, 0, Variant::Truncated);
    QTest::newRow("resource section beyond the file") << PeFixture::build(4, 6, 2, 0, Variant::ResourceSectionOutOfFile);
    QTest::newRow("subdirectory outside the resources") << PeFixture::build(4, 6, 2, 0, Variant::SubdirectoryOutOfFile);
    QTest::newRow("version data outside every section") << PeFixture::build(4, 6, 2, 0, Variant::VersionDataOutOfFile);
    QTest::newRow("version data longer than its section") << PeFixture::build(4, 6, 2, 0, Variant::VersionDataTooLong);
}

void FileVersionTest::rejectsHostileImage()
{
    QFETCH(QByteArray, image);
    QCOMPARE(describe(parse(image)), QStringLiteral("none"));
}

void FileVersionTest::rejectsEveryTruncation_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::newRow("PE32") << Variant::Valid;
    QTest::newRow("PE32+") << Variant::Pe32Plus;
}

void FileVersionTest::rejectsEveryTruncation()
{
    QFETCH(Variant, variant);
    // The version block ends the image, so no shorter prefix still holds a whole version.
    const QByteArray image = PeFixture::build(4, 6, 2, 0, variant);
    // Without this check the loop below would also pass for an image that never parses at all.
    QVERIFY(parse(image));
    for (int length = 0; length < image.size(); ++length) {
        // An exact-size heap copy lets the address sanitizer see any read past the end.
        const QByteArray prefix(image.constData(), length);
        if (parse(prefix))
            QFAIL(qPrintable(QStringLiteral("a version was read from the first %1 bytes").arg(length)));
    }
}

void FileVersionTest::survivesCorruptedBytes()
{
    // Every single byte of a valid image replaced by values that turn offsets and counts
    // into large, negative-looking or flag-carrying numbers: parsing must stay in bounds.
    const QByteArray image = PeFixture::build(4, 6, 2, 0);
    int stillReadable = 0;
    for (int at = 0; at < image.size(); ++at) {
        for (const char value : {char(0x00), char(0x7F), char(0x80), char(0xFF)}) {
            // A fresh copy each time keeps the damage to one byte; the write below detaches it
            // from the valid image.
            QByteArray corrupted = image;
            corrupted[at] = value;
            if (parse(corrupted))
                ++stillReadable;
        }
    }
    // Bytes the parser never looks at (padding, unused header fields) keep the image readable.
    QVERIFY(stillReadable > 0);
}

void FileVersionTest::rejectsMissingOrUnreadableFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("missing file") << QStringLiteral("missing.exe") << QByteArray();
    QTest::newRow("folder") << QStringLiteral("folder.exe") << QByteArray();
    // An empty but non-null array, unlike the null ones above: the test creates a zero-length file
    // for it and no file for a null one.
    QTest::newRow("empty file") << QStringLiteral("empty.exe") << QByteArray("");
    QTest::newRow("text file") << QStringLiteral("readme.exe") << QByteArray("not a program\n");
}

void FileVersionTest::rejectsMissingOrUnreadableFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    if (name == QLatin1String("folder.exe")) {
        QVERIFY(QDir().mkpath(path));
    } else if (!content.isNull()) {
        // The file object ends with this block, which flushes and closes it before the reader
        // opens the path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QCOMPARE(describe(platform::readFileVersion(path.toStdString())), QStringLiteral("none"));
}

QTEST_GUILESS_MAIN(FileVersionTest)
#include "tst_fileversion.moc"
