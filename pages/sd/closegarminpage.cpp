#include "pages/sd/closegarminpage.h"
#include "ui_closegarminpage.h"

#include "ui/popup.h"
#include "core/core.h"
#include "core/productinfo.h"
#include "core/runproperties.h"
#include "platform/basecampcontrol.h"
#include "platform/fileworkqueue.h"

#include <QTimer>
#include <QVersionNumber>
#include <memory>
#include <optional>

CloseGarminPage::CloseGarminPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::CloseGarminPage>())
{
    ui->setupUi(this);
    // Closing BaseCamp starts Wine, which may first take seconds to prepare its prefix: the
    // page says what is going on meanwhile rather than stay blank.
    ui->InfoLabel->setText(ui->InfoLabel->text().arg(Core::platformName()));
    QTimer::singleShot(50, this, &CloseGarminPage::Initialization);
}

CloseGarminPage::~CloseGarminPage() = default;

void CloseGarminPage::Initialization()
{
    Core* core = Core::instance();
    const ProductInfo* product = core->productInfo();
    if (!product)
        return;

    // BaseCamp holds the map files open while it runs; it must be gone before they are replaced.
    // Both steps start the system's tools and wait for them: not on the window's thread.
    platform::FileWorkQueue::instance()->run(
        [] {
            platform::closeBaseCamp();
            platform::writeBaseCampDetailSetting();
            return true;
        },
        this, [this](bool) { checkInstalledMap(); });
}

void CloseGarminPage::checkInstalledMap()
{
    Core* core = Core::instance();
    const ProductInfo* product = core->productInfo();
    if (!product)
        return;

    if (!product->isPcProduct()) {
        Popup::Options options;
        options.warning = true;
        const QString pc = Core::platformName();
        const bool install =
            Popup::ask(tr("Install Map on %1?").arg(pc),
                       tr("Would you like to install the map on your %1 without having to insert the "
                          "preprogrammed card every time?")
                           .arg(pc),
                       tr("NO"), tr("YES"), options);
        if (!install) {
            core->setCurrentPage(PageId::MajorReleaseAvailablePage);
            return;
        }
    }

    // A map of tens of thousands of files takes a while to go through: on the file-work
    // thread, so the window keeps answering meanwhile.
    const QList<int> fids = product->pcSubproduct().fids;
    const QList<int> removeFids = product->pcSubproduct().removeFids;
    auto installed = std::make_shared<std::optional<QString>>();
    platform::FileWorkQueue::instance()->run(
        [fids, removeFids, installed] {
            *installed = installedVersionOf(fids, removeFids);
            return true;
        },
        this, [this, installed](bool) { showInstalledVersion(*installed); });
}

std::optional<QString> CloseGarminPage::installedVersionOf(const QList<int>& fids, const QList<int>& removeFids)
{
    std::optional<QString> version;
    QList<int> found;
    for (const QString& file : Core::installedMapInfoFiles()) {
        const int id = Core::readMapId(file);
        if (id == -1 || !fids.contains(id))
            continue;
        // The first of the product's maps gives the version.
        if (!version)
            version = Core::readMapVersion(file).toString();
        found.append(id);
    }
    // With one of its maps missing the product is not installed, whatever the others' version:
    // the download brings it back whole.
    for (int id : fids) {
        if (!found.contains(id) && !removeFids.contains(id))
            return std::nullopt;
    }
    return version;
}

void CloseGarminPage::showInstalledVersion(const std::optional<QString>& installed)
{
    Core* core = Core::instance();
    const ProductInfo* product = core->productInfo();
    if (!product)
        return;
    if (!installed) {
        core->setCurrentPage(PageId::DownloadMapPCPage);
        return;
    }
    const QString& versionText = *installed;
    RunProperties::setPcMapVersion(versionText);
    // The status pages read the property; the decision is taken on the same text they show.
    const QVersionNumber version = QVersionNumber::fromString(versionText);
    const bool older = !version.isNull() && version < product->latestVersion();
    core->setCurrentPage(older ? PageId::PCUpdatesAvailablePage : PageId::NoPCUpdatesAvailablePage);
}
