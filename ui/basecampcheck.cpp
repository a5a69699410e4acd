/*
 * Picks the next page from whether BaseCamp is detected and, failing that, from the owner's answer
 * to a popup.
 */
#include "ui/basecampcheck.h"

#include "ui/popup.h"
#include "core/core.h"

#include <QWidget>

std::optional<PageId> BaseCampCheck::nextPage(const QString& declineButton, QWidget* hiddenWhileAsking)
{
    // With BaseCamp detected, nothing is hidden and nothing is asked.
    if (Core::instance()->detectBaseCamp())
        return PageId::CloseGarminPage;
    if (hiddenWhileAsking)
        hiddenWhileAsking->hide();
    const bool download =
        Popup::ask(tr("Garmin BaseCamp Required"),
                   tr("Garmin BaseCamp (version 4.6.2 or higher) must be installed on your %1 before you can "
                      "install your map.")
                       .arg(Core::platformName()),
                   declineButton, tr("NEXT \u227B"));
    // The widget stays hidden on this path; only declining shows it again.
    if (download)
        return PageId::DownloadBaseCampPage;
    if (hiddenWhileAsking)
        hiddenWhileAsking->show();
    return std::nullopt;
}
