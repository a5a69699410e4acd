#pragma once

#include "scopedwine.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Takes the place of Wine for one test: the wizard runs a script that records every call (its
// arguments, one call a line) and plays Wine's "reg query" for BaseCamp's settings key, which
// succeeds only while the test says the key exists. The Wine chosen before comes back when the
// object goes.
class WineRecorder
{
public:
    WineRecorder();
    WineRecorder(const WineRecorder&) = delete;
    WineRecorder& operator=(const WineRecorder&) = delete;

    // False when the script could not be written: nothing is recorded then.
    bool isValid() const { return m_valid; }
    void setRegistryKeyExists(bool exists);
    // Every call so far, the arguments of one call joined by single spaces.
    QStringList calls() const;
    // Waits until at least `count` calls were recorded, for programs the wizard starts detached.
    bool waitForCalls(int count, int timeoutMs = 10000) const;

    // Chooses a Wine that does not exist, until the object goes: nothing can be started.
    static void makeUnavailable();

private:
    bool writeScript() const;
    QString scriptPath() const;

    QTemporaryDir m_dir;
    bool m_valid;
    ScopedWine m_wine;
};
