#include "pages/sd/insertsdpage.h"
#include "ui_insertsdpage.h"

#include "ui/accessiblenames.h"
#include "ui/linebreaks.h"
#include "app/needhelpdialog.h"
#include "ui/popup.h"
#include "ui/svgpixmap.h"
#include "core/core.h"
#include "core/productinfo.h"
#include "pages/sd/carddrive.h"
#include "pages/sd/currentcard.h"
#include "platform/fileworkqueue.h"

#include <QLabel>
#include <QPixmap>

namespace {

constexpr int DrivePollMs = 500;

QLabel* helpPicture(const QString& resource)
{
    auto* label = new QLabel;
    label->setPixmap(QPixmap(resource));
    label->setAccessibleName(illustrationName(resource));
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(12, 12, 12, 12);
    return label;
}

}

InsertSDPage::InsertSDPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::InsertSDPage>())
{
    ui->setupUi(this);
    // Read by its label, whatever it lists (or when it lists nothing).
    ui->DrivesComboBox->setAccessibleName(AccessibleNames::fromLabel(ui->label));
    m_pollTimer.setInterval(DrivePollMs);
    // The name goes into rich text: a card called "A<B" must show as such. A long one wraps.
    ui->InfoLabel->setText(ui->InfoLabel->text().arg(LineBreaks::inRichText(currentCard().name.toHtmlEscaped())));

    connect(ui->DrivesComboBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { ui->ContinueButton->setEnabled(index != -1); });
    connect(ui->NeedHelpButton, &QPushButton::clicked, this, &InsertSDPage::onNeedHelpClicked);
    connect(ui->ContinueButton, &QPushButton::clicked, this, &InsertSDPage::onContinueClicked);
    connect(&m_pollTimer, &QTimer::timeout, this, &InsertSDPage::onDrivePollTimerTimeout);

    // The first scan comes after one interval; until then the list is empty.
    m_pollTimer.start();
    ui->ContinueButton->setEnabled(false);
}

InsertSDPage::~InsertSDPage() = default;

void InsertSDPage::onNeedHelpClicked()
{
    auto* label = new QLabel;
    const QPixmap picture(QStringLiteral(":/images/image-needhelp-insert-sd.png"));
    label->setPixmap(picture);
    label->setAccessibleName(illustrationName(QStringLiteral(":/images/image-needhelp-insert-sd.png")));
    label->setFixedSize(picture.width() + 24, picture.height() + 24);
    label->setContentsMargins(12, 12, 12, 12);
    NeedHelpDialog::showHelp(label);
}

void InsertSDPage::onDrivePollTimerTimeout()
{
    // One scan at a time: a slow drive must not make scans queue up.
    m_pollTimer.stop();

    QStringList roots;
    QStringList labels;
    for (const CardDrive::Drive& drive : CardDrive::removableDrives()) {
        roots.append(drive.root);
        labels.append(drive.label);
    }
    // Only the set of drives counts; a label that changes alone keeps its old text.
    if (roots != m_driveRoots) {
        const int index = ui->DrivesComboBox->currentIndex();
        const QString selected = index >= 0 && index < m_driveRoots.size() ? m_driveRoots.at(index) : QString();
        m_driveRoots = roots;
        m_driveLabels = labels;
        ui->DrivesComboBox->clear();
        // Filling an empty combo box selects its first item; the user's choice wins when it stayed.
        ui->DrivesComboBox->addItems(m_driveLabels);
        const int kept = selected.isEmpty() ? -1 : int(m_driveRoots.indexOf(selected));
        if (kept >= 0)
            ui->DrivesComboBox->setCurrentIndex(kept);
    }

    m_pollTimer.start();
}

void InsertSDPage::onContinueClicked()
{
    const int index = ui->DrivesComboBox->currentIndex();
    if (index < 0 || index >= m_driveRoots.size())
        return;
    const QString root = m_driveRoots.at(index);

    if (CardDrive::isGpsUnit(root)) {
        refuseGpsUnit();
        return;
    }
    if (root.isEmpty() || CardDrive::isReadOnly(root)) {
        refuseReadOnlyCard();
        return;
    }

    // Left by a copy that was cut short (a card pulled midway): no map, and it takes room. It
    // goes in the background, before any download for this card starts (the space checks count
    // it as free room meanwhile).
    platform::FileWorkQueue::instance()->run([root] { return CardDrive::removeUnfinishedImage(root); });

    Core* core = Core::instance();
    core->setSdCardPath(root);
    const ProductInfo* product = core->productInfo();
    // An image of the wrong length is no map that could be up to date: the page that follows
    // offers to install it.
    const bool update = CardDrive::imageState(root, currentCard().size) == CardDrive::ImageState::Present && product
        && product->sdUpdateAvailable();
    core->setCurrentPage(update ? PageId::SDUpdatesAvailablePage : PageId::NoSDUpdatesAvailablePage);
}

void InsertSDPage::refuseGpsUnit()
{
    Popup::run(tr("This Is Your GPS"),
               tr("The selected device is your GPS, not your preprogrammed card.<br/><br/>Please remove the "
                  "<b>microSD card</b> from your GPS, insert it in your computer (with an adapter or card reader "
                  "if needed), then select it in the list."),
               QString(), tr("\u227A BACK"));
}

void InsertSDPage::refuseReadOnlyCard()
{
    Popup::Options options;
    // Opens above the popup, which stays open behind it.
    options.helpContent = [] { return helpPicture(QStringLiteral(":/images/sd-disable-read-only.png")); };
    Popup::run(tr("Error"), tr("Please disable read-only mode."), QString(), tr("\u227A BACK"), options);
}
