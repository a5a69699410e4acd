#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class InformNewSDVersionPage;
}

// Tells the owner the version the cards of this run now hold and reports it to the service;
// NEXT waits until the report has ended, whatever its outcome.
class InformNewSDVersionPage : public QWidget
{
    Q_OBJECT

public:
    explicit InformNewSDVersionPage(QWidget* parent = nullptr);
    ~InformNewSDVersionPage() override;

private slots:
    void InformServer();

private:
    std::unique_ptr<Ui::InformNewSDVersionPage> ui;
};
