#include "app/chooselanguagepage.h"
#include "ui_chooselanguagepage.h"

#include "app/mainwindow.h"
#include "app/startup.h"
#include "ui/svgpixmap.h"
#include "core/appversion.h"
#include "core/core.h"
#include "core/languages.h"

#include <QApplication>
#include <QEvent>
#include <QPushButton>

#include <utility>

ChooseLanguagePage::ChooseLanguagePage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::ChooseLanguagePage>())
{
    ui->setupUi(this);
    showIllustration(ui->PictureLabel, QStringLiteral(":/images/image-choose-language.svg"));
    ui->VersionLabel->setText(QStringLiteral("Version %1").arg(AppVersion::shortVersion));

    // The form holds a button for each language it was drawn with; a language without one gets
    // one of the same make after them.
    for (const Language& language : Languages::all()) {
        auto* button = findChild<QPushButton*>(language.buttonName);
        if (!button) {
            button = new QPushButton(this);
            button->setObjectName(language.buttonName);
            button->setMinimumSize(ui->EnglishButton->minimumSize());
            ui->languageButtons->addWidget(button);
        }
        button->setText(language.buttonText);
        m_buttons.append({ button, language.code });
    }

    // The page is built before it is installed, so it looks for any visible window.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isWindow() && widget->isVisible()) {
            mainWindow = widget;
            break;
        }
    }
    for (const auto& [button, code] : std::as_const(m_buttons)) {
        if (mainWindow)
            button->installEventFilter(this);
        connect(button, &QPushButton::clicked, this, &ChooseLanguagePage::onLanguageButtonClicked);
    }
}

ChooseLanguagePage::~ChooseLanguagePage() = default;

QString ChooseLanguagePage::languageOf(const QObject* object) const
{
    for (const auto& [button, code] : m_buttons) {
        if (button == object)
            return code;
    }
    return QString();
}

bool ChooseLanguagePage::eventFilter(QObject* watched, QEvent* event)
{
    const QString code = languageOf(watched);
    // Entering a button shows its language's logo; leaving it, the logo without words.
    if (!code.isEmpty() && mainWindow && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        const QString logo = event->type() == QEvent::Enter ? code : QString();
        if (auto* window = qobject_cast<MainWindow*>(mainWindow.data()))
            window->setLogoImage(logo);
    }
    return QWidget::eventFilter(watched, event);
}

void ChooseLanguagePage::onLanguageButtonClicked()
{
    const QString code = languageOf(sender());
    if (code.isEmpty())
        return;
    // One choice: a second click while the start-up's file work finishes changes nothing.
    for (const auto& [button, buttonCode] : std::as_const(m_buttons)) {
        button->removeEventFilter(this);
        disconnect(button, &QPushButton::clicked, this, nullptr);
    }
    loadTranslations(code);
    // The map folders are read only once a cut-short installation has been dealt with.
    afterInterruptedInstallation(this, [] {
        Core* core = Core::instance();
        core->refreshInstalledMapFolders();
        core->setCurrentPage(core->installedMapFolders().isEmpty() ? PageId::HighSpeedConnectionRequiredPage
                                                                   : PageId::InstallUpdateUninstallPage);
    });
}
