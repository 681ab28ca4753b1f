// Template sets as the library, downloads and shares hold them.
#include "FuzzTarget.h"

#include "model/TemplateSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Result<Json> json = fuzzJson(data, size);
    if (!json)
        return 0;
    // The same input goes through both readers in turn, so a refusal by one still leaves the other
    // to run.
    for (const bool net : {false, true}) {
        const Result<TemplateSet> set = net ? TemplateSet::fromNet(1, *json) : TemplateSet::fromJson(*json);
        if (!set)
            continue;
        // Whichever reader made the set, its written form is read back with fromJson.
        checkWrittenReadsBack(*set, [](const Json &j) { return TemplateSet::fromJson(j); });
    }
    return 0;
}
