#pragma once

#include <QByteArray>
#include <QString>

// The vendor's document about the wizard's releases: the newest version, the oldest one still
// allowed and the Windows download page. Each text is trimmed; a missing one is empty.
struct VersionDocument
{
    QString current;
    QString minimum;
    QString urlWindows;

    // Reads what it can: the elements are found by local name anywhere, the last one of a name
    // wins, and the reading stops at the first error (a child inside one of the three elements,
    // or XML that is not well-formed) keeping everything read until then.
    static VersionDocument read(const QByteArray& body);
};
