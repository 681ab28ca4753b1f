// One template, stored or as the service sends it.
#include "FuzzTarget.h"

#include "model/Template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    const Result<Json> json = parseJson(fuzzBytes(data, size));
    if (!json)
        return 0;
    for (const bool net : {false, true}) {
        Result<Template> t = net ? Template::fromNet(*json) : Template::fromJson(*json);
        if (!t)
            continue;
        const QByteArray written = dumpJson(t->toJson());
        const Result<Json> again = parseJson(written);
        FUZZ_CHECK(again.ok());
        const Result<Template> back = Template::fromJson(*again);
        FUZZ_CHECK(back.ok());
        FUZZ_CHECK(dumpJson(back->toJson()) == written);
        // Rescaling for a printer of another resolution.
        t->setDpi(1.5);
    }
    return 0;
}
