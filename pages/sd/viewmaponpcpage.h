#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class ViewMapOnPCPage;
}

// After the cards: offers to make the card's map viewable on the PC in BaseCamp as well, which
// needs BaseCamp 4.6.2 or newer (downloaded first when it is missing).
class ViewMapOnPCPage : public QWidget
{
    Q_OBJECT

public:
    explicit ViewMapOnPCPage(QWidget* parent = nullptr);
    ~ViewMapOnPCPage() override;

private slots:
    void initialization();

private:
    std::unique_ptr<Ui::ViewMapOnPCPage> ui;
};
