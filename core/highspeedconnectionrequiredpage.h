#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class HighSpeedConnectionRequiredPage;
}

// Tells the owner that a fast connection is needed and, once per run, checks the wizard's own
// version against the vendor's version document: an unsupported version must be replaced, a
// newer one is offered. Any failure of the check lets the owner go on silently.
class HighSpeedConnectionRequiredPage : public QWidget
{
    Q_OBJECT

public:
    explicit HighSpeedConnectionRequiredPage(QWidget* parent = nullptr);
    ~HighSpeedConnectionRequiredPage() override;

private slots:
    void checkCartavoltaVersion();
    void onVersionCheckFinished();

private:
    std::unique_ptr<Ui::HighSpeedConnectionRequiredPage> ui;
};
