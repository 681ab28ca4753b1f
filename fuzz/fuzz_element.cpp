// Element records: read, turned into the editor's element, turned and written back.
#include "FuzzTarget.h"

#include "model/ElData.h"
#include "model/TElement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Result<Json> json = fuzzJson(data, size);
    if (!json)
        return 0;
    // A refusal ends the run quietly, so only records the reader accepts are held to the round
    // trip.
    const Result<TElement> e = TElement::fromJson(*json);
    if (!e)
        return 0;
    checkWrittenReadsBack(*e, [](const Json &j) { return TElement::fromJson(j); });
    (void)e->getMemorySNType();

    // Each ratio builds its own ElData from the same record, and a refusal at one ratio only skips
    // to the next.
    for (const double ratio : {1.0, 3.0}) {
        Result<ElDataPtr> el = ElData::fromElement(*e, ratio);
        if (!el)
            continue;
        (*el)->rotate(90);
        (void)(*el)->toTElementIfNeeded(ratio);
    }
    return 0;
}
