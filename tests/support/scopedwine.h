#pragma once

#include <QString>

// Chooses the executable the wizard runs Windows programs through (platform/wine.h) for one
// scope, putting back the one chosen before after. An empty path: "wine" from the PATH.
class ScopedWine
{
public:
    explicit ScopedWine(const QString& path);
    ~ScopedWine();
    ScopedWine(const ScopedWine&) = delete;
    ScopedWine& operator=(const ScopedWine&) = delete;

    // A path where no program is: nothing can be started through Wine.
    static QString missing() { return QStringLiteral("/nonexistent/wine-is-not-here"); }
    // Chooses `path` until the innermost ScopedWine goes, which puts back what it found.
    static void choose(const QString& path);

private:
    QString m_previous;
};
