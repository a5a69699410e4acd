#include "pages/pc/transfertogps3page.h"
#include "ui_transfertogps3page.h"

#include "core/core.h"
#include "platform/launcher.h"

#include <QTimer>

TransferToGPS3Page::TransferToGPS3Page(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TransferToGPS3Page>())
{
    ui->setupUi(this);
    ui->InfoLabel->setText(ui->InfoLabel->text().arg(tr("Start Menu")));
    connect(ui->ContinueButton, &QPushButton::clicked, this,
            [] { Core::instance()->setCurrentPage(PageId::DownloadGPSDataPage); });
    // The page is on screen before MapInstall's window opens over it.
    QTimer::singleShot(100, this, &TransferToGPS3Page::Initialization);
}

TransferToGPS3Page::~TransferToGPS3Page() = default;

void TransferToGPS3Page::Initialization()
{
    // Not waited for and not checked: the text tells the user where to start it otherwise.
    platform::startWindowsProgram(Core::instance()->mapInstallCommand());
}
