#pragma once

#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace Ui {
class InsertSDPage;
}

// Asks for the current card of the product, lists the removable drives as they come and go, and
// on CONTINUE makes sure the chosen drive is a writable card rather than a GPS unit before it
// becomes the card of this step of the run.
class InsertSDPage : public QWidget
{
    Q_OBJECT

public:
    explicit InsertSDPage(QWidget* parent = nullptr);
    ~InsertSDPage() override;

private slots:
    void onNeedHelpClicked();
    void onDrivePollTimerTimeout();
    void onContinueClicked();

private:
    void refuseGpsUnit();
    void refuseReadOnlyCard();

    std::unique_ptr<Ui::InsertSDPage> ui;
    QTimer m_pollTimer;
    QStringList m_driveRoots;  // in the order of the combo box's items
    QStringList m_driveLabels;
};
