#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Takes the place of Wine for one test: CARTAVOLTA_WINE names a script that records every call
// (its arguments, one call a line) and plays Wine's "reg query" for BaseCamp's settings key, which
// succeeds only while the test says the key exists. The previous CARTAVOLTA_WINE comes back when
// the object goes.
class WineRecorder
{
public:
    WineRecorder();
    ~WineRecorder();
    WineRecorder(const WineRecorder&) = delete;
    WineRecorder& operator=(const WineRecorder&) = delete;

    void setRegistryKeyExists(bool exists);
    // Every call so far, the arguments of one call joined by single spaces.
    QStringList calls() const;

    // Points CARTAVOLTA_WINE at a program that does not exist: nothing can be started.
    static void makeUnavailable();

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_wasSet = false;
};
