/*
 * Tests drive discovery on three levels: the mount table parser, the simulated drive backend and
 * the system's own drives. The parser tests join the text of LaptopMountInfo with a fixture tree
 * that initTestCase builds once, so device numbers and names in the two must agree. The simulated
 * tests put a backend behind platform::drives() for the life of a SimulatedDrives object, which
 * puts the previous one back when it goes. The tests on the real system can't know which drives
 * exist, so they check time limits, exclusions and the answers for missing paths instead of exact
 * lists.
 */
#include "childprocess.h"
#include "platform/driveparse.h"
#include "platform/drives.h"
#ifndef Q_OS_WIN
#include "platform/timedcall.h"
#endif
#include "simulation/drivefolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace dp = platform::driveparse;

namespace {

// Creates missing parent folders first, so a caller can name a deep path in a tree that doesn't
// exist yet. A failed mkpath shows up as a failed open. Truncate makes a second write replace the
// first, which is how a simulated drive gets a new description.
bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// The target is stored as text and not resolved: a relative one is read from the link's own
// folder, and it need not exist. The by-label links rely on this, as no device nodes are made
// under devRoot(). An existing link is not replaced; the call then returns false.
bool makeLink(const QString& target, const QString& link)
{
    QDir().mkpath(QFileInfo(link).absolutePath());
    // The overload with an error code doesn't throw, so a failure comes back as false and the
    // caller's QVERIFY reports it.
    std::error_code error;
    std::filesystem::create_symlink(target.toStdString(), link.toStdString(), error);
    return !error;
}

// Keeps the order of the list, so comparing the result also checks the order in which roots are
// reported.
QStringList toQt(const std::vector<std::string>& list)
{
    QStringList out;
    for (const std::string& s : list)
        out << QString::fromStdString(s);
    return out;
}

// A laptop's /proc/self/mountinfo: system mounts, an internal NVMe disk, network shares, a snap
// loop device, and media under /media/anna.
const char* const LaptopMountInfo =
    "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw,errors=remount-ro\n"
    "23 22 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
    "24 22 0:22 / /sys rw,nosuid,nodev,noexec,relatime shared:2 - sysfs sysfs rw\n"
    "25 22 0:5 / /dev rw,nosuid,relatime shared:8 - devtmpfs udev rw,size=8000000k,mode=755\n"
    "26 22 0:25 / /run rw,nosuid,nodev,noexec,relatime shared:5 - tmpfs tmpfs rw,size=1600000k,mode=755\n"
    "27 22 259:3 / /home rw,relatime shared:30 - ext4 /dev/nvme0n1p3 rw\n"
    "28 22 7:0 / /snap/core/123 ro,nodev,relatime shared:40 - squashfs /dev/loop0 ro\n"
    "29 22 0:50 / /mnt/nas rw,relatime shared:50 - nfs4 nas:/export/maps rw,vers=4.2,addr=10.0.0.2\n"
    "30 22 0:51 / /mnt/share rw,relatime shared:51 - cifs //server/maps rw,vers=3.0\n"
    "31 26 179:1 / /media/anna/MAPCARD rw,nosuid,nodev,relatime shared:60 - vfat /dev/mmcblk0p1 rw,fmask=0022\n"
    "32 26 8:17 / /media/anna/STICK rw,nosuid,nodev,relatime shared:61 - exfat /dev/sdb1 rw\n"
    "33 26 8:33 / /media/anna/BACKUP rw,nosuid,nodev,relatime shared:62 - ext4 /dev/sdc1 rw\n"
    "34 26 8:49 / /media/anna/MY\\040MAPS rw,nosuid,nodev,relatime shared:63 - vfat /dev/sdd1 rw\n"
    "35 26 8:65 / /media/anna/LOCKED rw,nosuid,nodev,relatime shared:64 - vfat /dev/sde1 ro\n"
    "36 26 11:0 / /media/anna/DVD ro,nosuid,nodev,relatime shared:65 - iso9660 /dev/sr0 ro\n"
    "37 26 8:80 / /media/anna/GARMIN rw,nosuid,nodev,relatime shared:66 - vfat /dev/sdf rw\n"
    "38 22 259:2 /var/lib/docker/containers/1/hosts /etc/hosts rw,relatime - ext4 /dev/nvme0n1p2 rw\n"
    "39 26 0:60 / /media/anna/TMP rw,relatime - tmpfs tmpfs rw\n"
    "40 26 179:9 / /media/anna/EMMC rw,relatime - ext4 /dev/mmcblk1p1 rw\n"
    "41 26 8:97 / /media/anna/HIDDEN rw,relatime shared:70 - vfat /dev/sdg1 rw\n"
    "42 26 0:70 / /media/anna/HIDDEN rw,relatime - tmpfs tmpfs rw\n"
    "43 26 0:45 / /media/anna/BTRFS rw,relatime shared:71 - btrfs /dev/sdh1 rw,space_cache=v2\n";

} // namespace

// Qt Test runs the private slots in the order of declaration and calls each "_data" slot before
// the slot it is named after. A new test needs only a slot here and its definition.
class DrivesTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before the tests; if a check in it fails, Qt Test skips them, so no test meets a
    // half-built tree.
    void initTestCase();

    // The parser, on text and on fixture sysfs and /dev trees.
    void unescape_data();
    void unescape();
    void parsesMountInfoLines_data();
    void parsesMountInfoLines();
    void listsWholeBlockFileSystemsInMountOrder();
    void describesEachMount_data();
    void describesEachMount();
    void sourceNamingNoDeviceFindsNone_data();
    void sourceNamingNoDeviceFindsNone();

    // Simulated drives.
    void simulatedDrive_data();
    void simulatedDrive();
    void simulatedCardsComeAndGo();
    void simulatedFreeBytesDefaultToTheFolder();
    void simulatedOnlyAnswersForItsOwnDrives();
    void simulatedCardScript();

    // The system's own drives.
    void emptyRootAnswersNothing();
    void realDrivesAnswerPromptly();
    void overrunningQueryIsAbandoned();

private:
    // Removed with the test object. Tests only read it after initTestCase, so they don't depend on
    // each other's order.
    QTemporaryDir m_tree;
    QString sysRoot() const { return m_tree.filePath(QStringLiteral("sys")); }
    QString devRoot() const { return m_tree.filePath(QStringLiteral("dev")); }
    // diskNumbers is for a disk mounted as a whole, such as sr0, sdf or loop0. For a partitioned
    // disk it stays empty and just the partitions get number links.
    bool addDisk(const QString& devicePath, const QMap<QString, QByteArray>& attributes,
                 const QStringList& partitions, const QString& diskNumbers = QString());
};

// A disk below sys/devices with its attributes, its partitions as "name=MAJ:MIN", and the
// sys/dev/block and sys/class/block links the kernel makes.
bool DrivesTest::addDisk(const QString& devicePath, const QMap<QString, QByteArray>& attributes,
                         const QStringList& partitions, const QString& diskNumbers)
{
    // The last component of devicePath becomes the disk's name: ".../block/sdb" gives "sdb".
    const QString disk = sysRoot() + QStringLiteral("/devices/") + devicePath;
    const QString diskName = QFileInfo(disk).fileName();
    // Each later step runs only while ok is still true, so the first failure ends the work and
    // reaches the caller's QVERIFY.
    bool ok = QDir().mkpath(disk);
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        ok = ok && writeFile(disk + QLatin1Char('/') + it.key(), it.value() + '\n');
    // Both link folders, dev/block and class/block, lie two levels below sysRoot(), so
    // "../../devices/" leads back to the disk from either one.
    const QString relative = QStringLiteral("../../devices/") + devicePath;
    if (!diskNumbers.isEmpty())
        ok = ok && makeLink(relative, sysRoot() + QStringLiteral("/dev/block/") + diskNumbers);
    ok = ok && makeLink(relative, sysRoot() + QStringLiteral("/class/block/") + diskName);
    for (const QString& partition : partitions) {
        // "sdb1=8:17" splits into the name "sdb1" and the numbers "8:17".
        const QString name = partition.section(QLatin1Char('='), 0, 0);
        const QString numbers = partition.section(QLatin1Char('='), 1);
        // Writing this file also creates the partition's folder inside the disk's. Its content is
        // "1" even for nvme0n1p2, so a test can't rely on the partition number.
        ok = ok && writeFile(disk + QLatin1Char('/') + name + QStringLiteral("/partition"), "1\n");
        // Two links lead to the same folder: dev/block/8:17 finds the partition by its numbers,
        // class/block/sdb1 by its name. A lookup can thus fall back to the name when the numbers
        // lead nowhere.
        ok = ok && makeLink(relative + QLatin1Char('/') + name, sysRoot() + QStringLiteral("/dev/block/") + numbers);
        ok = ok && makeLink(relative + QLatin1Char('/') + name, sysRoot() + QStringLiteral("/class/block/") + name);
    }
    return ok;
}

void DrivesTest::initTestCase()
{
    QVERIFY(m_tree.isValid());
    // The USB disks have a "usb2" or "usb3" component in their path. For sdc this matters, as its
    // removable attribute is 0 just like that of the internal NVMe disk, yet it is expected to
    // count as removable.
    const QByteArray usbHost = "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0";
    // The built-in reader's SD card: the kernel calls it not removable, the card type tells.
    QVERIFY(addDisk(QStringLiteral("pci0000:00/0000:00:1c.0/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0"),
                    {{"removable", "0"}, {"device/type", "SD"}}, {"mmcblk0p1=179:1"}));
    // Soldered eMMC storage sits on the same bus but is type MMC.
    QVERIFY(addDisk(QStringLiteral("pci0000:00/0000:00:1c.1/mmc_host/mmc1/mmc1:0001/block/mmcblk1"),
                    {{"removable", "0"}, {"device/type", "MMC"}}, {"mmcblk1p1=179:9"}));
    // Vendor and model are padded with blanks, as SCSI devices report them, and addDisk ends each
    // value with a newline, so a reader of these attributes meets both.
    QVERIFY(addDisk(QString::fromLatin1(usbHost) + QStringLiteral("/block/sdb"),
                    {{"removable", "1"}, {"device/vendor", "SanDisk "}, {"device/model", "Cruzer Blade    "},
                     {"device/type", "0"}},
                    {"sdb1=8:17"}));
    // A USB hard disk says its medium is fixed.
    QVERIFY(addDisk(QStringLiteral("pci0000:00/0000:00:14.0/usb3/3-2/3-2:1.0/host7/target7:0:0/7:0:0:0/block/sdc"),
                    {{"removable", "0"}, {"device/vendor", "WD      "}, {"device/model", "Elements 25A2"}},
                    {"sdc1=8:33"}));
    // Has neither vendor, model nor label link: missing attributes must not stop the lookup, and
    // the label has to come from the mount point.
    QVERIFY(addDisk(QStringLiteral("pci0000:00/0000:00:14.0/usb2/2-3/2-3:1.0/host8/target8:0:0/8:0:0:0/block/sdd"),
                    {{"removable", "1"}}, {"sdd1=8:49"}));
    // "GARMIN" stands in the model only, in capitals, beside a generic vendor. sdf below has it in
    // the vendor in mixed case, so both fields and both spellings are covered.
    QVERIFY(addDisk(QStringLiteral("pci0000:00/0000:00:14.0/usb2/2-4/2-4:1.0/host9/target9:0:0/9:0:0:0/block/sde"),
                    {{"removable", "1"}, {"device/vendor", "Generic-"}, {"device/model", "GARMIN SD Card"}},
                    {"sde1=8:65"}));
    // Says removable like the USB sticks but is expected not to be offered; its device/type
    // differs from that of sdb. With no partitions, the number link goes to the disk itself.
    QVERIFY(addDisk(QStringLiteral("pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0/block/sr0"),
                    {{"removable", "1"}, {"device/type", "5"}}, {}, QStringLiteral("11:0")));
    // A GPS unit in mass-storage mode, formatted without a partition table.
    QVERIFY(addDisk(QStringLiteral("pci0000:00/0000:00:14.0/usb2/2-5/2-5:1.0/host10/target10:0:0/10:0:0:0/block/sdf"),
                    {{"removable", "1"}, {"device/vendor", "Garmin  "}, {"device/model", "Flash"}}, {},
                    QStringLiteral("8:80")));
    // Backs the HIDDEN mount. The device does exist, so HIDDEN is left out of the list because of
    // the mount over it and not for want of a disk.
    QVERIFY(addDisk(QStringLiteral("pci0000:00/0000:00:14.0/usb2/2-6/2-6:1.0/host11/target11:0:0/11:0:0:0/block/sdg"),
                    {{"removable", "1"}}, {"sdg1=8:97"}));
    // 8:113 differs on purpose from the 0:45 in the mount line of BTRFS. The number lookup finds
    // nothing there, and only the source "/dev/sdh1" leads to this disk.
    QVERIFY(addDisk(QStringLiteral("pci0000:00/0000:00:14.0/usb2/2-7/2-7:1.0/host12/target12:0:0/12:0:0:0/block/sdh"),
                    {{"removable", "1"}}, {"sdh1=8:113"}));
    // One internal disk with two partitions: p2 holds "/" and the bind-mounted file, p3 holds
    // /home.
    QVERIFY(addDisk(QStringLiteral("pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1"),
                    {{"removable", "0"}, {"device/model", "Samsung SSD 980 PRO 1TB"}},
                    {"nvme0n1p2=259:2", "nvme0n1p3=259:3"}));
    QVERIFY(addDisk(QStringLiteral("virtual/block/loop0"), {{"removable", "0"}}, {}, QStringLiteral("7:0")));

    // The link's name is the label and the link's target names the partition, so a label is found
    // by searching for the link that points at the device.
    const QString byLabel = devRoot() + QStringLiteral("/disk/by-label/");
    QVERIFY(makeLink(QStringLiteral("../../mmcblk0p1"), byLabel + QStringLiteral("MAPCARD")));
    QVERIFY(makeLink(QStringLiteral("../../sdb1"), byLabel + QStringLiteral("STICK")));
    // The one label here that differs from its mount point's name: BACKUP must come out as "Backup
    // Disk". It proves that the link is read and its hex escape decoded.
    QVERIFY(makeLink(QStringLiteral("../../sdc1"), byLabel + QStringLiteral("Backup\\x20Disk")));
    // Labels p2, not the p3 that holds /home. The expected label "home" shows that a sibling
    // partition's link is not taken.
    QVERIFY(makeLink(QStringLiteral("../../nvme0n1p2"), byLabel + QStringLiteral("system")));
}

void DrivesTest::unescape_data()
{
    QTest::addColumn<bool>("hex"); // false: the kernel's octal escapes
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("octal space") << false << QByteArray("/media/MY\\040MAPS") << QByteArray("/media/MY MAPS");
    // Three octal digits make one byte: \134 is 1*64 + 3*8 + 4 = 92, the backslash. The decoded
    // backslash must not start a new escape with the "d" after it.
    QTest::newRow("octal tab, newline, backslash")
        << false << QByteArray("a\\011b\\012c\\134d") << QByteArray("a\tb\nc\\d");
    // An escape needs all three digits. With two, the text is copied unchanged and nothing is read
    // past the end.
    QTest::newRow("octal cut short stays") << false << QByteArray("end\\04") << QByteArray("end\\04");
    // The two notations stay apart: a hex escape means nothing to the octal decoder.
    QTest::newRow("octal not digits stays") << false << QByteArray("a\\x20b") << QByteArray("a\\x20b");
    QTest::newRow("hex space") << true << QByteArray("Backup\\x20Disk") << QByteArray("Backup Disk");
    // Each escape yields one byte, not one character, so \xc3 and \xa9 together form a single
    // UTF-8 letter.
    QTest::newRow("hex slash and UTF-8")
        << true << QByteArray("A\\x2fB\\xc3\\xa9") << QByteArray("A/B\xc3\xa9");
    // Same rule as for octal: an incomplete or invalid escape stays as written and is neither
    // dropped nor half decoded.
    QTest::newRow("hex cut short stays") << true << QByteArray("end\\x2") << QByteArray("end\\x2");
    QTest::newRow("hex bad digit stays") << true << QByteArray("a\\xg0") << QByteArray("a\\xg0");
}

void DrivesTest::unescape()
{
    QFETCH(bool, hex);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    const std::string out = hex ? dp::unescapeHex(input.toStdString()) : dp::unescapeOctal(input.toStdString());
    // Compared as bytes, so a wrong byte can't be hidden by a conversion to QString.
    QCOMPARE(QByteArray::fromStdString(out), expected);
}

// Rows with valid set to false fill the other columns with placeholders; the test returns before
// it reads them.
void DrivesTest::parsesMountInfoLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("mountPoint");
    QTest::addColumn<QString>("fsRoot");
    QTest::addColumn<QString>("fsType");
    QTest::addColumn<QString>("source");
    QTest::addColumn<uint>("major");
    QTest::addColumn<uint>("minor");
    QTest::addColumn<bool>("readOnly");

    // The number of optional fields before the lone "-" varies: two here, none in the next row.
    // Type, source and options must therefore be counted from the separator. The file system root
    // /mnt1 comes before the mount point /mnt2.
    QTest::newRow("several optional fields")
        << QByteArray("36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 shared:7 - ext3 /dev/root rw,errors=continue")
        << true << "/mnt2" << "/mnt1" << "ext3" << "/dev/root" << 98u << 0u << false;
    QTest::newRow("no optional field")
        << QByteArray("36 35 8:17 / /media/x rw - vfat /dev/sdb1 rw") << true << "/media/x" << "/" << "vfat"
        << "/dev/sdb1" << 8u << 17u << false;
    // Fields have to be split at blanks before the escapes are decoded. The other way round, "MY
    // MAPS" would fall into two fields and shift the rest.
    QTest::newRow("escaped space in mount point and source")
        << QByteArray("40 26 8:49 / /media/anna/MY\\040MAPS rw shared:63 - vfat /dev/disk/by-label/MY\\040MAPS rw")
        << true << "/media/anna/MY MAPS" << "/" << "vfat" << "/dev/disk/by-label/MY MAPS" << 8u << 49u << false;
    QTest::newRow("read-only mount")
        << QByteArray("35 26 8:65 / /media/l ro,nosuid shared:64 - vfat /dev/sde1 ro") << true << "/media/l"
        << "/" << "vfat" << "/dev/sde1" << 8u << 65u << true;
    // Here only the options after the separator say "ro", while the mount itself says "rw". That
    // alone makes the volume read-only.
    QTest::newRow("read-only file system under a writable mount")
        << QByteArray("35 26 8:65 / /media/l rw,nosuid - vfat /dev/sde1 ro,fmask=0022") << true << "/media/l"
        << "/" << "vfat" << "/dev/sde1" << 8u << 65u << true;
    // "errors=remount-ro" ends in "ro" but doesn't make the volume read-only: options are compared
    // whole, between commas.
    QTest::newRow("'ro' only as part of another option")
        << QByteArray("35 26 8:65 / /media/l rw,nosuid - vfat /dev/sde1 rw,errors=remount-ro") << true
        << "/media/l" << "/" << "vfat" << "/dev/sde1" << 8u << 65u << false;
    // "/media/x//" becomes "/media/x", so one mount point has one spelling when it is looked up or
    // compared.
    QTest::newRow("trailing slashes of the mount point dropped")
        << QByteArray("36 35 8:17 / /media/x// rw - vfat /dev/sdb1 rw") << true << "/media/x" << "/"
        << "vfat" << "/dev/sdb1" << 8u << 17u << false;
    // A stray blank turns the fifth field into "media/x", which must drop the line and not give a
    // relative path.
    QTest::newRow("mount point not absolute") << QByteArray("36 35 8:17 / media/x rw - vfat /dev/sdb1 rw") << false
                                              << "" << "" << "" << "" << 0u << 0u << false;
    // Two blanks enclose an empty field, which then stands where the mount point belongs. If runs
    // of blanks were merged, "/media/x" would move up and the line would wrongly pass.
    QTest::newRow("mount point empty (doubled blank)")
        << QByteArray("36 35 8:17 /  /media/x rw - vfat /dev/sdb1 rw") << false << "" << "" << "" << "" << 0u << 0u
        << false;
    QTest::newRow("separator missing") << QByteArray("36 35 8:1 / /mnt rw shared:1 ext4 /dev/sda1 rw") << false
                                       << "" << "" << "" << "" << 0u << 0u << false;
    // The separator is there but only the type follows it; source and options are required too.
    QTest::newRow("fields after separator missing") << QByteArray("36 35 8:1 / /mnt rw shared:1 - ext4") << false
                                                    << "" << "" << "" << "" << 0u << 0u << false;
    QTest::newRow("bad device numbers") << QByteArray("36 35 8x1 / /mnt rw - ext4 /dev/sda1 rw") << false << ""
                                        << "" << "" << "" << 0u << 0u << false;
    // 4294967297 is 2^32 + 1. Cut down to 32 bits it would become 1 and name the real device 8:1,
    // so the line has to be refused.
    QTest::newRow("device number beyond 32 bits") << QByteArray("36 35 8:4294967297 / /mnt rw - ext4 /dev/sda1 rw")
                                                  << false << "" << "" << "" << "" << 0u << 0u << false;
    // Larger than 2^64 - 1, so the overflow has to be noticed while the digits are converted, not
    // in a range check afterwards.
    QTest::newRow("device number beyond 64 bits")
        << QByteArray("36 35 99999999999999999999:1 / /mnt rw - ext4 /dev/sda1 rw") << false << "" << "" << ""
        << "" << 0u << 0u << false;
    // Common number parsers accept a leading sign; here only digits may form a device number.
    QTest::newRow("signed device number") << QByteArray("36 35 +8:1 / /mnt rw - ext4 /dev/sda1 rw") << false << ""
                                          << "" << "" << "" << 0u << 0u << false;
    // An empty line among others is skipped without ending the parse.
    QTest::newRow("empty") << QByteArray("") << false << "" << "" << "" << "" << 0u << 0u << false;
}

void DrivesTest::parsesMountInfoLines()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);

    // The line among others, with Windows line ends, so one line's fields cannot run into the next.
    const std::string text = "1 0 0:1 / /first rw - tmpfs tmpfs rw\r\n" + line.toStdString()
        + "\r\n2 0 0:2 / /last rw - tmpfs tmpfs rw\n";
    const std::vector<dp::Mount> mounts = dp::parseMountInfo(text);
    // Two neighbours plus the line itself if it is valid. A bad line costs only itself: the first
    // and last mounts must survive it. The size is checked first, so front(), back() and mounts[1]
    // below refer to elements that exist.
    QCOMPARE(mounts.size(), std::size_t(valid ? 3 : 2));
    QCOMPARE(QString::fromStdString(mounts.front().mountPoint), QStringLiteral("/first"));
    QCOMPARE(QString::fromStdString(mounts.back().mountPoint), QStringLiteral("/last"));
    if (!valid)
        return;

    const dp::Mount& m = mounts[1];
    QTEST(QString::fromStdString(m.mountPoint), "mountPoint");
    QTEST(QString::fromStdString(m.fsRoot), "fsRoot");
    QTEST(QString::fromStdString(m.fsType), "fsType");
    QTEST(QString::fromStdString(m.source), "source");
    // The casts give QTEST exactly the type of the column, which it needs for the comparison.
    QTEST(uint(m.major), "major");
    QTEST(uint(m.minor), "minor");
    QTEST(m.readOnly, "readOnly");
}

void DrivesTest::listsWholeBlockFileSystemsInMountOrder()
{
    // Internal disks such as /home remain in this list, since volumeMounts does not judge whether
    // a drive is removable; isRemovable does that later. BTRFS stays too, although its major
    // number is 0 like that of the tmpfs mounts, so the number alone can't decide.
    const std::vector<dp::Mount> volumes = dp::volumeMounts(dp::parseMountInfo(LaptopMountInfo));
    QStringList points;
    for (const dp::Mount& v : volumes)
        points << QString::fromStdString(v.mountPoint);
    // Not "/", the pseudo file systems, the network shares, the bind-mounted file, the tmpfs, nor
    // HIDDEN, which a later mount covers.
    QCOMPARE(points, QStringList({"/home", "/snap/core/123", "/media/anna/MAPCARD", "/media/anna/STICK",
                                  "/media/anna/BACKUP", "/media/anna/MY MAPS", "/media/anna/LOCKED",
                                  "/media/anna/DVD", "/media/anna/GARMIN", "/media/anna/EMMC",
                                  "/media/anna/BTRFS"}));

    // A trailing slash is ignored in the search, but the path must otherwise match in full: a
    // parent folder of mounts is not a volume, and an empty path finds nothing.
    QVERIFY(dp::findVolume(volumes, "/media/anna/STICK/"));
    QVERIFY(!dp::findVolume(volumes, "/media/anna"));
    QVERIFY(!dp::findVolume(volumes, ""));
}

// Each mount point must occur in the list that volumeMounts makes from LaptopMountInfo; the
// expected values follow from the disks in initTestCase.
void DrivesTest::describesEachMount_data()
{
    QTest::addColumn<QString>("mountPoint");
    QTest::addColumn<bool>("removable");
    QTest::addColumn<bool>("garmin");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("readOnly");

    // Expected to be removable although the kernel attribute says 0. The internal eMMC row has the
    // same attribute and bus and differs in the card type.
    QTest::newRow("SD card in a built-in reader") << "/media/anna/MAPCARD" << true << false << "MAPCARD" << false;
    QTest::newRow("USB stick") << "/media/anna/STICK" << true << false << "STICK" << false;
    QTest::newRow("USB hard disk, fixed medium") << "/media/anna/BACKUP" << true << false << "Backup Disk" << false;
    QTest::newRow("no label: the mount point's name") << "/media/anna/MY MAPS" << true << false << "MY MAPS"
                                                      << false;
    // Mounted "rw" while the file system's own options say "ro", so this also takes the read-only
    // rule through the whole chain.
    QTest::newRow("locked card, Garmin in the model") << "/media/anna/LOCKED" << true << true << "LOCKED" << true;
    QTest::newRow("GPS unit, unpartitioned, Garmin vendor") << "/media/anna/GARMIN" << true << true << "GARMIN"
                                                            << false;
    QTest::newRow("btrfs stick found by its source") << "/media/anna/BTRFS" << true << false << "BTRFS" << false;
    QTest::newRow("internal NVMe disk") << "/home" << false << false << "home" << false;
    QTest::newRow("internal eMMC") << "/media/anna/EMMC" << false << false << "EMMC" << false;
    // Not offered as removable in spite of its removable attribute of 1.
    QTest::newRow("optical drive") << "/media/anna/DVD" << false << false << "DVD" << true;
    // Without a label link the last component of the mount point serves as the label:
    // /snap/core/123 gives "123".
    QTest::newRow("loop device") << "/snap/core/123" << false << false << "123" << true;
}

// Takes the steps in the order a caller needs: parse the text, keep the volumes, find one by mount
// point, describe its disk, then judge the description.
void DrivesTest::describesEachMount()
{
    QFETCH(QString, mountPoint);
    const std::vector<dp::Mount> volumes = dp::volumeMounts(dp::parseMountInfo(LaptopMountInfo));
    // volumes has to outlive this pointer. The check below ends the test on null, before anything
    // is dereferenced.
    const dp::Mount* volume = dp::findVolume(volumes, mountPoint.toStdString());
    QVERIFY(volume);

    const dp::BlockDevice device = dp::describeBlockDevice(sysRoot().toStdString(), *volume);
    // Checked first because a device that was not found also counts as not removable; without
    // this, the rows expecting false could pass on a failed lookup.
    QVERIFY(device.found);
    QTEST(dp::isRemovable(device), "removable");
    QTEST(dp::isGarmin(device), "garmin");
    QTEST(QString::fromStdString(dp::volumeLabel(devRoot().toStdString(), device, *volume)), "label");
    QTEST(volume->readOnly, "readOnly");
}

void DrivesTest::sourceNamingNoDeviceFindsNone_data()
{
    QTest::addColumn<QByteArray>("source");
    // Device numbers that name nothing, so the source's name is what is looked up.
    QTest::newRow("dot") << QByteArray("/dev/.");
    // Joined to a folder path, "." and ".." name folders that exist, so a mere check for existence
    // would accept them as devices.
    QTest::newRow("dot-dot") << QByteArray("/dev/..");
    // The length is given because the literal would otherwise end at the NUL: 5 bytes of "/dev/",
    // the NUL and 4 bytes of "sdb1" make 10. Passed to a system call, the path would stop at the
    // NUL and name the folder.
    QTest::newRow("NUL cuts the name short") << QByteArray("/dev/\0sdb1", 10);
    QTest::newRow("no such device") << QByteArray("/dev/sdz9");
}

void DrivesTest::sourceNamingNoDeviceFindsNone()
{
    QFETCH(QByteArray, source);
    dp::Mount mount;
    // No fixture disk has the minor number 99, so the lookup by number must fail and the source
    // decides.
    mount.minor = 99;
    mount.fsRoot = "/";
    mount.mountPoint = "/media/anna/ODD";
    mount.fsType = "btrfs";
    mount.source = source.toStdString();
    const dp::BlockDevice device = dp::describeBlockDevice(sysRoot().toStdString(), mount);
    // On failure the message shows which device was found by mistake.
    QVERIFY2(!device.found, device.name.c_str());
    // A description without a device can still be passed on: it is not removable, and the label
    // falls back to the mount point's last component.
    QVERIFY(!dp::isRemovable(device));
    QCOMPARE(QString::fromStdString(dp::volumeLabel(devRoot().toStdString(), device, mount)), QStringLiteral("ODD"));
}

// ---- Simulated drives ----

namespace {

// A folder of simulated drives, answering every drive query for the test's scope.
class SimulatedDrives {
public:
    // The backend is installed by address as the last step of construction, when folder and
    // backend already exist. The returned previous backend is kept for the destructor.
    SimulatedDrives() : m_backend(m_dir.path()), m_previous(platform::installDriveBackend(&m_backend)) {}
    // Runs before the members are destroyed, so queries no longer reach the backend by the time it
    // and its folder go. Nested objects have to end in reverse order, which scopes ensure.
    ~SimulatedDrives() { platform::installDriveBackend(m_previous); }
    // A copy would restore the previous backend a second time, and the installed address would
    // still be that of the first object.
    SimulatedDrives(const SimulatedDrives&) = delete;
    SimulatedDrives& operator=(const SimulatedDrives&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString root(const QString& name) const { return QDir(m_dir.path()).absoluteFilePath(name); }

    // A folder becomes a drive through its .drive.json. Inserting under a name already in use
    // overwrites the description and leaves the folder's other files alone.
    bool insert(const QString& name, const QByteArray& description)
    {
        return writeFile(root(name) + QStringLiteral("/.drive.json"), description);
    }
    // Deletes the folder with everything in it, unlike the script's plain "pull", which keeps the
    // files.
    bool pull(const QString& name) { return QDir(root(name)).removeRecursively(); }

    QStringList roots() const { return toQt(platform::drives().listVolumeRoots()); }
    QString folder() const { return m_dir.path(); }

private:
    // Must stay declared before m_backend: members are initialised in this order, and the backend
    // is built from the folder's path.
    QTemporaryDir m_dir;
    simulation::DriveFolder m_backend;
    // Not owned; held only to be reinstalled.
    const platform::DriveBackend* m_previous;
};

} // namespace

void DrivesTest::simulatedDrive_data()
{
    // The columns hold what platform::drives() must answer for a single drive with this
    // description. A freeBytes of -1 means that no volume is there.
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("removable");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("garmin");
    QTest::addColumn<bool>("present");
    QTest::addColumn<qint64>("freeBytes"); // -2: the folder's real free space
    QTest::addColumn<bool>("readOnly");

    // An empty object is a complete description: every key has a default.
    QTest::newRow("defaults: a removable card") << QByteArray("{}") << true << true << "" << false << true
                                                << qint64(-2) << false;
    QTest::newRow("labelled card with free bytes")
        << QByteArray(R"({"label": "MAPS", "freeBytes": 524288000})") << true << true << "MAPS" << false << true
        << qint64(524288000) << false;
    // 9007199254740993 is 2^53 + 1. A double can't hold it and would give ...992, so the number
    // must be read as an integer.
    QTest::newRow("free bytes beyond 2^53 kept exactly")
        << QByteArray(R"({"freeBytes": 9007199254740993})") << true << true << "" << false << true
        << qint64(9007199254740993LL) << false;
    // Being on USB is enough for a removable drive, the same rule that makes the hard disk sdc
    // removable in the parser tests.
    QTest::newRow("USB disk with a fixed medium")
        << QByteArray(R"({"removable": false, "usb": true, "label": "BACKUP"})") << true << true << "BACKUP"
        << false << true << qint64(-2) << false;
    // With both false the drive is still listed, just not as removable: listing and judging are
    // separate questions.
    QTest::newRow("internal disk") << QByteArray(R"({"removable": false, "usb": false})") << true << false << ""
                                   << false << true << qint64(-2) << false;
    // The reader itself remains removable but is not listed. Label and free bytes belong to the
    // medium, so the values in the description are withheld while present is false.
    QTest::newRow("reader without a card")
        << QByteArray(R"({"present": false, "label": "MAPS", "freeBytes": 10})") << false << true << "" << false
        << false << qint64(-1) << false;
    QTest::newRow("Garmin vendor") << QByteArray(R"({"vendor": "GARMIN", "product": "Flash"})") << true << true
                                   << "" << true << true << qint64(-2) << false;
    QTest::newRow("Garmin in the product")
        << QByteArray(R"({"vendor": "Generic", "product": "Garmin SD Card"})") << true << true << "" << true
        << true << qint64(-2) << false;
    QTest::newRow("read-only card") << QByteArray(R"({"readOnly": true, "label": "LOCKED"})") << true << true
                                    << "LOCKED" << false << true << qint64(-2) << true;
    QTest::newRow("escaped label") << QByteArray(R"({"label": "MY \"MAPS\" \u00e9"})") << true << true
                                   << QString::fromUtf8("MY \"MAPS\" \xc3\xa9") << false << true << qint64(-2)
                                   << false;
    // A scan can meet a description while it is still being written. It has to answer as no drive
    // until the text is complete.
    QTest::newRow("half-written description: no drive")
        << QByteArray(R"({"label": "MA)") << false << false << "" << false << false << qint64(-1) << false;
    // An unsupported value rejects the whole description, not just its own key; otherwise the
    // drive would appear with defaults.
    QTest::newRow("nested value: no drive")
        << QByteArray(R"({"label": {"x": 1}})") << false << false << "" << false << false << qint64(-1) << false;
}

void DrivesTest::simulatedDrive()
{
    QFETCH(QByteArray, description);
    QFETCH(bool, listed);
    QFETCH(qint64, freeBytes);

    SimulatedDrives drives;
    QVERIFY(drives.isValid());
    QVERIFY(drives.insert(QStringLiteral("CARD"), description));
    const QString root = drives.root(QStringLiteral("CARD"));
    const std::string r = root.toStdString();

    QCOMPARE(drives.roots(), listed ? QStringList{root} : QStringList{});
    QTEST(platform::drives().isRemovableDrive(r), "removable");
    QTEST(QString::fromStdString(platform::drives().volumeLabel(r)), "label");
    QTEST(platform::drives().isGarminDevice(r), "garmin");
    QTEST(platform::drives().isVolumePresent(r), "present");
    QTEST(platform::drives().isReadOnlyVolume(r), "readOnly");
    // Real free space changes from moment to moment, so only its sign is checked here;
    // simulatedFreeBytesDefaultToTheFolder compares the amount.
    if (freeBytes == -2)
        QVERIFY(platform::drives().freeBytes(r) > 0);
    else
        QCOMPARE(platform::drives().freeBytes(r), freeBytes);
}

void DrivesTest::simulatedCardsComeAndGo()
{
    SimulatedDrives drives;
    QVERIFY(drives.isValid());
    const QString e = drives.root(QStringLiteral("E"));
    const QString f = drives.root(QStringLiteral("F"));

    QCOMPARE(drives.roots(), QStringList());
    // Listed by name, whatever the order of insertion; a folder without a description is not a drive.
    QVERIFY(drives.insert(QStringLiteral("F"), R"({"label": "MAPS"})"));
    QVERIFY(QDir().mkpath(drives.root(QStringLiteral("D"))));
    QVERIFY(drives.insert(QStringLiteral("E"), R"({"present": false})"));
    // D has no description and E has no medium, so F alone is listed.
    QCOMPARE(drives.roots(), QStringList({f}));

    // The card goes into the reader.
    QVERIFY(drives.insert(QStringLiteral("E"), R"({"present": true})"));
    // E comes first although F was inserted first. The change shows at the next query, with no
    // refresh call between.
    QCOMPARE(drives.roots(), QStringList({e, f}));
    QVERIFY(platform::drives().isVolumePresent(e.toStdString()));

    // What the wizard writes is a real file on the card, and pulling the card takes it away.
    const QString image = f + QStringLiteral("/garmin/gmapsupp.img");
    QVERIFY(writeFile(image, "IMG"));
    QVERIFY(drives.pull(QStringLiteral("F")));
    QCOMPARE(drives.roots(), QStringList({e}));
    QVERIFY(!platform::drives().isVolumePresent(f.toStdString()));
    // A missing volume gives -1, which a caller can tell from a full one with 0 bytes.
    QCOMPARE(platform::drives().freeBytes(f.toStdString()), qint64(-1));
    QVERIFY(!QFile::exists(image));

    // A trailing slash names the same drive.
    QVERIFY(platform::drives().isVolumePresent((e + QLatin1Char('/')).toStdString()));
}

void DrivesTest::simulatedFreeBytesDefaultToTheFolder()
{
    SimulatedDrives drives;
    QVERIFY(drives.isValid());
    QVERIFY(drives.insert(QStringLiteral("CARD"), "{}"));
    const QString root = drives.root(QStringLiteral("CARD"));
    // bytesAvailable() counts what the current user may still write, which can be less than all
    // free blocks, so the backend has to measure the same quantity.
    const qint64 expected = QStorageInfo(root).bytesAvailable();
    const qint64 free = platform::drives().freeBytes(root.toStdString());
    // Other writers on the same file system may move it a little between the two reads.
    QVERIFY2(qAbs(free - expected) < 64 * 1024 * 1024, qPrintable(QStringLiteral("%1 vs %2").arg(free).arg(expected)));
}

void DrivesTest::simulatedOnlyAnswersForItsOwnDrives()
{
    SimulatedDrives drives;
    QVERIFY(drives.isValid());
    QVERIFY(drives.insert(QStringLiteral("CARD"), R"({"label": "MAPS", "freeBytes": 5})"));
    const QString card = drives.root(QStringLiteral("CARD"));

    // The system's drives and folders that merely look like drives answer as missing drives.
    const QStringList strangers = {QStringLiteral("/"), QStringLiteral("C:/"), card + QStringLiteral("/garmin"),
                                   QFileInfo(card).absolutePath(), card + QStringLiteral("X")};
    // The list holds a path inside the card, the folder around it and "CARDX", which starts with
    // the card's path. Only the exact root may match, so a comparison by prefix would fail here.
    for (const QString& root : strangers) {
        const std::string r = root.toStdString();
        QVERIFY2(!platform::drives().isRemovableDrive(r), qPrintable(root));
        QVERIFY2(!platform::drives().isVolumePresent(r), qPrintable(root));
        QVERIFY2(platform::drives().volumeLabel(r).empty(), qPrintable(root));
        QVERIFY2(platform::drives().freeBytes(r) == -1, qPrintable(root));
        QVERIFY2(!platform::drives().isReadOnlyVolume(r), qPrintable(root));
    }
    QVERIFY(!drives.roots().contains(QStringLiteral("/")));
}

void DrivesTest::simulatedCardScript()
{
#ifdef Q_OS_WIN
    QSKIP("The card script is a bash script");
#else
    // The environment can name the source folder. Otherwise it is taken from this file's own path,
    // two levels up from tests/unit.
    QString source = qEnvironmentVariable("CARTAVOLTA_SOURCE_DIR");
    if (source.isEmpty())
        source = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../..");
    const QString script = source + QStringLiteral("/scripts/simulated-card");
    // Skips where the sources are not at hand, so a test binary moved elsewhere doesn't fail for
    // that reason.
    if (!QFile::exists(script))
        QSKIP("scripts/simulated-card not found");

    SimulatedDrives drives;
    QVERIFY(drives.isValid());
    // True when the script succeeds; failures it is expected to report stay quiet.
    // The script finds the drives' folder as the demo's start-up does, in the environment.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CARTAVOLTA_SIMULATED_DRIVES"), drives.folder());
    auto run = [&](const QStringList& arguments, bool expectSuccess = true) {
        QProcess process;
        process.setProcessEnvironment(environment);
        ChildProcess::endsWithThisProcess(process);
        process.start(script, arguments);
        // Finishing within 10 seconds, a normal exit and code 0 are all required, so a hung or
        // crashed script counts as failed.
        const bool ok = process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
        // Logs only when the outcome differs from the expected one. The caller still has to check
        // the returned value.
        if (ok != expectSuccess)
            qWarning().noquote() << arguments << process.readAllStandardError();
        return ok;
    };

    // The quotes in the label make the script escape them when it writes the JSON; the label is
    // read back below.
    QVERIFY(run({"insert", "CARD", "--label", "MY \"MAPS\"", "--free", "1234567"}));
    QVERIFY(run({"insert", "UNIT", "--gps"}));
    QVERIFY(run({"insert", "LOCKED", "--read-only"}));
    QVERIFY(run({"insert", "READER", "--no-medium"}));
    const QString card = drives.root(QStringLiteral("CARD"));
    const QString unit = drives.root(QStringLiteral("UNIT"));
    // Sorted by name and not by insertion. READER is missing since it has no medium.
    QCOMPARE(drives.roots(), QStringList({card, drives.root(QStringLiteral("LOCKED")), unit}));
    QCOMPARE(QString::fromStdString(platform::drives().volumeLabel(card.toStdString())), QStringLiteral("MY \"MAPS\""));
    QCOMPARE(platform::drives().freeBytes(card.toStdString()), qint64(1234567));
    QVERIFY(platform::drives().isGarminDevice(unit.toStdString()));
    QVERIFY(QFile::exists(unit + QStringLiteral("/Garmin/GarminDevice.xml")));
    QVERIFY(platform::drives().isReadOnlyVolume(drives.root(QStringLiteral("LOCKED")).toStdString()));

    // Inserting again changes the description and keeps the card's files.
    QVERIFY(writeFile(card + QStringLiteral("/garmin/gmapsupp.img"), "IMG"));
    QVERIFY(run({"insert", "CARD", "--label", "NEW"}));
    QCOMPARE(QString::fromStdString(platform::drives().volumeLabel(card.toStdString())), QStringLiteral("NEW"));
    QVERIFY(QFile::exists(card + QStringLiteral("/garmin/gmapsupp.img")));

    // A pulled card is out of the list and keeps its files; put back, it is the card it was.
    QVERIFY(run({"pull", "CARD"}));
    QVERIFY(!drives.roots().contains(card));
    QVERIFY(!platform::drives().isVolumePresent(card.toStdString()));
    QVERIFY(QFile::exists(card + QStringLiteral("/garmin/gmapsupp.img")));
    // Pulling a card that is already out is reported as an error.
    QVERIFY(!run({"pull", "CARD"}, false));
    // Given no options, insert must bring back the old description; a fresh default one would lose
    // the label NEW.
    QVERIFY(run({"insert", "CARD"}));
    QVERIFY(drives.roots().contains(card));
    QCOMPARE(QString::fromStdString(platform::drives().volumeLabel(card.toStdString())), QStringLiteral("NEW"));
    QVERIFY(QFile::exists(card + QStringLiteral("/garmin/gmapsupp.img")));

    // Erased, nothing of it stays.
    QVERIFY(run({"pull", "UNIT", "--erase"}));
    QVERIFY(!drives.roots().contains(unit));
    QVERIFY(!QFileInfo::exists(unit));
    QVERIFY(!run({"pull", "UNIT"}, false));
    // A name that leads out of the drives' folder must be refused, as the script creates and
    // erases folders by name.
    QVERIFY(!run({"insert", "../escape"}, false));
#endif
}

// ---- The system's own drives ----

void DrivesTest::emptyRootAnswersNothing()
{
    // Asks both the default backend and a simulated one, since callers may pass an empty root to
    // either.
    for (const bool simulated : {false, true}) {
        // A null pointer leaves the default backend in place. In the second pass the object lasts
        // until the end of the iteration, so the checks below run against it.
        const auto drives = simulated ? std::make_unique<SimulatedDrives>() : nullptr;
        QVERIFY(!platform::drives().isRemovableDrive(""));
        QVERIFY(!platform::drives().isGarminDevice(""));
        QVERIFY(!platform::drives().isVolumePresent(""));
        QVERIFY(platform::drives().volumeLabel("").empty());
        QCOMPARE(platform::drives().freeBytes(""), qint64(-1));
        // An empty root counts as read-only, while an unknown but non-empty root in the simulated
        // tests does not.
        QVERIFY(platform::drives().isReadOnlyVolume(""));
    }
}

void DrivesTest::realDrivesAnswerPromptly()
{
    // Started before the listing, so the time limit covers the whole scan.
    QElapsedTimer timer;
    timer.start();
    const QStringList roots = toQt(platform::drives().listVolumeRoots());
    // One drive scan as the card page makes it every half second.
    for (const QString& root : roots) {
        const std::string r = root.toStdString();
        // The label is asked for removable drives only, the one query in this loop that depends on
        // another's answer.
        if (platform::drives().isRemovableDrive(r)) {
            platform::drives().volumeLabel(r);
            QVERIFY2(root != QStringLiteral("/"), "the system's root offered as a card");
        }
        platform::drives().isGarminDevice(r);
        platform::drives().isVolumePresent(r);
    }
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));

    // Kept apart from the timed loop so that these checks don't count towards the limit. On a
    // machine without drives the list is empty and both loops pass.
    for (const QString& root : roots) {
        QVERIFY2(root != QStringLiteral("/"), qPrintable(root));
        for (const char* system : {"/proc", "/sys", "/dev", "/run"})
            QVERIFY2(root != QLatin1String(system) && !root.startsWith(QLatin1String(system) + QLatin1Char('/')),
                     qPrintable(root));
    }
#ifndef Q_OS_WIN
    // The temporary folder need not be a mount point to get an answer here, whereas a path that
    // doesn't exist gives -1.
    QVERIFY(platform::drives().freeBytes(QDir::tempPath().toStdString()) > 0);
    QVERIFY(!platform::drives().isVolumePresent("/no/such/mount"));
    QCOMPARE(platform::drives().freeBytes("/no/such/mount"), qint64(-1));
    // /proc is mounted, but a mount without a disk behind it is no removable drive.
    QVERIFY(!platform::drives().isRemovableDrive("/proc"));
    // Not a mount point of its own: the file system holding it answers.
    QVERIFY(!platform::drives().isReadOnlyVolume(QDir::tempPath().toStdString()));
#endif
}

void DrivesTest::overrunningQueryIsAbandoned()
{
#ifdef Q_OS_WIN
    QSKIP("Only the Linux drive queries run with a deadline");
#else
    using namespace std::chrono_literals;
    // Held by shared_ptr and captured by value because an abandoned call goes on running after
    // runWithTimeout has returned. References to locals could then outlive this function.
    auto release = std::make_shared<std::atomic<bool>>(false);
    // Counts how often the query really began, which tells a refused call from one that ran.
    auto started = std::make_shared<std::atomic<int>>(0);
    auto hang = [release, started] {
        ++*started;
        while (!*release)
            std::this_thread::sleep_for(5ms);
    };

    // The call has to come back near its 100 ms deadline; the limit of 1000 ms leaves room for a
    // busy machine.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!platform::runWithTimeout("hung", 100ms, hang));
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));

    // While it hangs, the same query gives up at once without another thread; others still run.
    timer.restart();
    QVERIFY(!platform::runWithTimeout("hung", 100ms, hang));
    // Less than the 100 ms deadline, which proves that the second call didn't wait for it.
    QVERIFY(timer.elapsed() < 90);
    // Still 1: the refused call never entered hang.
    QCOMPARE(started->load(), 1);
    // A plain bool is enough, as it is read only after runWithTimeout has reported that the call
    // finished.
    auto done = std::make_shared<bool>(false);
    QVERIFY(platform::runWithTimeout("other", 1000ms, [done] { *done = true; }));
    QVERIFY(*done);

    // Once the hung call returns, the query runs again.
    *release = true;
    // The released thread may sleep up to 5 ms more and then has to finish, so "hung" can stay
    // busy for a moment. Up to 200 attempts with 10 ms between them allow about 2 seconds.
    bool ranAgain = false;
    for (int attempt = 0; attempt < 200 && !ranAgain; ++attempt) {
        ranAgain = platform::runWithTimeout("hung", 1000ms, hang);
        if (!ranAgain)
            QTest::qWait(10);
    }
    QVERIFY(ranAgain);
    // Exactly one more start: attempts refused while the old call was ending did not run the
    // query.
    QCOMPARE(started->load(), 2);
#endif
}

// Runs without a GUI, so no display is needed. The class with Q_OBJECT is defined in this source
// file, so its generated moc code has to be included at the end.
QTEST_GUILESS_MAIN(DrivesTest)
#include "tst_drives.moc"
