// One template, stored or as the service sends it.
#include "FuzzTarget.h"

#include "model/Template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Result<Json> json = fuzzJson(data, size);
    if (!json)
        return 0;
    for (const bool net : {false, true}) {
        Result<Template> t = net ? Template::fromNet(*json) : Template::fromJson(*json);
        if (!t)
            continue;
        checkWrittenReadsBack(*t, [](const Json &j) { return Template::fromJson(j); });
        // Rescaling for a printer of another resolution.
        t->setDpi(1.5);
    }
    return 0;
}
