// Template sets as the library, downloads and shares hold them.
#include "FuzzTarget.h"

#include "model/TemplateSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    const Result<Json> json = parseJson(fuzzBytes(data, size));
    if (!json)
        return 0;
    for (const bool net : {false, true}) {
        const Result<TemplateSet> set = net ? TemplateSet::fromNet(1, *json) : TemplateSet::fromJson(*json);
        if (!set)
            continue;
        // What was read is written; that reads again and writes the same.
        const QByteArray written = dumpJson(set->toJson());
        const Result<Json> again = parseJson(written);
        FUZZ_CHECK(again.ok());
        const Result<TemplateSet> back = TemplateSet::fromJson(*again);
        FUZZ_CHECK(back.ok());
        FUZZ_CHECK(dumpJson(back->toJson()) == written);
    }
    return 0;
}
