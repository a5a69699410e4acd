#include "app/mainwindow.h"
#include "app/singleinstance.h"
#include "app/startup.h"
#include "core/core.h"
#include "core/languages.h"
#include "platform/fileworkqueue.h"

#include <QApplication>
#include <QLocale>

#ifdef CARTAVOLTA_WITH_SIMULATION
#include "simulation/environmentsimulation.h"
#endif

int main(int argc, char* argv[])
{
#ifdef CARTAVOLTA_WITH_SIMULATION
    // Test and demo builds: simulated cards and a stand-in Wine when the environment names them,
    // in place before anything looks at a drive, for the whole run.
    const simulation::EnvironmentSimulation simulation;
#endif
    // The toolkit's TLS warnings are noise for the user.
    qputenv("QT_LOGGING_RULES", "qt.network.ssl.warning=false");
    // The wizard takes no options, and the toolkit's own (-reverse, -platform, -style...) are
    // not the user's to set: it behaves the same whatever it is started with.
    static char programName[] = "cartavolta";
    int toolkitArgc = 1;
    char* toolkitArgv[] = { argc > 0 && argv[0] ? argv[0] : programName, nullptr };
    QApplication app(toolkitArgc, toolkitArgv);
    setUpApplicationLook(app);

    // A second start leaves the running wizard's work alone: nothing below runs for it, not even
    // the recovery of what looks like an interrupted installation (it may be the first one's).
    SingleInstance instance;
    if (!instance.acquire()) {
        if (!instance.askRunningToRaise()) {
            registerFonts();
            loadTranslations(Languages::forLocale(QLocale::system()).code);
            SingleInstance::tellAlreadyRunning();
        }
        return 0;
    }
    Core::instance();
    finishInterruptedInstallation();

    auto* window = new MainWindow;
    QObject::connect(&instance, &SingleInstance::raiseRequested, window, [window] {
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window->show();
        window->raise();
        window->activateWindow();
        // A popup that is open stays in front of the window it belongs to.
        if (QWidget* popup = QApplication::activeModalWidget()) {
            popup->raise();
            popup->activateWindow();
        }
    });
    window->show();
    const int result = app.exec();
    delete window;
    // The lock is let go only once the removals the pages left queued are done: a start that
    // took it over meanwhile would clear under their feet.
    platform::FileWorkQueue::instance()->waitUntilDone();
    return result;
}
