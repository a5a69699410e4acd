#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>

namespace Ui {
class EjectSDPage;
}

// Waits until the current card is taken out, then asks for the product's next card or ends the
// card loop: with the version report when a card was written in this run.
class EjectSDPage : public QWidget
{
    Q_OBJECT

public:
    explicit EjectSDPage(QWidget* parent = nullptr);
    ~EjectSDPage() override;

private slots:
    void onDrivePollTimerTimeout();

private:
    std::unique_ptr<Ui::EjectSDPage> ui;
    QTimer m_pollTimer;
};
