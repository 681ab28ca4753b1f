// Style strings, read by every element kind and written back.
#include "FuzzTarget.h"

#include "model/ElData.h"
#include "model/ElStyle.h"
#include "model/TElement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    const QString style = QString::fromUtf8(fuzzBytes(data, size));
    for (int type = 0; type <= 15; ++type) {
        TElement e;
        e.type = type;
        e.width = 80;
        e.height = 40;
        e.style = style;
        e.contents.push_back(Content::fromText(QStringLiteral("12345670")));
        Result<ElDataPtr> el = ElData::fromElement(e);
        if (!el)
            continue;
        // What a style wrote reads again without loss.
        const QString written = (*el)->style->toStyle();
        e.style = written;
        Result<ElDataPtr> again = ElData::fromElement(e);
        FUZZ_CHECK(again.ok());
        FUZZ_CHECK((*again)->style->toStyle() == written);
        (*el)->rotate(-90);
        (void)(*el)->toTElementIfNeeded(2.0);
    }
    return 0;
}
