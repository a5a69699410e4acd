#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class NoSDUpdatesAvailablePage;
}

// The card needs no update: either its map is up to date (reinstall it or go on), or it holds
// no usable map (none at all, or an image of the wrong length), and installing one is the only
// way on.
class NoSDUpdatesAvailablePage : public QWidget
{
    Q_OBJECT

public:
    explicit NoSDUpdatesAvailablePage(QWidget* parent = nullptr);
    ~NoSDUpdatesAvailablePage() override;

private:
    // The form for a card without a usable map: `finding` says what was found, and installing
    // the map is the only way on.
    void showNoMapForm(const QString& finding, const QString& latest);

    std::unique_ptr<Ui::NoSDUpdatesAvailablePage> ui;
};
