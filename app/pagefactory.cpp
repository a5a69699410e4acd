/*
 * Builds the wizard's pages on demand: one switch takes an id and constructs the matching widget
 * with its default constructor. Nothing is stored between calls, so control goes straight from the
 * id to a fresh object and back to the caller. The page headers are included because a class must
 * be complete before it can be constructed and converted to its QWidget base. Another page
 * therefore needs its header here, an id in PageId and a case in the switch.
 */
#include "app/pagefactory.h"

#include "app/chooselanguagepage.h"
#include "core/highspeedconnectionrequiredpage.h"
#include "core/installupdateuninstallpage.h"
#include "core/productlookuppage.h"
#include "core/thankyoupage.h"
#include "core/updatefirmwarepage.h"
#include "pages/companion/downloadbasecamppage.h"
#include "pages/companion/downloadgpsdatapage.h"
#include "pages/companion/gpsdataextractedpage.h"
#include "pages/companion/installbasecamppage.h"
#include "pages/pc/downloadmappcpage.h"
#include "pages/pc/informnewpcversionpage.h"
#include "pages/pc/majorreleaseavailablepage.h"
#include "pages/pc/nopcupdatesavailablepage.h"
#include "pages/pc/pcupdatesavailablepage.h"
#include "pages/pc/transfertogps2page.h"
#include "pages/pc/transfertogps3page.h"
#include "pages/sd/closegarminpage.h"
#include "pages/sd/downloadmapsdpage.h"
#include "pages/sd/ejectsdpage.h"
#include "pages/sd/informnewsdversionpage.h"
#include "pages/sd/insertsdpage.h"
#include "pages/sd/nosdupdatesavailablepage.h"
#include "pages/sd/sdupdatesavailablepage.h"
#include "pages/sd/viewmaponpcpage.h"
#include "pages/uninstall/productsuninstalledpage.h"
#include "pages/uninstall/selectproductspage.h"
#include "pages/uninstall/uninstallingpage.h"

// Asking twice for the same id gives two separate objects, so no page is reused through this
// function. The caller owns the result and must give it a parent or delete it. The page's
// constructor has already run by then, so it cannot count on a parent. Test the result for null
// before using it.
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
    case PageId::DownloadBaseCampPage:
        return new DownloadBaseCampPage;
    case PageId::InstallBaseCampPage:
        return new InstallBaseCampPage;
    case PageId::DownloadGPSDataPage:
        return new DownloadGPSDataPage;
    case PageId::GPSDataExtractedPage:
        return new GPSDataExtractedPage;
    case PageId::SelectProductsPage:
        return new SelectProductsPage;
    case PageId::UninstallingPage:
        return new UninstallingPage;
    case PageId::ProductsUninstalledPage:
        return new ProductsUninstalledPage;
    case PageId::InsertSDPage:
        return new InsertSDPage;
    case PageId::SDUpdatesAvailablePage:
        return new SDUpdatesAvailablePage;
    case PageId::NoSDUpdatesAvailablePage:
        return new NoSDUpdatesAvailablePage;
    case PageId::DownloadMapSDPage:
        return new DownloadMapSDPage;
    case PageId::EjectSDPage:
        return new EjectSDPage;
    case PageId::InformNewSDVersionPage:
        return new InformNewSDVersionPage;
    case PageId::CloseGarminPage:
        return new CloseGarminPage;
    case PageId::ViewMapOnPCPage:
        return new ViewMapOnPCPage;
    case PageId::PCUpdatesAvailablePage:
        return new PCUpdatesAvailablePage;
    case PageId::NoPCUpdatesAvailablePage:
        return new NoPCUpdatesAvailablePage;
    case PageId::DownloadMapPCPage:
        return new DownloadMapPCPage;
    case PageId::MajorReleaseAvailablePage:
        return new MajorReleaseAvailablePage;
    case PageId::InformNewPCVersionPage:
        return new InformNewPCVersionPage;
    case PageId::TransferToGPS2Page:
        return new TransferToGPS2Page;
    case PageId::TransferToGPS3Page:
        return new TransferToGPS3Page;
    // This id has no widget but is listed so that the switch covers it without a default; the
    // break leads to the null return. A number cast to PageId that matches no case skips the whole
    // switch and ends there too.
    case PageId::EndOfPages:
        break;
    }
    // No default above: the compiler names a page id that has no case.
    return nullptr;
}
