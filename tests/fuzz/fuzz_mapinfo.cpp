// The Info.xml readers behind the installed-map checks: the map's ID and its version.
#include "core/core.h"
#include "fuzzsupport.h"

#include <QFile>
#include <QVersionNumber>

namespace {

QString infoXml;

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    infoXml = QFile::decodeName(QByteArray::fromStdString((fuzz::scratchFolder("fuzz_mapinfo") / "Info.xml").string()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ_CHECK(fuzz::writeFile(QFile::encodeName(infoXml).toStdString(), data, size), "Info.xml is written");

    const int id = Core::readMapId(infoXml);
    FUZZ_CHECK(id == -1 || id >= 0, "an ID is a map's number or -1 for none");
    FUZZ_CHECK(Core::readMapId(infoXml) == id, "reading the ID is deterministic");

    const QVersionNumber version = Core::readMapVersion(infoXml);
    FUZZ_CHECK(version.segmentCount() <= 3, "a version has at most three parts");
    for (int segment : version.segments())
        FUZZ_CHECK(segment >= 0, "no negative version segment");
    // The pages show the text and compare what it reads back as.
    FUZZ_CHECK(QVersionNumber::fromString(version.toString()) == version, "the shown version reads back the same");
    return 0;
}
