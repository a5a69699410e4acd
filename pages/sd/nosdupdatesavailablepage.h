#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class NoSDUpdatesAvailablePage;
}

// The card needs no update: either its map is up to date (reinstall it or go on), or it holds
// no map at all, and installing one is the only way on.
class NoSDUpdatesAvailablePage : public QWidget
{
    Q_OBJECT

public:
    explicit NoSDUpdatesAvailablePage(QWidget* parent = nullptr);
    ~NoSDUpdatesAvailablePage() override;

private:
    void showNoMapForm(const QString& latest);

    std::unique_ptr<Ui::NoSDUpdatesAvailablePage> ui;
};
