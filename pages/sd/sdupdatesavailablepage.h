#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class SDUpdatesAvailablePage;
}

// The card holds a map older than the product's latest: shows both versions and offers the
// update or to skip this card.
class SDUpdatesAvailablePage : public QWidget
{
    Q_OBJECT

public:
    explicit SDUpdatesAvailablePage(QWidget* parent = nullptr);
    ~SDUpdatesAvailablePage() override;

private:
    std::unique_ptr<Ui::SDUpdatesAvailablePage> ui;
};
