// Style strings, read by every element kind and written back.
#include "FuzzTarget.h"

#include "model/ElData.h"
#include "model/ElDateStyle.h"
#include "model/ElStyle.h"
#include "model/TElement.h"

#include <QRegularExpression>

namespace {

// A date that follows the clock writes the moment of writing: only that item may differ.
QString comparable(ElData &el, QString style)
{
    const auto *date = el.type == ElementType::date ? el.styleAs<ElDateStyle>() : nullptr;
    if (date && date->timeType == 0)
        style.remove(QRegularExpression(QStringLiteral("(?<![A-Za-z])time:[^;]*;")));
    return style;
}

} // namespace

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
        FUZZ_CHECK(comparable(**again, (*again)->style->toStyle()) == comparable(**again, written));
        (*el)->rotate(-90);
        (void)(*el)->toTElementIfNeeded(2.0);
    }
    return 0;
}
