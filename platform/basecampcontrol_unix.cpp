#include "platform/basecampcontrol.h"
#include "platform/wine.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace platform {
namespace {

constexpr int StartLimitMs = 30000;
constexpr int EndLimitMs = 30000;
const char* const SettingsKey = "HKCU\\Software\\Garmin\\BaseCamp\\Settings";

// Runs a program of the Wine prefix and waits for it; -1 when it did not start or end in time.
int runUnderWine(const QStringList& arguments)
{
    const QString wine = wineExecutable();
    if (wine.isEmpty())
        return -1;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessEnvironment(wineEnvironment());
    process.start(wine, arguments);
    if (!process.waitForStarted(StartLimitMs))
        return -1;
    if (!process.waitForFinished(EndLimitMs))
        return -1;  // the destructor ends it
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

void closeBaseCamp()
{
    runUnderWine({ QStringLiteral("taskkill"), QStringLiteral("/im"), QStringLiteral("BaseCamp.exe"),
                   QStringLiteral("/f") });
}

bool writeBaseCampDetailSetting()
{
    const QString key = QString::fromLatin1(SettingsKey);
    // "reg add" would create a missing key; only one BaseCamp made is written.
    if (runUnderWine({ QStringLiteral("reg"), QStringLiteral("query"), key }) != 0)
        return false;
    return runUnderWine({ QStringLiteral("reg"), QStringLiteral("add"), key, QStringLiteral("/v"),
                          QStringLiteral("Detail"), QStringLiteral("/t"), QStringLiteral("REG_BINARY"),
                          QStringLiteral("/d"), QStringLiteral("07000000"), QStringLiteral("/f") })
        == 0;
}

} // namespace platform
