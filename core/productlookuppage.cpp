#include "core/productlookuppage.h"
#include "ui_productlookuppage.h"

#include "ui/popup.h"
#include "ui/svgpixmap.h"
#include "core/core.h"
#include "core/lookupanswer.h"
#include "core/networkfailure.h"
#include "core/productinfo.h"
#include "core/requests.h"
#include "transfer/replysizelimit.h"
#include "transfer/replytimeout.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTimer>
#include <memory>

ProductLookupPage::ProductLookupPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::ProductLookupPage>())
{
    ui->setupUi(this);
    showIllustration(ui->PictureLabel, QStringLiteral(":/images/image-product-key.svg"));

    // Without a window (never in the wizard itself) the indicator stays with the page.
    QWidget* window = Core::mainWindow();
    m_networkingIndicator = new QProgressBar(window ? window : this);
    m_networkingIndicator->setObjectName(QStringLiteral("NetworkingIndicator"));
    m_networkingIndicator->setRange(0, 0);
    m_networkingIndicator->setTextVisible(false);
    m_networkingIndicator->setFixedWidth(window ? window->width() : width());
    m_networkingIndicator->hide();
    m_networkingIndicator->raise();

    // A new product run starts here: no card of it is updated yet, and none failed.
    Core::instance()->setSdCardUpdated(false);
    Core::instance()->setSdCardFailed(false);

    connect(ui->SubmitButton, &QPushButton::clicked, this, &ProductLookupPage::onSubmitClicked);
    connect(ui->ProductKeyEdit, &QLineEdit::returnPressed, this, [this] {
        if (ui->SubmitButton->isEnabled())
            onSubmitClicked();
    });
    connect(ui->ProductKeyEdit, &QLineEdit::textChanged, this, &ProductLookupPage::updateControls);
    updateControls();
    // Once the page is on screen, the owner can type at once.
    QTimer::singleShot(0, ui->ProductKeyEdit, qOverload<>(&QWidget::setFocus));
}

ProductLookupPage::~ProductLookupPage()
{
    delete m_networkingIndicator.data();
    // A lookup still running when the page goes has nobody left to answer.
    if (m_lookup) {
        m_lookup->disconnect(this);
        m_lookup->abort();
        m_lookup->deleteLater();
    }
}

QString ProductLookupPage::typedKey() const
{
    return ui->ProductKeyEdit->text().trimmed();
}

void ProductLookupPage::updateControls()
{
    const bool running = !m_lookup.isNull();
    ui->ProductKeyEdit->setEnabled(!running);
    ui->SubmitButton->setEnabled(!running && !typedKey().isEmpty());
}

void ProductLookupPage::setLookupRunning(bool running)
{
    if (m_networkingIndicator) {
        m_networkingIndicator->setVisible(running);
        if (running)
            m_networkingIndicator->raise();
    }
    updateControls();
    if (!running)
        ui->ProductKeyEdit->setFocus();
}

void ProductLookupPage::onSubmitClicked()
{
    const QString key = typedKey();
    if (key.isEmpty() || m_lookup)
        return;
    m_lookupKey = key;
    QNetworkReply* reply = Core::instance()->networkManager()->get(Requests::getInfoRequest(key));
    m_lookup = reply;
    ReplySizeLimit::set(reply);
    // A service that takes the request and never answers must not leave the owner waiting.
    ReplyTimeout::set(reply, Requests::LookupDeadlineMs);
    connect(reply, &QNetworkReply::finished, this, &ProductLookupPage::onProductInfoFinished);
    connect(reply, &QNetworkReply::errorOccurred, this, &ProductLookupPage::onReplyError);
    setLookupRunning(true);
}

void ProductLookupPage::onReplyError()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    // An answer too large to be a description is a corrupted one, not a network failure.
    const bool tooLarge = ReplySizeLimit::exceeded(reply);
    const QString message = tooLarge ? LookupAnswer::corruptedText() : NetworkFailure::message(reply);
    m_lookup = nullptr;
    m_lookupKey.clear();
    setLookupRunning(false);
    // The toolkit's words may hold anything the service sent: shown as text.
    Popup::showError(message, !tooLarge);
    reply->deleteLater();
}

void ProductLookupPage::onProductInfoFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    // A failed reply was handled, and scheduled for deletion, by onReplyError.
    if (!reply || reply->error() != QNetworkReply::NoError)
        return;
    const auto cleanup = qScopeGuard([reply] { reply->deleteLater(); });
    m_lookup = nullptr;
    setLookupRunning(false);

    if (!acceptAnswer(reply->readAll())) {
        m_lookupKey.clear();
        return;
    }
    const QString notice = Core::instance()->productInfo()->notice();
    if (!notice.isEmpty())
        showNotice(notice);
    Core::instance()->setCurrentPage(PageId::UpdateFirmwarePage);
}

bool ProductLookupPage::acceptAnswer(const QByteArray& body)
{
    Core* core = Core::instance();
    LookupAnswer answer = LookupAnswer::read(body);
    if (!answer.info) {
        Popup::showError(answer.error, answer.errorFromService);
        return false;
    }
    core->setProductKey(m_lookupKey);
    core->setProductInfo(answer.info.release());
    return true;
}

void ProductLookupPage::showNotice(const QString& notice)
{
    Popup::Options options;
    options.linksEnabled = true;
    Popup::run(tr("Information"),
               tr("<p align=\"center\"><img src=\":/images/info.svg\" width=\"64\" height=\"64\"></p>"
                  "<p align=\"center\">%1</p>")
                   .arg(notice),
               QString(), tr("CONTINUE \u227B"), options);
}
