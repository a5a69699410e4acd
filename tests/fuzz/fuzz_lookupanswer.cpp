// The service's answer to a product lookup, from raw bytes to a description or a message.
#include "core/lookupanswer.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    const LookupAnswer answer = LookupAnswer::read(body);

    // The two sides differ only if one of them is set, so a caller can decide by info alone and
    // never meets an empty or a double outcome.
    FUZZ_CHECK(bool(answer.info) != !answer.error.isEmpty(), "exactly one of a description and a message");
    FUZZ_CHECK(answer.info || !answer.error.trimmed().isEmpty(), "a refusal always says something");
    FUZZ_CHECK(answer.error == answer.error.trimmed(), "the message has no blanks around it");
    if (answer.info) {
        const ProductInfo& info = *answer.info;
        // Holds for shortened input too: a version with fewer parts has to be filled up or
        // refused, never passed on as it is.
        FUZZ_CHECK(info.latestVersion().segmentCount() == 3 && info.sdVersion().segmentCount() == 3,
                   "versions always have three parts");
        // Strictly newer, so equal versions offer no update.
        FUZZ_CHECK(info.sdUpdateAvailable() == (info.latestVersion() > info.sdVersion()),
                   "an update is offered exactly when the latest version is newer than the card's");
        FUZZ_CHECK(info.notice() == info.notice().trimmed(), "the notice is trimmed");
    }
    // A body starting with "Error:" must be refused even if a complete description follows.
    FUZZ_CHECK(!body.startsWith("Error:") || !answer.info, "a refusal never gives a description");

    // The same body always gives the same outcome.
    const LookupAnswer again = LookupAnswer::read(body);
    // Only whether info is set can be compared for every body; the product name needs a
    // description, hence the condition below.
    FUZZ_CHECK(again.error == answer.error && bool(again.info) == bool(answer.info), "reading is deterministic");
    if (answer.info)
        FUZZ_CHECK(again.info->productName() == answer.info->productName(), "reading is deterministic");
    return 0;
}
