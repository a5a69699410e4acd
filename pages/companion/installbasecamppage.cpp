#include "pages/companion/installbasecamppage.h"
#include "ui_installbasecamppage.h"

#include "ui/afterfirstpaint.h"
#include "core/core.h"
#include "pages/companion/downloadfolder.h"
#include "platform/launcher.h"

InstallBaseCampPage::InstallBaseCampPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::InstallBaseCampPage>())
{
    ui->setupUi(this);
    // Whatever the installer did: the next page finds out whether BaseCamp is there.
    connect(ui->ContinueButton, &QPushButton::clicked, this,
            [] { Core::instance()->setCurrentPage(PageId::CloseGarminPage); });
    // The page is on screen before the installer's windows cover it, however long they take.
    runAfterFirstPaint(this, [this] { RunInstaller(); });
}

InstallBaseCampPage::~InstallBaseCampPage() = default;

void InstallBaseCampPage::RunInstaller()
{
    // Not waited for and not checked: the page's text says where to find the installer when it
    // did not appear.
    platform::startWindowsProgram(QLatin1Char('"') + DownloadFolder::baseCampInstaller() + QLatin1Char('"'));
}
