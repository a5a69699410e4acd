// Writes a Wine prefix for the demo in which Garmin BaseCamp 4.6.2 and MapInstall are
// "installed", so the PC flow can be walked on a machine without them:
//   cartavolta-demo-prefix PREFIX
// The programs are small executables carrying only a version resource; they do not run.

#include "pefixture.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: cartavolta-demo-prefix PREFIX\n");
        return 2;
    }
    const QString garmin = app.arguments().at(1) + QStringLiteral("/drive_c/Program Files (x86)/Garmin/");
    const bool written = PeFixture::write(garmin + QStringLiteral("BaseCamp/BaseCamp.exe"), 4, 6, 2, 0)
        && PeFixture::write(garmin + QStringLiteral("MapInstall/MapInstall.exe"), 4, 3, 0, 0);
    if (!written) {
        std::fprintf(stderr, "cartavolta-demo-prefix: cannot write below %s\n", qPrintable(garmin));
        return 1;
    }
    return 0;
}
