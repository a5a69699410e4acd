/*
 * Builds a small, repeatable demo catalogue on disk. write drives one CatalogueWriter: it stores
 * the downloads under files/, gets back an address such as /files/sd/north/gmapsupp.img for each,
 * and places these addresses in the JSON products written under products/. Digests are computed by
 * reading the stored files back, so a download has to be written before the product that names it
 * is put together. A failed write does not stop the run: the writer keeps the first error and
 * write checks for it once, at the end.
 */
#include "samplecatalogue.h"

#include "zipwriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

// Deterministic filler that does not compress to nothing, so archives look like real maps.
std::string fakeData(const std::string& header, size_t size, std::uint32_t seed)
{
    // The header counts towards size, so the result is exactly size bytes long.
    std::string data = header;
    data.reserve(size);
    // A state of zero would stay zero through the shifts and fill the file with "A", so the lowest
    // bit is forced on. Seeds that differ only in that bit give the same letters: 12 and 13 both
    // start from 13.
    std::uint32_t state = seed | 1u;
    while (data.size() < size) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Only 26 letters are used, about 4.7 bits of information in each byte, so a compressor
        // can still shrink the filler to roughly 60 percent.
        data.push_back(static_cast<char>('A' + state % 26));
    }
    // Matters only when the header is longer than size: the loop then adds nothing and the header
    // is cut.
    data.resize(size);
    return data;
}

// The id and name go in without XML escaping, so a name must not hold "&" or "<". The name is also
// where the release shows: the 2024 and 2025 editions of a map have the same id and differ here in
// nothing else.
std::string mapInfoXml(int id, const std::string& name)
{
    // The text starts with the UTF-8 byte order mark, which has to stay ahead of the XML
    // declaration.
    return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<MapProduct xmlns=\"http://www.garmin.com/xmlschemas/MapProduct/v1\">\n"
           "  <Name>" + name + "</Name>\n"
           "  <DataVersion>2510</DataVersion>\n"
           "  <DataFormat>Original</DataFormat>\n"
           "  <ID>" + std::to_string(id) + "</ID>\n"
           "  <SubProduct>\n"
           "    <Name>" + name + "</Name>\n"
           "    <ID>1</ID>\n"
           "    <BaseMap>basemap.img</BaseMap>\n"
           "    <TDB>map.tdb</TDB>\n"
           "    <Directory>Product1</Directory>\n"
           "  </SubProduct>\n"
           "</MapProduct>\n";
}

// Writes below one root folder and remembers the first failure. Its methods carry on after an
// error and still return, so a returned address does not prove that the file was written; only
// ok() tells.
class CatalogueWriter
{
public:
    explicit CatalogueWriter(const QString& root) : m_root(root) {}

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }

    // Writes files/<relativePath>; returns the address to put into a product.
    QString file(const QString& relativePath, const QByteArray& content)
    {
        const QString path = m_root + QStringLiteral("/files/") + relativePath;
        writeFile(path, content);
        return QStringLiteral("/files/") + relativePath;
    }

    // Packs the entries in the order given and returns the archive's address, or an empty string
    // when its folder cannot be created.
    QString zip(const QString& relativePath, const std::initializer_list<std::pair<std::string, std::string>>& entries)
    {
        const QString path = m_root + QStringLiteral("/files/") + relativePath;
        if (!QDir().mkpath(QFileInfo(path).path()))
            return fail(QStringLiteral("cannot create folder for ") + path), QString();
        ZipWriter zip;
        bool ok = zip.open(path.toStdString());
        // A directory entry is added whenever the folder changes from one file to the next, so
        // files of one folder must stand together. Three files in a row under "Norvanta Topo Alps
        // North/" give one entry; split up, they would add it again.
        std::string lastFolder;
        for (const auto& [name, content] : entries) {
            // The folder keeps its trailing slash and is the whole path before the file name:
            // "a/b/c.txt" gives "a/b/", with no separate entry for "a/". "Read me.txt" has no
            // folder and adds none.
            const auto slash = name.rfind('/');
            const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
            if (ok && !folder.empty() && folder != lastFolder)
                ok = zip.addDirectory(folder);
            lastFolder = folder;
            ok = ok && zip.addFile(name, content);
        }
        // close() stands first so that it runs even after an entry failed; with the operands
        // swapped, a failure would skip it.
        ok = zip.close() && ok;
        if (!ok)
            fail(QStringLiteral("cannot write %1: %2").arg(path, QString::fromStdString(zip.errorString())));
        return QStringLiteral("/files/") + relativePath;
    }

    // Hashes the file as it lies on disk, in lowercase hex. The address is what file() or zip()
    // returned, and root plus address is the file's path again. A file that cannot be opened gives
    // an empty string and is not recorded as a failure here.
    QString md5Of(const QString& address) const
    {
        QFile file(m_root + address);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QCryptographicHash hash(QCryptographicHash::Md5);
        hash.addData(&file);
        return QString::fromLatin1(hash.result().toHex());
    }

    // The key becomes the file name as it is, without percent-encoding, so it may hold only
    // characters that need none, as the letters, digits and hyphens of the demo keys do.
    void product(const QString& key, const QJsonObject& product)
    {
        writeFile(m_root + QStringLiteral("/products/") + key + QStringLiteral(".json"),
                  QJsonDocument(product).toJson(QJsonDocument::Indented));
    }

    void writeFile(const QString& path, const QByteArray& content)
    {
        // The conditions run in order: the folder must exist before the file can be opened.
        // flush() pushes buffered bytes out now, so that a full disk is noticed here and not lost
        // when the file closes.
        QFile file(path);
        if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(content) != content.size() || !file.flush())
            fail(QStringLiteral("cannot write ") + path);
    }

private:
    void fail(const QString& error)
    {
        // Later errors are often consequences of the first, so only that one is kept for the
        // message.
        if (m_ok)
            m_error = error;
        m_ok = false;
    }

    QString m_root;
    bool m_ok = true;
    QString m_error;
};

// insert replaces a key that is already there, which lets a copied product take another version:
// "latest_version" with 2024, 3, 0 overwrites the 2025, 1, 0 it got from common.
void setVersion(QJsonObject& product, const char* prefix, int major, int minor, int update)
{
    product.insert(QLatin1String(prefix) + QLatin1String("_major"), major);
    product.insert(QLatin1String(prefix) + QLatin1String("_minor"), minor);
    product.insert(QLatin1String(prefix) + QLatin1String("_update"), update);
}

} // namespace

namespace SampleCatalogue {

bool write(const std::string& folder)
{
    // A relative folder is resolved against the current directory once, here.
    CatalogueWriter out(QDir(QString::fromStdString(folder)).absolutePath());

    const QString baseCamp = out.file(QStringLiteral("basecamp/BaseCampInstaller.exe"),
                                      QByteArray::fromStdString(fakeData("MZ stand-in installer\n", 64 * 1024, 7)));

    // Two map folders named like the vendor's, plus a stray file the installation must ignore.
    const std::string north = "Norvanta Topo Alps North";
    const std::string south = "Norvanta Topo Alps South";
    // The leading space joins the release to the map name. Folder names leave the release out, so
    // both editions unpack to the same folders.
    const std::string release = " 2025.1.0";
    const QString pcMap = out.zip(QStringLiteral("maps/norvanta-topo-alps-2025.1.zip"), {
        {north + "/Info.xml", mapInfoXml(4101, north + release)},
        {north + "/" + north + ".img", fakeData("NORVANTA MAP\n", 192 * 1024, 11)},
        {north + "/" + north + ".tdb", fakeData("NORVANTA TDB\n", 8 * 1024, 12)},
        {south + "/Info.xml", mapInfoXml(4102, south + release)},
        {south + "/" + south + ".img", fakeData("NORVANTA MAP\n", 160 * 1024, 13)},
        {south + "/" + south + ".tdb", fakeData("NORVANTA TDB\n", 8 * 1024, 14)},
        {"Read me.txt", "Thank you for choosing a Norvanta map.\n"},
    });
    // Last year's edition of the same two maps: installed first, it makes the 2025 map an update.
    const std::string lastRelease = " 2024.3.0";
    // Ids and entry names match the 2025 archive, while sizes and seeds differ, so the two
    // archives have different digests.
    const QString olderPcMap = out.zip(QStringLiteral("maps/norvanta-topo-alps-2024.3.zip"), {
        {north + "/Info.xml", mapInfoXml(4101, north + lastRelease)},
        {north + "/" + north + ".img", fakeData("NORVANTA MAP\n", 176 * 1024, 31)},
        {north + "/" + north + ".tdb", fakeData("NORVANTA TDB\n", 8 * 1024, 32)},
        {south + "/Info.xml", mapInfoXml(4102, south + lastRelease)},
        {south + "/" + south + ".img", fakeData("NORVANTA MAP\n", 144 * 1024, 33)},
        {south + "/" + south + ".tdb", fakeData("NORVANTA TDB\n", 8 * 1024, 34)},
    });
    const QString northCard = out.file(QStringLiteral("sd/north/gmapsupp.img"),
                                       QByteArray::fromStdString(fakeData("NORVANTA GMAPSUPP NORTH\n", 512 * 1024, 21)));
    const QString southCard = out.file(QStringLiteral("sd/south/gmapsupp.img"),
                                       QByteArray::fromStdString(fakeData("NORVANTA GMAPSUPP SOUTH\n", 384 * 1024, 22)));
    const QString gpsData = out.zip(QStringLiteral("gpsdata/norvanta-hiking-huts-2025.zip"), {
        {"Norvanta Hiking Huts/huts.gpx", "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"Norvanta\">"
                                          "<wpt lat=\"46.5\" lon=\"9.8\"><name>Alpine hut</name></wpt></gpx>\n"},
        {"Norvanta Hiking Huts/Read me.txt", "Copy huts.gpx into the GPX folder of your GPS unit.\n"},
    });

    // The two fid values repeat the ids given to mapInfoXml above; change them together.
    const QJsonObject pcSubproduct {
        {QStringLiteral("map"), pcMap},
        {QStringLiteral("md5"), out.md5Of(pcMap)},
        {QStringLiteral("fid"), QJsonArray {4101, 4102}},
        {QStringLiteral("remove_fid"), 3901},
    };
    // Fields shared by all the demo products. Each product starts as a copy, and changing a copy
    // leaves this object as it was.
    QJsonObject common {
        {QStringLiteral("basecamp_pc_download"), baseCamp},
        {QStringLiteral("basecamp_pc_md5"), out.md5Of(baseCamp)},
        {QStringLiteral("changelog_url"), QStringLiteral("/changelog")},
        {QStringLiteral("update_gps_firmware_url"), QStringLiteral("/gps-firmware")},
        {QStringLiteral("major_product_release_available"), false},
        {QStringLiteral("major_product_release_version"), 0},
    };
    setVersion(common, "latest_version", 2025, 1, 0);

    QJsonObject pc = common;
    pc.insert(QStringLiteral("product_name"), QStringLiteral("Norvanta Topo Alps 2025"));
    pc.insert(QStringLiteral("format"), QStringLiteral("PC"));
    pc.insert(QStringLiteral("subproducts_PC"), QJsonArray {pcSubproduct});
    out.product(QStringLiteral("DEMO-PC-2025"), pc);

    QJsonObject older = pc;
    older.insert(QStringLiteral("product_name"), QStringLiteral("Norvanta Topo Alps 2024"));
    setVersion(older, "latest_version", 2024, 3, 0);
    // map and md5 have to be replaced as a pair, or the digest would belong to the other archive.
    QJsonObject olderSubproduct = pcSubproduct;
    olderSubproduct.insert(QStringLiteral("map"), olderPcMap);
    olderSubproduct.insert(QStringLiteral("md5"), out.md5Of(olderPcMap));
    older.insert(QStringLiteral("subproducts_PC"), QJsonArray {olderSubproduct});
    out.product(QStringLiteral("DEMO-PC-2024"), older);

    QJsonObject sd = common;
    sd.insert(QStringLiteral("product_name"), QStringLiteral("Norvanta Topo Alps microSD 2025"));
    sd.insert(QStringLiteral("format"), QStringLiteral("SD"));
    // The card's own version lies behind the latest_version of 2025.1.0 taken from common, which
    // makes this product an update case.
    setVersion(sd, "sd_version", 2024, 2, 0);
    sd.insert(QStringLiteral("subproducts_SD"), QJsonArray {
        QJsonObject {{QStringLiteral("name"), QStringLiteral("Norvanta Topo Alps North microSD")},
                     {QStringLiteral("map"), northCard}, {QStringLiteral("md5"), out.md5Of(northCard)}},
        QJsonObject {{QStringLiteral("name"), QStringLiteral("Norvanta Topo Alps South microSD")},
                     {QStringLiteral("map"), southCard}, {QStringLiteral("md5"), out.md5Of(southCard)}},
    });
    sd.insert(QStringLiteral("subproducts_PC"), QJsonArray {pcSubproduct}); // the card's map, for BaseCamp
    out.product(QStringLiteral("DEMO-SD-2025"), sd);

    QJsonObject notice = pc;
    notice.insert(QStringLiteral("product_name"), QStringLiteral("Norvanta Topo Alps 2025 (notice)"));
    // ${BASE} is written out literally; nothing here expands it.
    notice.insert(QStringLiteral("notice"),
                  QStringLiteral("Our download servers move on 1 March. Read more in our "
                                 "<a href=\"${BASE}/en/support/learning-center/\">Learning Center</a>."));
    out.product(QStringLiteral("DEMO-NOTICE"), notice);

    QJsonObject withGpsData = pc;
    withGpsData.insert(QStringLiteral("product_name"), QStringLiteral("Norvanta Topo Alps 2025 with hiking huts"));
    withGpsData.insert(QStringLiteral("additional_gps_data_name"), QStringLiteral("Norvanta Hiking Huts"));
    withGpsData.insert(QStringLiteral("additional_gps_data_url"), gpsData);
    withGpsData.insert(QStringLiteral("additional_gps_data_instructions"), QStringLiteral("/gps-data-instructions"));
    out.product(QStringLiteral("DEMO-GPSDATA"), withGpsData);

    out.writeFile(QString::fromStdString(folder) + QStringLiteral("/info.xml"),
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                  "<cartavolta>\n"
                  "  <current>2.2.9</current>\n"
                  "  <minimum>2.2.9</minimum>\n"
                  "  <url_windows>${BASE}/cartavolta</url_windows>\n"
                  "</cartavolta>\n");

    // The one place where failures surface. Files written before or after the failed one stay on
    // disk.
    if (!out.ok()) {
        std::fprintf(stderr, "cartavolta-service: %s\n", qPrintable(out.error()));
        return false;
    }
    // This list is kept by hand and has to follow the product() calls above.
    std::printf("sample catalogue written to %s\n"
                "demo product keys:\n"
                "  DEMO-PC-2025   PC map, two map folders\n"
                "  DEMO-PC-2024   the same PC map, last year's 2024.3.0: install it, then DEMO-PC-2025 is an update\n"
                "  DEMO-SD-2025   two preprogrammed microSD cards (2024.2.0 -> 2025.1.0)\n"
                "  DEMO-NOTICE    PC map with a notice that holds a link\n"
                "  DEMO-GPSDATA   PC map with additional GPS data\n",
                folder.c_str());
    return true;
}

} // namespace SampleCatalogue
