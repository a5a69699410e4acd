#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A map as the tests' tables write it: "folder|id|sub-product name".
struct MapEntry
{
    QString folder, id, name;
    static MapEntry parse(const QString& text);
    // The Info.xml such a map folder holds.
    QByteArray infoXml() const;
};

// Every file below `root` with its content, "relative/path=content", sorted.
QStringList filesWithContent(const QString& root);
