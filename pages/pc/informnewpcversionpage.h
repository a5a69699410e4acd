#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class InformNewPCVersionPage;
}

// Confirms the version of the map now installed on the PC.
class InformNewPCVersionPage : public QWidget
{
    Q_OBJECT

public:
    explicit InformNewPCVersionPage(QWidget* parent = nullptr);
    ~InformNewPCVersionPage() override;

private:
    std::unique_ptr<Ui::InformNewPCVersionPage> ui;
};
