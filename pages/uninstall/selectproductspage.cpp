/*
 * Offers the installed map folders as a checkable list and keeps the ticked names in m_selection.
 * Each change of an item passes through onTreeViewItemChanged(), which updates that list and the
 * UNINSTALL button. prepareUninstall() then hands the names to Core, where UninstallingPage takes
 * them one by one from the front.
 */
#include "pages/uninstall/selectproductspage.h"
#include "ui_selectproductspage.h"

#include "core/core.h"
#include "pages/uninstall/wrappingitemdelegate.h"

#include <QStandardItemModel>

SelectProductsPage::SelectProductsPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::SelectProductsPage>())
    , m_model(std::make_unique<QStandardItemModel>())
{
    ui->setupUi(this);
    ui->HeaderLabel->setText(ui->HeaderLabel->text().arg(Core::platformName()));

    for (const QString& folder : Core::instance()->installedMapFolders()) {
        auto* item = new QStandardItem(folder);
        // Neither editable nor selectable: the text must remain the folder's name, since it is
        // what gets queued for removal.
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Unchecked);
        m_model->appendRow(item);
    }
    ui->MapsListView->setModel(m_model.get());
    ui->MapsListView->setAccessibleName(tr("Installed maps"));
    // The view does not take ownership of a delegate, so it is made the parent to have it deleted.
    ui->MapsListView->setItemDelegate(new WrappingItemDelegate(ui->MapsListView));

    // Connected after the list is filled, so setting up the items does not reach the slot.
    connect(m_model.get(), &QStandardItemModel::itemChanged, this, &SelectProductsPage::onTreeViewItemChanged);
    connect(ui->UninstallButton, &QPushButton::clicked, this, &SelectProductsPage::prepareUninstall);
    connect(ui->BackButton, &QPushButton::clicked, this,
            [] { Core::instance()->setCurrentPage(PageId::InstallUpdateUninstallPage); });
}

SelectProductsPage::~SelectProductsPage()
{
    // The view goes with the page's children, after the model: let it forget the model first.
    ui->MapsListView->setModel(nullptr);
}

void SelectProductsPage::onTreeViewItemChanged(QStandardItem* item)
{
    const QString name = item->text();
    if (item->checkState() == Qt::Checked) {
        // A change of anything else on a ticked item must not queue the map twice.
        if (!m_selection.contains(name))
            m_selection.append(name);
    } else {
        // Ticking again puts the name at the end: tick A, tick B, untick A, tick A gives B, A.
        m_selection.removeAll(name);
    }
    ui->UninstallButton->setEnabled(!m_selection.isEmpty());
}

void SelectProductsPage::prepareUninstall()
{
    Core* core = Core::instance();
    // Stored before the page changes, because UninstallingPage works from this list.
    core->setMapNames(m_selection);
    core->setCurrentPage(PageId::UninstallingPage);
}
