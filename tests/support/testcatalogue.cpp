/*
 * Lays out a catalogue in a temporary folder: a version document, one JSON file per product key,
 * and the files offered for download. The constructor makes a usable catalogue without products,
 * and the other methods add to it or replace what is there. A write that fails aborts the test
 * run, so a test never goes on with a catalogue that is only partly written.
 */
#include "testcatalogue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUrl>

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("TestCatalogue: cannot write %s", qPrintable(path));
}

// The service finds a product by its key percent-encoded as the file name.
QString productFileName(const QString& productKey)
{
    // Encoding keeps any key to a single file name: "a/b 1" becomes "a%2Fb%201.json" instead of a
    // file in a subfolder.
    return QString::fromLatin1(QUrl::toPercentEncoding(productKey)) + QStringLiteral(".json");
}

} // namespace

TestCatalogue::TestCatalogue()
{
    if (!m_dir.isValid())
        qFatal("TestCatalogue: no temporary folder");
    QDir(path()).mkpath(QStringLiteral("products"));
    QDir(path()).mkpath(QStringLiteral("files"));
    // A default that lets a test skip this step; a later setVersionDocument overwrites it.
    setVersionDocument("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<cartavolta><current>2.2.9</current><minimum>2.2.9</minimum></cartavolta>\n");
}

QString TestCatalogue::path() const
{
    return m_dir.path();
}

void TestCatalogue::setVersionDocument(const QByteArray& xml)
{
    writeFile(path() + QStringLiteral("/info.xml"), xml);
}

void TestCatalogue::addProduct(const QString& productKey, const QJsonObject& product)
{
    addRawProduct(productKey, QJsonDocument(product).toJson(QJsonDocument::Indented));
}

// The body is written byte for byte, with no check that it is JSON, so a test can also serve a
// malformed answer.
void TestCatalogue::addRawProduct(const QString& productKey, const QByteArray& body)
{
    writeFile(path() + QStringLiteral("/products/") + productFileName(productKey), body);
}

QString TestCatalogue::addFile(const QString& relativePath, const QByteArray& content)
{
    writeFile(filePath(relativePath), content);
    // This is the path below the service's root address, not the place on disk: "maps/a.zip" gives
    // "/files/maps/a.zip". filePath gives the location on disk.
    return QStringLiteral("/files/") + relativePath;
}

QString TestCatalogue::addFileOfSize(const QString& relativePath, qint64 size)
{
    const QString file = filePath(relativePath);
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    // Only the length is set, so the content reads as zeros and a large download needs no buffer
    // in memory.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || !out.resize(size))
        qFatal("TestCatalogue: cannot make %s of %lld bytes", qPrintable(file), size);
    return QStringLiteral("/files/") + relativePath;
}

QString TestCatalogue::filePath(const QString& relativePath) const
{
    return path() + QStringLiteral("/files/") + relativePath;
}

QString TestCatalogue::md5Of(const QByteArray& content)
{
    // The result is 32 lowercase hexadecimal digits, also for empty content.
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
}
