#include "platform/md5.h"

#include <QCryptographicHash>
#include <QTest>

#include <algorithm>

namespace {

// Bytes that differ from one position to the next and do not repeat within a hash block, so
// that a piece lost, repeated or fed out of order changes the digest.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((quint32(i) * 2654435761u) >> 13);
    return bytes;
}

QByteArray qtMd5(const QByteArray& content)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Md5);
}

QByteArray bytesOf(const platform::Md5Digest::Bytes& digest)
{
    return QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size()));
}

// Feeds `content` in pieces of `chunk` bytes (the last one shorter).
QByteArray digestInPieces(const QByteArray& content, qsizetype chunk)
{
    platform::Md5Digest digest;
    for (qsizetype at = 0; at < content.size(); at += chunk)
        digest.addData(content.constData() + at, size_t(std::min(chunk, content.size() - at)));
    return digest.isValid() ? bytesOf(digest.finish()) : QByteArray();
}

}

// The system's MD5 against Qt's on the published vectors and on large input fed in pieces.
class TestMd5Digest : public QObject
{
    Q_OBJECT

private slots:
    void knownVectors_data();
    void knownVectors();
    void pieces_data();
    void pieces();
    void startsAgainAfterFinish();
};

void TestMd5Digest::knownVectors_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("hex");

    QTest::newRow("empty") << QByteArray() << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("abc") << QByteArray("abc") << "900150983cd24fb0d6963f7d28e17f72";
    // 80 bytes: the padding takes a block of its own.
    QTest::newRow("digits, two blocks")
        << QByteArray("12345678901234567890123456789012345678901234567890123456789012345678901234567890")
        << "57edf4a22be3c955ac49da2e2107b67a";
    const QByteArray large = pattern(7 * 1024 * 1024 + 13);
    QTest::newRow("7 MiB and 13 bytes") << large << QString::fromLatin1(qtMd5(large).toHex());
}

void TestMd5Digest::knownVectors()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, hex);

    platform::Md5Digest digest;
    digest.addData(content.constData(), size_t(content.size()));
    QVERIFY(digest.isValid());
    const platform::Md5Digest::Bytes result = digest.finish();
    QCOMPARE(QString::fromStdString(platform::Md5Digest::toHex(result)), hex);
    QCOMPARE(bytesOf(result), qtMd5(content));
}

void TestMd5Digest::pieces_data()
{
    QTest::addColumn<qsizetype>("chunk");
    // Pieces that end inside a 64-byte block, on its edge and across many blocks.
    QTest::newRow("1 byte") << qsizetype(1);
    QTest::newRow("3 bytes") << qsizetype(3);
    QTest::newRow("63 bytes") << qsizetype(63);
    QTest::newRow("64 bytes") << qsizetype(64);
    QTest::newRow("65 bytes") << qsizetype(65);
    QTest::newRow("4097 bytes") << qsizetype(4097);
    QTest::newRow("1 MiB and 7 bytes") << qsizetype(1024 * 1024 + 7);
}

void TestMd5Digest::pieces()
{
    QFETCH(qsizetype, chunk);
    const QByteArray content = pattern(3 * 1024 * 1024 + 5);
    QCOMPARE(digestInPieces(content, chunk), qtMd5(content));
}

void TestMd5Digest::startsAgainAfterFinish()
{
    platform::Md5Digest digest;
    const QByteArray first = pattern(100000);
    digest.addData(first.constData(), size_t(first.size()));
    QCOMPARE(bytesOf(digest.finish()), qtMd5(first));
    digest.addData("abc", 3);
    QCOMPARE(QString::fromStdString(platform::Md5Digest::toHex(digest.finish())),
             QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    QCOMPARE(QString::fromStdString(platform::Md5Digest::toHex(digest.finish())),
             QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
}

QTEST_GUILESS_MAIN(TestMd5Digest)
#include "tst_md5digest.moc"
