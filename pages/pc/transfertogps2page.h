#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TransferToGPS2Page;
}

// Explains that Garmin MapInstall sends the map to the GPS unit and asks to connect the unit.
class TransferToGPS2Page : public QWidget
{
    Q_OBJECT

public:
    explicit TransferToGPS2Page(QWidget* parent = nullptr);
    ~TransferToGPS2Page() override;

private:
    void onNeedHelpButtonClicked();

    std::unique_ptr<Ui::TransferToGPS2Page> ui;
};
