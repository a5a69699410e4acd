#include "app/chooselanguagepage.h"
#include "ui_chooselanguagepage.h"

#include "app/startup.h"
#include "ui/svgpixmap.h"
#include "core/appversion.h"
#include "core/core.h"

#include <QApplication>
#include <QEvent>

ChooseLanguagePage::ChooseLanguagePage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::ChooseLanguagePage>())
{
    ui->setupUi(this);
    showIllustration(ui->PictureLabel, QStringLiteral(":/images/image-choose-language.svg"));
    ui->VersionLabel->setText(QStringLiteral("Version %1").arg(AppVersion::shortVersion));

    // The page is built before it is installed, so it looks for any visible window.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isWindow() && widget->isVisible()) {
            mainWindow = widget;
            break;
        }
    }
    if (mainWindow) {
        ui->EnglishButton->installEventFilter(this);
        ui->FrenchButton->installEventFilter(this);
    }
    connect(ui->EnglishButton, &QPushButton::clicked, this, &ChooseLanguagePage::onLanguageButtonClicked);
    connect(ui->FrenchButton, &QPushButton::clicked, this, &ChooseLanguagePage::onLanguageButtonClicked);
}

ChooseLanguagePage::~ChooseLanguagePage() = default;

bool ChooseLanguagePage::eventFilter(QObject* watched, QEvent* event)
{
    QString logo;
    bool preview = false;
    if (event->type() == QEvent::Enter) {
        if (watched == ui->EnglishButton) {
            logo = QStringLiteral("en");
            preview = true;
        } else if (watched == ui->FrenchButton) {
            logo = QStringLiteral("fr");
            preview = true;
        }
    } else if (event->type() == QEvent::Leave && (watched == ui->EnglishButton || watched == ui->FrenchButton)) {
        preview = true;
    }
    if (preview && mainWindow)
        QMetaObject::invokeMethod(mainWindow, "setLogoImage", Qt::AutoConnection, Q_ARG(QString, logo));
    return QWidget::eventFilter(watched, event);
}

void ChooseLanguagePage::onLanguageButtonClicked()
{
    ui->EnglishButton->removeEventFilter(this);
    ui->FrenchButton->removeEventFilter(this);

    const QString code = sender() == ui->EnglishButton ? QStringLiteral("en") : QStringLiteral("fr");
    // One choice: a second click while the start-up's file work finishes changes nothing.
    disconnect(ui->EnglishButton, &QPushButton::clicked, this, nullptr);
    disconnect(ui->FrenchButton, &QPushButton::clicked, this, nullptr);
    loadTranslations(code);

    // The map folders are read only once a cut-short installation has been dealt with.
    afterInterruptedInstallation(this, [] {
        Core* core = Core::instance();
        core->refreshInstalledMapFolders();
        core->setCurrentPage(core->installedMapFolders().isEmpty() ? PageId::HighSpeedConnectionRequiredPage
                                                                   : PageId::InstallUpdateUninstallPage);
    });
}
