#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

namespace Ui {
class ChooseLanguagePage;
}

// The first page: English or French. Hovering a button previews that language's logo.
class ChooseLanguagePage : public QWidget
{
    Q_OBJECT

public:
    explicit ChooseLanguagePage(QWidget* parent = nullptr);
    ~ChooseLanguagePage() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onLanguageButtonClicked();

private:
    std::unique_ptr<Ui::ChooseLanguagePage> ui;
    QPointer<QWidget> mainWindow;
};
