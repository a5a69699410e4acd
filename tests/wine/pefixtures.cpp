// Writes the executables with version resources that tests/wine/tst_fileversion reads through the
// system's version API under Wine: pefixtures FOLDER
#include "pefixture.h"

#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    using PeFixture::Variant;
    const bool written =
        PeFixture::write(folder + QStringLiteral("BaseCamp-4.6.2.exe"), 4, 6, 2, 0)
        && PeFixture::write(folder + QStringLiteral("BaseCamp-4.6.1.exe"), 4, 6, 1, 9999)
        && PeFixture::write(folder + QStringLiteral("BaseCamp-64bit.exe"), 4, 7, 0, 3, Variant::Pe32Plus)
        && PeFixture::write(folder + QStringLiteral("bad-signature.exe"), 4, 6, 2, 0, Variant::BadSignature)
        && PeFixture::write(folder + QStringLiteral("no-version.exe"), 4, 6, 2, 0, Variant::NoVersionResource)
        // Greek: outside the ANSI code page of a Western system.
        && PeFixture::write(folder + QString::fromUtf8("Χάρτες/BaseCamp.exe"), 4, 6, 2, 0);
    if (!written)
        std::fprintf(stderr, "pefixtures: cannot write into %s\n", argv[1]);
    return written ? 0 : 1;
}
