#include "app/startup.h"

#include "core/core.h"
#include "core/languages.h"
#include "ui/popup.h"
#include "app/singleinstance.h"
#include "core/mapfolderreplacement.h"
#include "core/mapinstallation.h"
#include "core/setasideleftovers.h"
#include "pages/sd/cardimagerecord.h"
#include "platform/fileworkqueue.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QMutex>
#include <QStyle>
#include <QStyleHints>
#include <QTranslator>

#include <utility>

void registerFonts()
{
    // Each pass overwrites the id, so the regular face must stay last in the list: its family
    // becomes the application font. If that file fails to load, the id is -1, the family list is
    // empty and the default font stays.
    int regularId = -1;
    for (const char* name : { ":/fonts/Bold.ttf", ":/fonts/Light.ttf", ":/fonts/Mono.ttf", ":/fonts/Regular.ttf" })
        regularId = QFontDatabase::addApplicationFont(QString::fromLatin1(name));
    const QStringList families = QFontDatabase::applicationFontFamilies(regularId);
    if (families.isEmpty())
        return;
    QFont font(families.first());
    font.setPixelSize(15);
    font.setStyleStrategy(QFont::PreferAntialias);
    QApplication::setFont(font);
}

QStringList translationSearchDirectories()
{
    const QString here = QCoreApplication::applicationDirPath();
    return { here + QStringLiteral("/../Resources/translations"), here + QStringLiteral("/translations"),
             QLibraryInfo::path(QLibraryInfo::TranslationsPath) };
}

// With "qtbase_fr" and "qt_fr", a "qtbase_fr.qm" in the last directory still wins over a
// "qt_fr.qm" in the first.
QString findTranslationFile(const QStringList& fileNames, const QStringList& directories)
{
    for (const QString& fileName : fileNames) {
        for (const QString& directory : directories) {
            const QString path = directory + QLatin1Char('/') + fileName + QStringLiteral(".qm");
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return QString();
}

void loadTranslations(const QString& languageCode)
{
    const Language* found = Languages::byCode(languageCode);
    const Language& language = found ? *found : Languages::all().first();
    const QStringList directories = translationSearchDirectories();
    // The toolkit's texts come as qtbase_xx.qm from the Linux packages; the Windows deployment
    // tool writes them into a single qt_xx.qm instead. The source language has no catalogue of
    // the program's own.
    QList<QStringList> catalogues = {
        { QStringLiteral("qtbase_%1").arg(language.code), QStringLiteral("qt_%1").arg(language.code) },
    };
    if (!language.catalogue.isEmpty())
        catalogues.prepend({ language.catalogue });
    for (const QStringList& names : catalogues) {
        const QString path = findTranslationFile(names, directories);
        if (path.isEmpty())
            continue;
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(path))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
    QLocale::setDefault(QLocale(language.locale));
}

void setUpApplicationLook(QApplication& app)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    app.styleHints()->setColorScheme(Qt::ColorScheme::Light);
#endif
    // Without a colour-scheme switch the fusion style's own light palette keeps a dark desktop out.
    app.setStyle(QStringLiteral("fusion"));
    // Read after setStyle(), so that the palette is that of fusion and not of the style before it.
    app.setPalette(app.style()->standardPalette());

    QFile sheet(QStringLiteral(":/styles/stylesheet.qss"));
    if (sheet.open(QIODevice::ReadOnly)) {
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
        sheet.close();
    }
}

namespace {

// What the start-up's recovery could not delete, found on the file-work thread and told about
// on the GUI thread once that work is done.
QMutex leftoversMutex;
QList<SetAsideLeftovers::Leftover> startupLeftovers;

QString leftoversToldRecord()
{
    return SingleInstance::dataFolder() + QStringLiteral("/set-aside-told");
}

// Tells the user, once per folder, what the replaced map left that could not be deleted;
// the record of it then keeps the next starts quiet about it, while they still try again.
void tellAboutLeftovers()
{
    QList<SetAsideLeftovers::Leftover> leftovers;
    {
        QMutexLocker lock(&leftoversMutex);
        leftovers = std::exchange(startupLeftovers, {});
    }
    const QString record = leftoversToldRecord();
    const QList<SetAsideLeftovers::Leftover> untold = SetAsideLeftovers::untold(leftovers, record);
    if (!untold.isEmpty())
        tellLeftovers(untold);
    if (!SetAsideLeftovers::remember(leftovers, record))
        qWarning("could not write %s", qPrintable(record));
}

}

void tellLeftovers(const QList<SetAsideLeftovers::Leftover>& leftovers)
{
    QStringList lines;
    for (const SetAsideLeftovers::Leftover& leftover : leftovers)
        lines << QStringLiteral("<b>%1</b> (%2)")
                     .arg(QDir::toNativeSeparators(leftover.folder).toHtmlEscaped(),
                          QLocale().formattedDataSize(leftover.bytes));
    Popup::run(QCoreApplication::translate("Startup", "Replaced map not deleted"),
               QCoreApplication::translate("Startup",
                                           "The map that was replaced on your PC could not be deleted completely. "
                                           "What is left of it is still here:<br/>%1<br/>Cartavolta tries again "
                                           "every time it starts. You may also delete the folder yourself.")
                   .arg(lines.join(QStringLiteral("<br/>"))),
               QString(), QCoreApplication::translate("Startup", "OK"));
}

void finishInterruptedInstallation()
{
    const QString maps = Core::garminMapsPath();
    const QString staging = Core::stagingFolderPath();
    // Also what an installation of the last run left to delete when the program ended: that
    // deletion may again be left to the next start when this one ends first.
    platform::FileWorkQueue::instance()->runCancellable([maps](const platform::FileWorkQueue::StopRequested& stop) {
        MapInstallation::recoverInterrupted(maps, MapInstallation::setAsideRemoval(stop));
        if (stop())
            return false;  // nobody left to tell
        QList<SetAsideLeftovers::Leftover> leftovers =
            SetAsideLeftovers::find(MapFolderReplacement::setAsideFolderFor(maps));
        QMutexLocker lock(&leftoversMutex);
        startupLeftovers = std::move(leftovers);
        return true;
    });
    platform::FileWorkQueue::instance()->removeOrEmptyMountPoint(staging);
    platform::FileWorkQueue::instance()->run([] {
        CardImageRecord::removeLeftImage();
        return true;
    });
}

void afterInterruptedInstallation(QObject* context, std::function<void()> next)
{
    // The queue runs its work in order: once everything queued so far is done, so is the recovery.
    platform::FileWorkQueue::instance()->whenDone(context, [next = std::move(next)] {
        tellAboutLeftovers();
        next();
    });
}
