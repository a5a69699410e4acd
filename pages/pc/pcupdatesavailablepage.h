#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class PCUpdatesAvailablePage;
}

// The map on the PC is older than the product's newest version: update now or skip.
class PCUpdatesAvailablePage : public QWidget
{
    Q_OBJECT

public:
    explicit PCUpdatesAvailablePage(QWidget* parent = nullptr);
    ~PCUpdatesAvailablePage() override;

private:
    std::unique_ptr<Ui::PCUpdatesAvailablePage> ui;
};
