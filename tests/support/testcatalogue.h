#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

// A catalogue for cartavolta-service in a temporary folder, made for one test and removed with
// it. It starts with a version document that asks for no update (current and minimum 2.2.9).
// Layout: products/<key>.json, info.xml, files/... (see service/README.md).
class TestCatalogue
{
public:
    TestCatalogue();
    TestCatalogue(const TestCatalogue&) = delete;
    TestCatalogue& operator=(const TestCatalogue&) = delete;

    QString path() const;
    void setVersionDocument(const QByteArray& xml);
    // Download addresses may be relative to the service ("/files/x.zip").
    void addProduct(const QString& productKey, const QJsonObject& product);
    // Any body at all, for descriptions that are not valid JSON.
    void addRawProduct(const QString& productKey, const QByteArray& body);
    // Writes files/<relativePath>; returns the address to put into a product ("/files/...").
    QString addFile(const QString& relativePath, const QByteArray& content);
    // A file of zero bytes of the given size, sparse on disk, for big-file tests.
    QString addFileOfSize(const QString& relativePath, qint64 size);
    QString filePath(const QString& relativePath) const;

    static QString md5Of(const QByteArray& content); // lower-case hex

private:
    QTemporaryDir m_dir;
};
