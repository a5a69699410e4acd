#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class ProductsUninstalledPage;
}

// Lists what became of every map the user chose to uninstall.
class ProductsUninstalledPage : public QWidget
{
    Q_OBJECT

public:
    explicit ProductsUninstalledPage(QWidget* parent = nullptr);
    ~ProductsUninstalledPage() override;

private:
    std::unique_ptr<Ui::ProductsUninstalledPage> ui;
};
