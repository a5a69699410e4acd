#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

class AppVersionCheck;

namespace Ui {
class HighSpeedConnectionRequiredPage;
}

// Tells the owner that a fast connection is needed and, on its first showing in a run, has the
// wizard's own version checked (AppVersionCheck) and asks what its verdict calls for: an
// unsupported version must be replaced, a newer one is offered. A check that fails says nothing.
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
    QPointer<AppVersionCheck> m_versionCheck;
};
