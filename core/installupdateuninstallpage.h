#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class InstallUpdateUninstallPage;
}

// Shown when maps of the vendor are installed already: install or update a map, or remove maps.
class InstallUpdateUninstallPage : public QWidget
{
    Q_OBJECT

public:
    explicit InstallUpdateUninstallPage(QWidget* parent = nullptr);
    ~InstallUpdateUninstallPage() override;

private slots:
    void onButtonClicked();

private:
    std::unique_ptr<Ui::InstallUpdateUninstallPage> ui;
};
