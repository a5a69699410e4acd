#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class NoPCUpdatesAvailablePage;
}

// The map on the PC is up to date (or its version cannot be read): reinstall it or go on.
class NoPCUpdatesAvailablePage : public QWidget
{
    Q_OBJECT

public:
    explicit NoPCUpdatesAvailablePage(QWidget* parent = nullptr);
    ~NoPCUpdatesAvailablePage() override;

private:
    std::unique_ptr<Ui::NoPCUpdatesAvailablePage> ui;
};
