#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

class QThread;
class Worker;

namespace Ui {
class UninstallingPage;
}

// Removes the chosen map folders one after the other on a worker thread, showing which one,
// and collects one result line per map.
class UninstallingPage : public QWidget
{
    Q_OBJECT

public:
    explicit UninstallingPage(QWidget* parent = nullptr);
    // Waits for a removal that is running: it completes before the page goes.
    ~UninstallingPage() override;

    static QString successSuffix();
    static QString errorSuffix();

private slots:
    void uninstallNextMap();
    void onMapUninstallationResult(const QString& result);

private:
    std::unique_ptr<Ui::UninstallingPage> ui;
    QThread* m_thread = nullptr;
    Worker* m_worker = nullptr;
    QStringList m_results;  // HTML lines, one per map
};
