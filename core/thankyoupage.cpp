#include "core/thankyoupage.h"
#include "ui_thankyoupage.h"

#include "core/core.h"
#include "core/requests.h"
#include "core/weblink.h"
#include "platform/launcher.h"

#include <QCoreApplication>

ThankYouPage::ThankYouPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::ThankYouPage>())
{
    ui->setupUi(this);
    Core* core = Core::instance();
    ui->GarminBaseCampButton->setVisible(core->detectBaseCamp());

    connect(ui->ReviewButton, &QPushButton::clicked, this,
            [] { WebLink::open(Requests::sitePage(QStringLiteral("/review"))); });
    connect(ui->GarminBaseCampButton, &QPushButton::clicked, this,
            [core] { platform::startWindowsProgram(core->baseCampCommand()); });
    connect(ui->LearningCenterButton, &QPushButton::clicked, this, &ThankYouPage::onLearningCenterButtonClicked);
    connect(ui->UpdateAnotherButton, &QPushButton::clicked, this,
            [core] { core->setCurrentPage(PageId::ProductLookupPage); });
    // Leaves the event loop at once; the start-up then ends the process with this code.
    connect(ui->ExitButton, &QPushButton::clicked, this, [] { QCoreApplication::exit(0); });
}

ThankYouPage::~ThankYouPage() = default;

void ThankYouPage::onLearningCenterButtonClicked()
{
    // The English section whatever the language, though the site has a French one too: this
    // button has always led there, and the address is kept as it is.
    WebLink::open(Requests::sitePage(QStringLiteral("/en/support/learning-center/")));
}
