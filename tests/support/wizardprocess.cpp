/*
 * Runs the built program as a child process for a test and gathers everything it writes, errors
 * included, into one buffer.
 */
#include "wizardprocess.h"

#include <QTest>

WizardProcess::WizardProcess()
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

WizardProcess::~WizardProcess()
{
    kill();
}

QString WizardProcess::programPath()
{
    return qEnvironmentVariable("CARTAVOLTA_BUILD_DIR") + QStringLiteral("/cartavolta");
}

bool WizardProcess::start()
{
    m_process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    m_process.start(programPath(), {});
    return m_process.waitForStarted(30000);
}

bool WizardProcess::waitForExit(int timeoutMs)
{
    return QTest::qWaitFor([this] { return !isRunning(); }, timeoutMs);
}

void WizardProcess::kill()
{
    if (!isRunning())
        return;
    m_process.kill();
    m_process.waitForFinished(30000);
}

QByteArray WizardProcess::output()
{
    // readAll() takes the text out of the process, so it is added to m_output and a second call
    // still returns the whole of it.
    m_output += m_process.readAll();
    return m_output;
}
