#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class MajorReleaseAvailablePage;
}

// The common exit of the PC flow and of several failure paths: presents a new major release of
// the map when the product announces one, then offers the transfer to a GPS unit (PC products
// only) and leads on to the additional GPS data.
class MajorReleaseAvailablePage : public QWidget
{
    Q_OBJECT

public:
    explicit MajorReleaseAvailablePage(QWidget* parent = nullptr);
    ~MajorReleaseAvailablePage() override;

private slots:
    void Initialization();
    void onSkipButtonClicked();

private:
    void setContentVisible(bool visible);

    std::unique_ptr<Ui::MajorReleaseAvailablePage> ui;
};
