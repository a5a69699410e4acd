/*
 * Simulates drives with ordinary folders: each direct subfolder that holds a readable description
 * file counts as one drive. Queries about a root go through findDrive, which checks that the root
 * lies directly below the base folder and reads the description afresh, so an edited file takes
 * effect at the next call. Presence is a separate flag that each query weighs for itself. Nothing
 * is cached apart from the base folder's path.
 */
#include "simulation/drivefolder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStorageInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace simulation {
namespace {

const char* const DescriptionFile = ".drive.json";

// These defaults apply to whatever the file leaves out: "{}" describes a present, writable,
// removable drive without a label.
struct Description {
    QString label;
    bool removable = true;
    bool usb = false;
    QString vendor;
    QString product;
    bool readOnly = false;
    bool present = true;
    // Unset means the real free space of the disk below is reported.
    std::optional<std::int64_t> freeBytes;
    bool corruptReadBack = false;
};

// Whole numbers are taken exactly, so byte counts beyond 2^53 are not rounded; others are cut
// to whole bytes; negative ones are none.
std::int64_t byteCount(const QJsonValue& value)
{
    // A fraction or a negative number falls through to the double: 1.5 gives 1 and -5 gives 0.
    const qint64 whole = value.toInteger(-1);
    if (whole >= 0)
        return whole;
    const double number = value.toDouble();
    if (!(number > 0))
        return 0;
    // Capped just below 2^63, because converting a larger double to a 64-bit integer is undefined.
    return number >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(number);
}

std::optional<Description> readDescription(const QString& driveFolder)
{
    QFile file(driveFolder + QLatin1Char('/') + QLatin1String(DescriptionFile));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // The description must be flat; one nested object or array rejects the whole file, even under
    // a key that is not used.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it->isObject() || it->isArray())
            return std::nullopt;
    }

    Description d;
    // A missing key or a value of the wrong type leaves the default in place.
    auto text = [&](const char* key, QString& out) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString())
            out = value.toString();
    };
    auto flag = [&](const char* key, bool& out) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isBool())
            out = value.toBool();
    };
    text("label", d.label);
    text("vendor", d.vendor);
    text("product", d.product);
    flag("removable", d.removable);
    flag("usb", d.usb);
    flag("readOnly", d.readOnly);
    flag("present", d.present);
    flag("corruptReadBack", d.corruptReadBack);
    const QJsonValue free = object.value(QLatin1String("freeBytes"));
    if (free.isDouble())
        d.freeBytes = byteCount(free);
    return d;
}

QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

QString withoutTrailingSlashes(QString path)
{
    // The last character is kept, so "/" stays a valid path.
    while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}

bool containsGarmin(const QString& text)
{
    return text.contains(QLatin1String("garmin"), Qt::CaseInsensitive);
}

} // namespace

struct DriveFolder::Drive {
    QString folder;
    Description description;
};

// Made absolute and clean once, because roots are later compared with it as plain text.
DriveFolder::DriveFolder(const QString& folder)
    : m_folder(withoutTrailingSlashes(QDir::cleanPath(QDir(folder).absolutePath())))
{
}

bool DriveFolder::findDrive(const std::string& root, Drive& drive) const
{
    const QString wanted = withoutTrailingSlashes(fromUtf8(root));
    const int slash = wanted.lastIndexOf(QLatin1Char('/'));
    const QString name = wanted.mid(slash + 1);
    // With the base "/sim", "/sim/E/" is accepted, while "/sim/E/Maps" fails because its last part
    // would have to sit directly in "/sim". Hidden names are refused, which also covers "..". The
    // output is written only on success.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || wanted != m_folder + QLatin1Char('/') + name)
        return false;
    auto description = readDescription(wanted);
    if (!description)
        return false;
    drive = Drive { wanted, *description };
    return true;
}

std::vector<std::string> DriveFolder::listVolumeRoots() const
{
    const QDir base(m_folder);
    QStringList names = base.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::vector<std::string> roots;
    // Sorted because the directory is read unsorted, so the drives come in the same order each
    // time.
    std::sort(names.begin(), names.end());
    for (const QString& name : names) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QString root = m_folder + QLatin1Char('/') + name;
        const auto description = readDescription(root);
        if (description && description->present)
            roots.push_back(root.toStdString());
    }
    return roots;
}

bool DriveFolder::isRemovableDrive(const std::string& root) const
{
    Drive drive;
    // Either flag is enough, and a drive marked as not present still gets its answer here.
    return findDrive(root, drive) && (drive.description.removable || drive.description.usb);
}

std::string DriveFolder::volumeLabel(const std::string& root) const
{
    Drive drive;
    // Empty for an unknown drive, an absent one and one without a label alike.
    return findDrive(root, drive) && drive.description.present ? drive.description.label.toStdString() : std::string();
}

bool DriveFolder::isGarminDevice(const std::string& root) const
{
    Drive drive;
    return findDrive(root, drive)
        && (containsGarmin(drive.description.vendor) || containsGarmin(drive.description.product));
}

bool DriveFolder::isVolumePresent(const std::string& root) const
{
    Drive drive;
    return findDrive(root, drive) && drive.description.present;
}

std::int64_t DriveFolder::freeBytes(const std::string& root) const
{
    Drive drive;
    if (!findDrive(root, drive) || !drive.description.present)
        return -1;
    // A described value wins even when it is 0; -1 is kept for "cannot tell".
    if (drive.description.freeBytes)
        return *drive.description.freeBytes;
    const QStorageInfo storage(drive.folder);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

bool DriveFolder::isReadOnlyVolume(const std::string& root) const
{
    // Nowhere to write to.
    if (root.empty())
        return true;
    Drive drive;
    return findDrive(root, drive) && drive.description.present && drive.description.readOnly;
}

bool DriveFolder::corruptsReadBack(const std::string& path) const
{
    // The drive is the first folder below this one on the way to the file.
    const QString base = m_folder + QLatin1Char('/');
    // Cleaning comes first so that ".." is resolved: "/sim/E/../F/a.img" belongs to F.
    const QString file = QDir::cleanPath(fromUtf8(path));
    if (!file.startsWith(base))
        return false;
    // For "/sim/E/a.img" this finds the slash after E, which leaves "/sim/E" as the root. The path
    // of the drive folder itself has no such slash and gives false.
    const int end = file.indexOf(QLatin1Char('/'), base.size());
    if (end < 0)
        return false;
    Drive drive;
    return findDrive(file.left(end).toStdString(), drive) && drive.description.corruptReadBack;
}

} // namespace simulation
