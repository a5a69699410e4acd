#include "core/pagefactory.h"

#include "app/chooselanguagepage.h"
#include "core/highspeedconnectionrequiredpage.h"

QWidget* createPage(PageId id)
{
    switch (id) {
    case PageId::ChooseLanguagePage:
        return new ChooseLanguagePage;
    case PageId::HighSpeedConnectionRequiredPage:
        return new HighSpeedConnectionRequiredPage;
    default:
        return nullptr;
    }
}
