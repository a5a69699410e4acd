/*
 * Shows the product's name and latest version, then reports that version to the service. NEXT
 * stays disabled until the report has ended, and then leads to ViewMapOnPCPage.
 */
#include "pages/sd/informnewsdversionpage.h"
#include "ui_informnewsdversionpage.h"

#include "ui/linebreaks.h"
#include "ui/reportsender.h"
#include "core/core.h"
#include "core/productinfo.h"
#include "core/requests.h"

#include <QTimer>

InformNewSDVersionPage::InformNewSDVersionPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::InformNewSDVersionPage>())
{
    ui->setupUi(this);
    const ProductInfo* product = Core::instance()->productInfo();
    // Without a product the label keeps its text with the markers unfilled. The name is escaped
    // because it goes into rich text.
    if (product)
        ui->InfoLabel->setText(ui->InfoLabel->text().arg(LineBreaks::inRichText(product->productName().toHtmlEscaped()),
                                                         product->latestVersion().toString()));

    connect(ui->NextButton, &QPushButton::clicked, this,
            [] { Core::instance()->setCurrentPage(PageId::ViewMapOnPCPage); });
    ui->NextButton->setEnabled(false);
    // A zero delay starts the report from the event loop, once the constructor has returned; the
    // call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, &InformNewSDVersionPage::InformServer);
}

InformNewSDVersionPage::~InformNewSDVersionPage() = default;

void InformNewSDVersionPage::InformServer()
{
    Core* core = Core::instance();
    const ProductInfo* product = core->productInfo();
    // With no product a null version is reported, so the request still runs and its end can enable
    // NEXT.
    const QVersionNumber latest = product ? product->latestVersion() : QVersionNumber();
    ReportSender::Policy policy;
    policy.deadlineMs = Requests::ReportDeadlineMs;
    // Not repeated: the owner goes on with NEXT either way.
    policy.sendAgainOnFailure = false;
    ReportSender::Steps steps;
    // NEXT as soon as the reply has ended, under the failure popup too.
    steps.ended = [this](bool) { ui->NextButton->setEnabled(true); };
    ReportSender::send(this, Requests::updateInfoSdRequest(core->productKey(), latest), policy, steps);
}
