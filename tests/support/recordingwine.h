#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Takes Wine's place for a test: CARTAVOLTA_WINE names a small script that appends the program
// it was asked to run to a record file and ends at once. The previous value comes back when the
// object goes.
class RecordingWine
{
public:
    RecordingWine();
    ~RecordingWine();
    RecordingWine(const RecordingWine&) = delete;
    RecordingWine& operator=(const RecordingWine&) = delete;

    bool isValid() const { return m_valid; }
    // One line per start, the arguments the script got, in order.
    QStringList runs() const;
    // Waits until at least `count` starts were recorded (the script runs detached).
    bool waitForRuns(int count, int timeoutMs = 10000) const;

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
    bool m_hadPrevious = false;
    QByteArray m_previous;
};
