#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

class QStandardItem;
class QStandardItemModel;

namespace Ui {
class SelectProductsPage;
}

// Lists the installed map folders with check boxes; the ticked ones are uninstalled in the
// order they were ticked.
class SelectProductsPage : public QWidget
{
    Q_OBJECT

public:
    explicit SelectProductsPage(QWidget* parent = nullptr);
    ~SelectProductsPage() override;

private slots:
    void onTreeViewItemChanged(QStandardItem* item);
    void prepareUninstall();

private:
    std::unique_ptr<Ui::SelectProductsPage> ui;
    std::unique_ptr<QStandardItemModel> m_model;
    QStringList m_selection;  // in the order of ticking
};
