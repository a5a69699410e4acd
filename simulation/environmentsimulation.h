#pragma once

#include <QString>

#include <memory>

namespace platform {
class DriveBackend;
}

namespace simulation {

class DriveFolder;

// What the test and demo builds of the program take from their environment at start-up, in
// place of the machine's own, for as long as the object lives:
//   CARTAVOLTA_SIMULATED_DRIVES  a folder of simulated drives (simulation/drivefolder.h) answers
//                                every drive query; scripts/simulated-card inserts and pulls cards
//   CARTAVOLTA_WINE              the executable Garmin's programs are run through, instead of
//                                "wine" from the PATH (not on Windows, where there is no Wine)
// An unset or empty variable leaves the machine's own in place. What was in place before comes
// back when the object goes. A package build has none of this: the program reads neither variable.
class EnvironmentSimulation
{
public:
    EnvironmentSimulation();
    ~EnvironmentSimulation();
    EnvironmentSimulation(const EnvironmentSimulation&) = delete;
    EnvironmentSimulation& operator=(const EnvironmentSimulation&) = delete;

    // The simulated drives installed, or null.
    const DriveFolder* drives() const { return m_drives.get(); }

private:
    std::unique_ptr<DriveFolder> m_drives;
    const platform::DriveBackend* m_previousDrives = nullptr;
    bool m_choseWine = false;
    QString m_previousWine;
};

} // namespace simulation
