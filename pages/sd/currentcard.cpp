/*
 * Checks the card index against the product's list before at(), which must not be given an index
 * outside it.
 */
#include "pages/sd/currentcard.h"

#include "core/core.h"

SdSubproduct currentCard()
{
    const Core* core = Core::instance();
    const ProductInfo* product = core->productInfo();
    const int index = core->sdCardIndex();
    if (!product || index < 0 || index >= product->sdSubproducts().size())
        return {};
    return product->sdSubproducts().at(index);
}
