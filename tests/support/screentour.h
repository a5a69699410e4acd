#pragma once

#include "core/pageid.h"

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class FaultServer;
class FlowWindow;
class MainWindow;
class PopupAnswerer;
class PopupDialog;
class QWidget;
class ScopedEnv;
class ScopedWine;
class SimulatedDrives;
class TempHome;
class UrlRecorder;
class QTemporaryDir;

// Walks the wizard's screens as a user meets them, in one language:
// every page in the main window; the pages whose look changes as they work (the downloads with
// their progress lines, the uninstall with its result lines...); and every popup of the program,
// reached through the page that shows it, the way it comes up there (a failing download, a card
// that is a GPS unit...), and answered by the popup helper. Each screen is handed to a visitor
// while it is on screen, then the tour goes on.
//
// It runs against a temporary home, simulated drives and a loopback server of its own, so it
// needs nothing from the machine. One tour at a time per process.
class ScreenTour
{
public:
    // What the screens are filled with.
    struct Fixture
    {
        QString name;
        QString productName;
        QStringList cardNames;      // two cards
        QString latestVersion;      // the newest map version, "2025.1.0"
        QString olderVersion;       // on the card and on the PC
        QString offeredAppVersion;  // the program's newer version the version check finds
        QString gpsDataName;
        QStringList mapFolders;     // two installed maps of the vendor
        int pathLength = 0;         // the map folder and the temporary folder are this long; 0: as they come
    };
    static Fixture usualTexts();
    // 45-character names, a 10-character version, 120-character folders.
    static Fixture longTexts();

    // `name` tells the screen apart: the page's name ("InsertSDPage"), with what it is doing
    // ("DownloadMapPCPage-progress"); "popup-..." for popups, "help-..." for help dialogs.
    using Visitor = std::function<void(const QString& name, QWidget* window)>;

    // `language`: a code of Languages::all() ("en"), chosen on the first page as the user does (see the constructor).
    ScreenTour(const Fixture& fixture, const QString& language);
    ~ScreenTour();
    ScreenTour(const ScreenTour&) = delete;
    ScreenTour& operator=(const ScreenTour&) = delete;

    bool isReady() const { return m_ready; }
    MainWindow* window() const;

    // Every page id, each page as it first shows, before its own timers start any work.
    void visitPages(const Visitor& visit);
    // The pages at work: downloads with their progress lines, the release page filled in, the
    // card without a map, the drive list, the uninstall and its result lines, renamed data files.
    void visitWorkingPages(const Visitor& visit);
    // Every popup of the program's own list (Popup::listed), each through the page that shows it
    // and the way the list says it comes; then the help dialogs. A listed popup the tour has no
    // way to, or that does not come, is a problem.
    void visitPopups(const Visitor& visit);

    // What went other than planned: a screen that did not come, a popup not expected or not
    // the one expected. Empty after a good tour.
    QStringList problems() const { return m_problems; }
    // Screens this machine cannot bring about, with why (a full disk needs the right to mount).
    QStringList unreachable() const { return m_unreachable; }

private:
    enum Button { Left, Right };
    struct Step
    {
        QString name;    // empty: answered without a visit (it was visited elsewhere)
        QString header;  // as the popup is asked for, before upper-casing
        std::function<void()> beforeAnswer;
        Button button = Right;
        std::function<void()> whenShown;  // before the popup is visited
    };

    // Runs `start` and answers the popups that come, in order; then takes the page away.
    void reach(const QString& scenario, const QList<Step>& steps, const std::function<void()>& start,
               int timeoutMs = 10000);
    void showPage(PageId id);
    // Shows a page through Core, the way the flows do; its timers run.
    QWidget* goTo(PageId id);
    QWidget* currentPage() const;
    // Closes any popup still open and shows the empty placeholder, so nothing of the last
    // screen runs on.
    void park();
    void closeStrayPopups();
    void resetRun();
    bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000);

    QJsonObject pcProduct() const;
    QJsonObject cardProduct() const;
    void useProduct(const QJsonObject& json);
    QByteArray versionDocument(const QString& current, const QString& minimum) const;
    void serveFiles();
    // Download pages: the download's ticks come often, so a tour does not wait seconds for them.
    void quickenDownload(QWidget* page, qint64 freeBytes = -1);
    void expectWhileDownloading(const QString& name, PageId id, const QString& route, bool answerOffer);
    void visitUninstall(const Visitor& visit);
    void reachFullDiskWhileUnpacking();

    QString tr(const char* context, const char* text) const;

    Fixture m_fixture;
    QString m_language;
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<QTemporaryDir> m_folders;  // holds the temporary folder, long or not
    std::unique_ptr<ScopedEnv> m_dataHome;
    std::unique_ptr<ScopedEnv> m_temp;
    std::unique_ptr<ScopedWine> m_wine;
    std::unique_ptr<ScopedEnv> m_serviceUrl;
    std::unique_ptr<ScopedEnv> m_siteUrl;
    std::unique_ptr<SimulatedDrives> m_drives;
    std::unique_ptr<FaultServer> m_server;
    std::unique_ptr<UrlRecorder> m_browser;
    std::unique_ptr<FlowWindow> m_window;
    std::unique_ptr<PopupAnswerer> m_popups;
    QByteArray m_mapArchive, m_cardImage, m_installer, m_gpsData;
    Visitor m_visit;
    QStringList m_problems;
    QStringList m_unreachable;
    QSet<QString> m_shownPopups;  // by the names of the program's list
    bool m_ready = false;
};
