/*
 * Replaces the process-wide drive backend and the Wine executable by what the environment names,
 * and puts the earlier ones back on destruction.
 */
#include "simulation/environmentsimulation.h"

#include "simulation/drivefolder.h"

#ifndef Q_OS_WIN
#include "platform/wine.h"
#endif

#include <QtGlobal>

namespace simulation {

EnvironmentSimulation::EnvironmentSimulation()
{
    const QString folder = qEnvironmentVariable("CARTAVOLTA_SIMULATED_DRIVES");
    if (!folder.isEmpty()) {
        m_drives = std::make_unique<DriveFolder>(folder);
        m_previousDrives = platform::installDriveBackend(m_drives.get());
    }
#ifndef Q_OS_WIN
    const QString wine = qEnvironmentVariable("CARTAVOLTA_WINE");
    if (!wine.isEmpty()) {
        m_previousWine = platform::useWineExecutable(wine);
        m_choseWine = true;
    }
#endif
}

EnvironmentSimulation::~EnvironmentSimulation()
{
    // Runs before m_drives is freed, so the platform is not left pointing at a dead backend; null
    // means nothing was installed.
    if (m_drives)
        platform::installDriveBackend(m_previousDrives);
#ifndef Q_OS_WIN
    if (m_choseWine)
        platform::useWineExecutable(m_previousWine);
#endif
}

} // namespace simulation
