#pragma once

#include "core/pageid.h"

#include <QCoreApplication>
#include <optional>

class QWidget;

// Installing a map on the PC and viewing a card on the PC both need BaseCamp 4.6.2 or newer.
// When it is missing, the owner is asked whether to download it first.
class BaseCampCheck
{
    Q_DECLARE_TR_FUNCTIONS(BaseCampCheck)

public:
    // The page that comes next: CloseGarminPage when BaseCamp is there, DownloadBaseCampPage when
    // the owner chose to download it, nothing when the owner declined with `declineButton` (the
    // popup's left button). `hiddenWhileAsking`, when given, is hidden while the popup asks and
    // shown again when the owner declines.
    static std::optional<PageId> nextPage(const QString& declineButton, QWidget* hiddenWhileAsking = nullptr);
};
