#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class ThankYouPage;
}

// The end of every product run: the vendor's resources, BaseCamp when it is installed,
// another product, or the end of the program.
class ThankYouPage : public QWidget
{
    Q_OBJECT

public:
    explicit ThankYouPage(QWidget* parent = nullptr);
    ~ThankYouPage() override;

private slots:
    void onLearningCenterButtonClicked();

private:
    std::unique_ptr<Ui::ThankYouPage> ui;
};
