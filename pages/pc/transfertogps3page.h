#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TransferToGPS3Page;
}

// Starts Garmin MapInstall for the transfer to the GPS unit and waits for the user to come back.
class TransferToGPS3Page : public QWidget
{
    Q_OBJECT

public:
    explicit TransferToGPS3Page(QWidget* parent = nullptr);
    ~TransferToGPS3Page() override;

private slots:
    void Initialization();

private:
    std::unique_ptr<Ui::TransferToGPS3Page> ui;
};
