#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// The program itself, built beside the tests, as a process of its own with the test's
// environment as it is now (its home, its service, its simulated drives): for what only another
// process of the wizard shows. Killed, if still running, when the object goes.
class WizardProcess
{
public:
    WizardProcess();
    ~WizardProcess();
    WizardProcess(const WizardProcess&) = delete;
    WizardProcess& operator=(const WizardProcess&) = delete;

    static QString programPath();
    bool start();
    // Waits until the process has ended, with this thread's event loop turning meanwhile (the
    // process may be waiting for an answer from this one). False when it still runs.
    bool waitForExit(int timeoutMs);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    bool exitedNormally() const { return m_process.exitStatus() == QProcess::NormalExit; }
    int exitCode() const { return m_process.exitCode(); }
    qint64 pid() const { return m_process.processId(); }
    // Ends it at once, as a crash or the task manager would.
    void kill();
    // What it wrote so far, both channels.
    QByteArray output();

private:
    QProcess m_process;
    QByteArray m_output;
};
