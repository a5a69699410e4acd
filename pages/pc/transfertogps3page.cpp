#include "pages/pc/transfertogps3page.h"
#include "ui_transfertogps3page.h"

#include "ui/afterfirstpaint.h"
#include "core/core.h"
#include "platform/launcher.h"

TransferToGPS3Page::TransferToGPS3Page(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TransferToGPS3Page>())
{
    ui->setupUi(this);
    ui->InfoLabel->setText(ui->InfoLabel->text().arg(tr("Start Menu")));
    connect(ui->ContinueButton, &QPushButton::clicked, this,
            [] { Core::instance()->setCurrentPage(PageId::DownloadGPSDataPage); });
    // The page is on screen before MapInstall's window opens over it, however long that takes.
    runAfterFirstPaint(this, [this] { Initialization(); });
}

TransferToGPS3Page::~TransferToGPS3Page() = default;

void TransferToGPS3Page::Initialization()
{
    // Not waited for and not checked: the text tells the user where to start it otherwise.
    platform::startWindowsProgram(Core::instance()->mapInstallCommand());
}
