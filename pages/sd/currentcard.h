#pragma once

#include "core/productinfo.h"

// The SD sub-product at Core::sdCardIndex() of the current product: the card being handled.
// Empty when there is no product or the index lies outside its cards.
SdSubproduct currentCard();
