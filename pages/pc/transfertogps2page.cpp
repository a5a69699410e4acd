#include "pages/pc/transfertogps2page.h"
#include "ui_transfertogps2page.h"

#include "app/needhelpdialog.h"
#include "ui/svgpixmap.h"
#include "core/core.h"

#include <QLabel>
#include <QPixmap>

TransferToGPS2Page::TransferToGPS2Page(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TransferToGPS2Page>())
{
    ui->setupUi(this);
    connect(ui->NextButton, &QPushButton::clicked, this,
            [] { Core::instance()->setCurrentPage(PageId::TransferToGPS3Page); });
    connect(ui->SkipButton, &QPushButton::clicked, this,
            [] { Core::instance()->setCurrentPage(PageId::DownloadGPSDataPage); });
    connect(ui->NeedHelpButton, &QPushButton::clicked, this, &TransferToGPS2Page::onNeedHelpButtonClicked);
}

TransferToGPS2Page::~TransferToGPS2Page() = default;

void TransferToGPS2Page::onNeedHelpButtonClicked()
{
    const QPixmap picture(QStringLiteral(":/images/image-needhelp-insert-sd.png"));
    // The help dialog takes the label over; the page stays its owner until then.
    auto* help = new QLabel(this);
    help->setPixmap(picture);
    help->setAccessibleName(illustrationName(QStringLiteral(":/images/image-needhelp-insert-sd.png")));
    // Room for the 12 pixel margins on both sides: a picture of 200 by 100 gets a label of 224 by
    // 124, so the margins do not cut into it.
    help->setFixedSize(picture.width() + 24, picture.height() + 24);
    help->setContentsMargins(12, 12, 12, 12);
    NeedHelpDialog::showHelp(help);
}
