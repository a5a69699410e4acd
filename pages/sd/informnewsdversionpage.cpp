#include "pages/sd/informnewsdversionpage.h"
#include "ui_informnewsdversionpage.h"

#include "ui/linebreaks.h"
#include "ui/popup.h"
#include "core/core.h"
#include "core/productinfo.h"
#include "core/requests.h"
#include "transfer/replytimeout.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

InformNewSDVersionPage::InformNewSDVersionPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::InformNewSDVersionPage>())
{
    ui->setupUi(this);
    const ProductInfo* product = Core::instance()->productInfo();
    if (product)
        ui->InfoLabel->setText(ui->InfoLabel->text().arg(LineBreaks::inRichText(product->productName().toHtmlEscaped()),
                                                         product->latestVersion().toString()));

    connect(ui->NextButton, &QPushButton::clicked, this,
            [] { Core::instance()->setCurrentPage(PageId::ViewMapOnPCPage); });
    ui->NextButton->setEnabled(false);
    QTimer::singleShot(0, this, &InformNewSDVersionPage::InformServer);
}

InformNewSDVersionPage::~InformNewSDVersionPage() = default;

void InformNewSDVersionPage::InformServer()
{
    Core* core = Core::instance();
    const ProductInfo* product = core->productInfo();
    const QVersionNumber latest = product ? product->latestVersion() : QVersionNumber();
    QNetworkReply* reply = core->networkManager()->get(Requests::updateInfoSdRequest(core->productKey(), latest));
    ReplyTimeout::set(reply, Requests::ReportDeadlineMs);
    // Gone with its end even when the page went first.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    connect(reply, &QNetworkReply::finished, this, [this] { ui->NextButton->setEnabled(true); });
    // Not repeated: the owner goes on with NEXT either way.
    connect(reply, &QNetworkReply::errorOccurred, this, [this] {
        ui->NextButton->setEnabled(true);
        // From the loop, not inside the reply's signal: the reply ends and goes while the popup
        // is open, and the toolkit must be done with it first.
        QMetaObject::invokeMethod(
            this, [] { Popup::showError(tr("Updating new map version information failed.")); }, Qt::QueuedConnection);
    });
}
