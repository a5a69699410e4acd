#pragma once

#include "core/pageid.h"
#include "flowwindow.h"
#include "popupanswerer.h"
#include "servicelauncher.h"
#include "simulateddrives.h"
#include "temphome.h"
#include "testcatalogue.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class QComboBox;
class QPushButton;
class QWidget;

// Everything a card-flow test runs against: a temp home, its own temporary folder (where the
// map image is downloaded), simulated drives, the stand-in service over a catalogue of the test,
// the wizard's window and a popup answerer. Files under files/slow/ are answered 400 ms late, so
// a test can watch a download while it runs.
class CardFlowRig
{
public:
    static constexpr int SlowFileDelayMs = 400;
    static const char* const ProductKey;

    CardFlowRig();
    ~CardFlowRig();
    CardFlowRig(const CardFlowRig&) = delete;
    CardFlowRig& operator=(const CardFlowRig&) = delete;

    bool isReady() const { return m_ready; }

    TestCatalogue& catalogue() { return *m_catalogue; }
    ServiceLauncher& service() { return *m_service; }
    FlowWindow& window() { return *m_window; }
    PopupAnswerer& popups() { return *m_popups; }
    SimulatedDrives& drives() { return *m_drives; }
    QString temporaryFolder() const { return m_temp.path(); }

    // A card product: cards named `cards`, each with its image at files/<path>, SD version and
    // latest version as given ("2024.2.0").
    struct Card
    {
        QString name;
        QByteArray image;     // served content
        QString path;         // below files/; under "slow/" to be served late
        QString md5;          // empty: the image's own digest
        bool announceSize = false; // the description gives the image's length
    };
    QJsonObject cardProduct(const QList<Card>& cards, const QString& sdVersion, const QString& latestVersion,
                            const QString& name = QStringLiteral("Norvanta Alps Cards"));

    // Looks `product` up as the user does and goes past the firmware page into the card flow;
    // true once InsertSDPage shows.
    bool startCardRun(const QJsonObject& product);

    QWidget* page() const;
    QString pageName() const;
    bool waitForPage(PageId id, int timeoutMs = 15000);

    // InsertSDPage: waits until the drive list shows `label`, selects it and presses CONTINUE.
    bool chooseDrive(const QString& label, int timeoutMs = 5000);
    QComboBox* driveList() const;
    QStringList driveLabels() const;
    QPushButton* button(const char* objectName) const;
    void click(const char* objectName);
    QString labelText(const char* objectName) const;

    // Reports of one action the service recorded, oldest first.
    QList<ServiceLauncher::Report> reports(const QString& action) const;
    // Requests the service logged whose target contains `part`.
    int requestCount(const QString& part) const;

private:
    std::unique_ptr<TempHome> m_home;
    QTemporaryDir m_temp;
    QByteArray m_previousTmp;
    std::unique_ptr<SimulatedDrives> m_drives;
    std::unique_ptr<TestCatalogue> m_catalogue;
    std::unique_ptr<ServiceLauncher> m_service;
    std::unique_ptr<FlowWindow> m_window;
    std::unique_ptr<PopupAnswerer> m_popups;
    bool m_ready = false;
};
