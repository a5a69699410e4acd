#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class CloseGarminPage;
}

// Gets BaseCamp out of the way of the map installation (closes it, writes its "Detail" setting),
// asks the owner of a card product whether to install the map on the PC as well, and opens the
// PC map flow: the status page of the installed map, or the download when none is installed.
class CloseGarminPage : public QWidget
{
    Q_OBJECT

public:
    explicit CloseGarminPage(QWidget* parent = nullptr);
    ~CloseGarminPage() override;

private slots:
    void Initialization();

private:
    std::unique_ptr<Ui::CloseGarminPage> ui;
};
