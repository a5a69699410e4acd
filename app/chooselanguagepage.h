#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

class QPushButton;

namespace Ui {
class ChooseLanguagePage;
}

// The first page: one button per language of Languages::all(). Hovering a button previews that
// language's logo.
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
    // The code of the language `object` is the button of; empty for anything else.
    QString languageOf(const QObject* object) const;

    std::unique_ptr<Ui::ChooseLanguagePage> ui;
    QPointer<QWidget> mainWindow;
    // The buttons in the order of Languages::all(), each with its language's code.
    QList<QPair<QPushButton*, QString>> m_buttons;
};
