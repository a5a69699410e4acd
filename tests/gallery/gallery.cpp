// Renders every page that exists inside the main window, and every kind of popup and the help
// dialog, in English and in French, to PNG files with an index page:
//   cartavolta-gallery [output folder]      (default: gallery/ in the current folder)

#include "app/mainwindow.h"
#include "app/popupdialog.h"
#include "app/needhelpdialog.h"
#include "app/startup.h"
#include "core/core.h"
#include "app/pagefactory.h"
#include "core/productinfo.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

struct Shot
{
    QString file;
    QString title;
};

// A product that gives every page something to show.
ProductInfo* sampleProduct()
{
    const QByteArray json = R"({
        "product_name": "Norvanta Canada Topo", "format": "PC",
        "latest_version_major": 2025, "latest_version_minor": 1, "latest_version_update": 0,
        "sd_version_major": 2024, "sd_version_minor": 3, "sd_version_update": 0,
        "subproducts_SD": [ { "name": "Norvanta Canada East", "map": "https://example.invalid/east.img", "md5": "" },
                            { "name": "Norvanta Canada West", "map": "https://example.invalid/west.img", "md5": "" } ],
        "subproducts_PC": [ { "map": "https://example.invalid/pc.zip", "md5": "", "fid": [1234] } ],
        "additional_gps_data_name": "Points of interest",
        "additional_gps_data_url": "https://example.invalid/poi.zip",
        "changelog_url": "https://example.invalid/changes",
        "major_product_release_available": true, "major_product_release_version": 2026 })";
    auto* info = new ProductInfo;
    info->parse(QJsonDocument::fromJson(json).object());
    return info;
}

void settle()
{
    // Lay out without running the event loop, so no page starts its work.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::PolishRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

class Gallery
{
public:
    explicit Gallery(const QString& folder)
        : m_folder(folder)
    {
        QDir().mkpath(folder);
    }

    void renderLanguage(const QString& language, MainWindow* window)
    {
        for (int id = int(PageId::ChooseLanguagePage); id <= int(PageId::ThankYouPage); ++id) {
            QWidget* page = createPage(PageId(id));
            if (!page)
                continue;
            const QString name = page->objectName();
            emit Core::instance()->currentPageChanged(page);
            // This page fills itself from a timer; its filling starts nothing, so run it here.
            if (name == QLatin1String("MajorReleaseAvailablePage"))
                QMetaObject::invokeMethod(page, "Initialization");
            settle();
            save(window->grab(), language, name, name);
        }
        emit Core::instance()->currentPageChanged(nullptr);

        // Real popups of the wizard, with their texts in the language being rendered.
        const auto tr = [](const char* context, const char* text) { return QCoreApplication::translate(context, text); };
        const QString pc = Core::platformName();
        renderPopup(language, QStringLiteral("popup-update-available"), [&](PopupDialog* d) {
            d->setHeader(tr("HighSpeedConnectionRequiredPage", "Update Available"));
            d->setText(tr("HighSpeedConnectionRequiredPage",
                          "<p align=\"center\"><img src=\":/images/info.svg\" width=\"64\" height=\"64\"></p><p "
                          "align=\"center\">A new version of Cartavolta (%2) is available. We encourage you to download "
                          "it.</p><p align=\"center\">You can continue with your current version (%1) for now.</p>")
                           .arg(QStringLiteral("2.2.9"), QStringLiteral("2.3.0")));
            d->setLeftButtonText(tr("HighSpeedConnectionRequiredPage", "LATER"));
            d->setRightButtonText(tr("HighSpeedConnectionRequiredPage", "DOWNLOAD \u227B"));
        });
        renderPopup(language, QStringLiteral("popup-download-failed"), [&](PopupDialog* d) {
            d->setHeader(tr("DownloadEngine", "Error"));
            d->setText(tr("DownloadMapPCPage", "Download failed. Would you like to try again?"));
            d->setLeftButtonText(tr("DownloadEngine", "NO"));
            d->setRightButtonText(tr("DownloadEngine", "YES"));
        });
        renderPopup(language, QStringLiteral("popup-basecamp-required"), [&](PopupDialog* d) {
            d->setHeader(tr("UpdateFirmwarePage", "Garmin BaseCamp Required"));
            d->setText(tr("UpdateFirmwarePage", "Garmin BaseCamp (version 4.6.2 or higher) must be installed on your %1 "
                                                "before you can install your map.")
                           .arg(pc));
            d->setLeftButtonText(tr("UpdateFirmwarePage", "\u227A BACK"));
            d->setRightButtonText(tr("UpdateFirmwarePage", "NEXT \u227B"));
        });
        renderPopup(language, QStringLiteral("popup-install-on-pc"), [&](PopupDialog* d) {
            d->setHeader(tr("CloseGarminPage", "Install Map on %1?").arg(pc));
            d->setText(tr("CloseGarminPage", "Would you like to install the map on your %1 without having to insert the "
                                             "preprogrammed card every time?")
                           .arg(pc));
            d->setLeftButtonText(tr("CloseGarminPage", "NO"));
            d->setRightButtonText(tr("CloseGarminPage", "YES"));
            d->showWarning();
        });
        renderPopup(language, QStringLiteral("popup-read-only"), [&](PopupDialog* d) {
            d->setHeader(tr("InsertSDPage", "Error"));
            d->setText(tr("InsertSDPage", "Please disable read-only mode."));
            d->setLeftButtonText(QString());
            d->setRightButtonText(tr("InsertSDPage", "\u227A BACK"));
            d->showNeedHelpButton();
        });

        auto* help = new NeedHelpDialog;
        auto* picture = new QLabel;
        picture->setPixmap(QPixmap(QStringLiteral(":/images/image-needhelp-insert-sd.png")));
        picture->setAlignment(Qt::AlignCenter);
        picture->setContentsMargins(12, 12, 12, 12);
        help->setContentWidget(picture);
        help->show();
        settle();
        save(help->grab(), language, QStringLiteral("help-dialog"), QStringLiteral("NeedHelpDialog"));
        delete help;
    }

    template<typename Configure>
    void renderPopup(const QString& language, const QString& name, Configure configure)
    {
        auto* dialog = new PopupDialog;
        configure(dialog);
        dialog->show();
        settle();
        dialog->adjustSize();
        settle();
        save(dialog->grab(), language, name, name);
        delete dialog;
    }

    void writeIndex()
    {
        QFile index(m_folder + QStringLiteral("/index.html"));
        if (!index.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        QTextStream out(&index);
        out << "<!doctype html><meta charset=\"utf-8\"><title>Cartavolta gallery</title>"
               "<style>body{font-family:sans-serif;background:#f4f7fb}figure{display:inline-block;margin:12px;"
               "vertical-align:top}figcaption{font-size:13px;color:#444}</style><h1>Cartavolta gallery</h1>";
        QString language;
        for (const auto& [lang, shot] : m_shots) {
            if (lang != language) {
                language = lang;
                out << "<h2>" << language << "</h2>";
            }
            out << "<figure><img src=\"" << shot.file << "\"><figcaption>" << shot.title.toHtmlEscaped()
                << "</figcaption></figure>";
        }
    }

private:
    void save(const QPixmap& pixmap, const QString& language, const QString& name, const QString& title)
    {
        const QString file = language + QLatin1Char('-') + name + QStringLiteral(".png");
        if (!pixmap.save(m_folder + QLatin1Char('/') + file))
            qWarning("could not write %s", qPrintable(file));
        m_shots.append({ language, { file, title } });
    }

    QString m_folder;
    QList<std::pair<QString, Shot>> m_shots;
};

}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    setUpApplicationLook(app);
    const QString folder = app.arguments().value(1, QStringLiteral("gallery"));

    // Pages read the Garmin folders; keep the user's own out of it.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    qputenv("WINEPREFIX", QFile::encodeName(home.path() + QStringLiteral("/.wine")));
    // Installed maps for the uninstall list, and the result lines its last page shows.
    for (const char* map : { "Norvanta Canada East", "Norvanta Canada West" })
        QDir().mkpath(Core::garminMapsPath() + QLatin1Char('/') + QLatin1String(map));
    Core::instance()->refreshInstalledMapFolders();
    Core::instance()->setMapNames({ QStringLiteral("Norvanta Canada East: <b>Success</b>"),
                                    QStringLiteral("Norvanta Canada West: <font color=\"red\">Error (Maybe it is protected?)</font>") });

    Core::instance()->setProductInfo(sampleProduct());
    auto* window = new MainWindow;
    window->setProperty("CARTAVOLTA_VERSION_CHECKED", true);
    // The PC status pages show the installed map version the flow found.
    window->setProperty("PC_MAP_VERSION", QStringLiteral("2024.3.0"));
    window->show();

    Gallery gallery(folder);
    gallery.renderLanguage(QStringLiteral("en"), window);
    loadTranslations(QStringLiteral("fr"));
    window->setLogoImage(QStringLiteral("fr"));
    gallery.renderLanguage(QStringLiteral("fr"), window);
    gallery.writeIndex();
    delete window;
    return 0;
}
