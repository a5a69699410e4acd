#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class UpdateFirmwarePage;
}

// Asks the owner to update the GPS unit's firmware, then splits the wizard by the product's
// format: a card product goes to the card flow, a PC product to BaseCamp (or its download first).
class UpdateFirmwarePage : public QWidget
{
    Q_OBJECT

public:
    explicit UpdateFirmwarePage(QWidget* parent = nullptr);
    ~UpdateFirmwarePage() override;

private slots:
    void onNextButtonClicked();

private:
    void onUpdateFirmwareButtonClicked();

    std::unique_ptr<Ui::UpdateFirmwarePage> ui;
};
