#include "core/pagefactory.h"

#include "app/chooselanguagepage.h"

QWidget* createPage(PageId id)
{
    switch (id) {
    case PageId::ChooseLanguagePage:
        return new ChooseLanguagePage;
    default:
        return nullptr;
    }
}
