#include "app/startup.h"

#include "core/core.h"
#include "core/mapfolderreplacement.h"
#include "pages/pc/downloadmappcpage.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyle>
#include <QStyleHints>
#include <QTranslator>

void registerFonts()
{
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

void loadTranslations(const QString& languageCode)
{
    const QStringList directories = translationSearchDirectories();
    for (const QString& stem : { QStringLiteral("cartavolta_%1"), QStringLiteral("qtbase_%1") }) {
        const QString fileName = stem.arg(languageCode);
        auto* translator = new QTranslator(QCoreApplication::instance());
        bool installed = false;
        for (const QString& directory : directories) {
            if (translator->load(fileName, directory)) {
                QCoreApplication::installTranslator(translator);
                installed = true;
                break;
            }
        }
        if (!installed)
            delete translator;
    }
    QLocale::setDefault(QLocale(languageCode == QLatin1String("fr") ? QLocale::French : QLocale::English));
}

void setUpApplicationLook(QApplication& app)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    app.styleHints()->setColorScheme(Qt::ColorScheme::Light);
#endif
    // Without a colour-scheme switch the fusion style's own light palette keeps a dark desktop out.
    app.setStyle(QStringLiteral("fusion"));
    app.setPalette(app.style()->standardPalette());

    QFile sheet(QStringLiteral(":/styles/stylesheet.qss"));
    if (sheet.open(QIODevice::ReadOnly)) {
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
        sheet.close();
    }
}

void finishInterruptedInstallation()
{
    const QString maps = Core::garminMapsPath();
    MapFolderReplacement(maps, MapFolderReplacement::setAsideFolderFor(maps)).recoverInterrupted();
    DownloadMapPCPage::removeStagingFolder();
}
