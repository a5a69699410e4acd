/*
 * Turns a page id into a newly constructed page widget, so that callers need none of the page
 * headers. Nothing is cached: asking twice for one id gives two widgets, and the caller must give
 * each a parent or delete it.
 */
#include "core/pagefactory.h"

#include "app/chooselanguagepage.h"
#include "core/highspeedconnectionrequiredpage.h"
#include "core/installupdateuninstallpage.h"
#include "core/productlookuppage.h"
#include "core/thankyoupage.h"
#include "core/updatefirmwarepage.h"

QWidget* createPage(PageId id)
{
    switch (id) {
    case PageId::ChooseLanguagePage:
        return new ChooseLanguagePage;
    case PageId::HighSpeedConnectionRequiredPage:
        return new HighSpeedConnectionRequiredPage;
    case PageId::InstallUpdateUninstallPage:
        return new InstallUpdateUninstallPage;
    case PageId::ProductLookupPage:
        return new ProductLookupPage;
    case PageId::UpdateFirmwarePage:
        return new UpdateFirmwarePage;
    case PageId::ThankYouPage:
        return new ThankYouPage;
    default:
        return nullptr;
    }
}
