/*
 * Shows the outcome of an uninstall run, one line per map, and leads on to ThankYouPage.
 */
#include "pages/uninstall/productsuninstalledpage.h"
#include "ui_productsuninstalledpage.h"

#include "core/core.h"

ProductsUninstalledPage::ProductsUninstalledPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::ProductsUninstalledPage>())
{
    ui->setupUi(this);
    ui->HeaderLabel->setText(ui->HeaderLabel->text().arg(Core::platformName()));
    // The result lines were made HTML by the uninstalling page, names escaped.
    const Core* core = Core::instance();
    // By now mapNames() holds no folder names: UninstallingPage emptied that list and stored its
    // result lines there, so they are joined as HTML without escaping again.
    ui->TextBrowser->setHtml(core->mapNames().join(QStringLiteral("<br>")));
    ui->TextBrowser->setAccessibleName(tr("Uninstalled maps"));
    connect(ui->NextButton, &QPushButton::clicked, this,
            [] { Core::instance()->setCurrentPage(PageId::ThankYouPage); });
}

ProductsUninstalledPage::~ProductsUninstalledPage() = default;
