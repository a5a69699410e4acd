#pragma once

#include <QCoreApplication>
#include <QNetworkRequest>
#include <functional>

class QObject;

// Sends one report to the service (the new map version, a card's transfer) and says how it
// ended. A report's answer is never read: it is capped like every answer the program takes in,
// and a reply that finishes without a network error is a delivered report. A failed one (the
// network, an HTTP error, its deadline, an answer too large) shows "Updating new map version
// information failed." and, when its policy says so, goes out once more, not waited for.
class ReportSender
{
    Q_DECLARE_TR_FUNCTIONS(ReportSender)

public:
    // What each report does when it is not delivered.
    struct Policy
    {
        int deadlineMs = 0;               // a reply still running after this long is aborted
        bool sendAgainOnFailure = false;  // after the popup, sent once more and not watched
    };

    // The steps of the page that sent it, run with `context` (the page) as long as it lives.
    struct Steps
    {
        // The reply has ended, before the failure popup.
        std::function<void(bool delivered)> ended;
        // Last: after the failure popup and the repeat, or at once when the report was delivered.
        // It may switch pages.
        std::function<void(bool delivered)> done;
    };

    static void send(QObject* context, const QNetworkRequest& request, const Policy& policy, const Steps& steps);
    static QString failureText();
};
