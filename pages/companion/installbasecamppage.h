#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class InstallBaseCampPage;
}

// Starts the downloaded BaseCamp installer and waits for the user to come back from it.
class InstallBaseCampPage : public QWidget
{
    Q_OBJECT

public:
    explicit InstallBaseCampPage(QWidget* parent = nullptr);
    ~InstallBaseCampPage() override;

private slots:
    void RunInstaller();

private:
    std::unique_ptr<Ui::InstallBaseCampPage> ui;
};
