#include "app/mainwindow.h"
#include "app/startup.h"
#include "core/core.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // The toolkit's TLS warnings are noise for the user.
    qputenv("QT_LOGGING_RULES", "qt.network.ssl.warning=false");
    QApplication app(argc, argv);
    setUpApplicationLook(app);
    Core::instance();
    finishInterruptedInstallation();

    auto* window = new MainWindow;
    window->show();
    const int result = app.exec();
    delete window;
    return result;
}
