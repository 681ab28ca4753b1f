// The vendor configuration: a list of vendors, or one vendor as the service sends it.
#include "FuzzTarget.h"

#include "appservices/VendorPConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Result<Json> json = fuzzJson(data, size);
    if (!json)
        return 0;
    const Json &entry = json->is_array() && !json->empty() ? json->front() : *json;
    Result<VendorPConfig> config = VendorPConfig::fromJson(entry);
    if (!config)
        return 0;
    checkWrittenReadsBack(*config, [](const Json &j) { return VendorPConfig::fromJson(j); });
    for (const char *lang : {"zh_CN", "en", "de"}) {
        (void)config->bannersFor(QString::fromLatin1(lang));
        (void)config->tutorialLink(QString::fromLatin1(lang));
    }
    return 0;
}
