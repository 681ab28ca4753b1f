#include "TemplateWriteBack.h"

#include "model/ElLineStyle.h"
#include "model/FileUtils.h"
#include "model/Log.h"
#include "model/ScreenUtils.h"

#include <QFileInfo>

#include <algorithm>
#include <array>

namespace {
void shift(ElData &el, double dx, double dy)
{
    el.frame.x += dx;
    el.frame.y += dy;
    if (auto *line = el.styleAs<ElLineStyle>(); line && el.type == ElementType::line)
        line->moveEndPoints(dx, dy);
}
} // namespace

Status TemplateUtils::saveElWidgets2TemplateSet(TemplateSet &set, const std::vector<ElDataPtr> &elements,
                                                const QPointF &origin, bool saveFile)
{
    if (set.templates.empty())
        return Error{QStringLiteral("the set has no template")};
    const double ratio = display2PrintRatio();
    std::vector<TElement> stored;
    for (const ElDataPtr &el : elements) {
        if (el->type == ElementType::image && el->content.current) {
            const QString path = el->content.currentText();
            const QString folder = FileUtils::getTemplateSetDirPath(set.id);
            // The copy is the element's picture from now on: its one content, at page 0.
            if (!path.isEmpty() && !path.startsWith(folder) && QFileInfo::exists(path))
                if (const auto copy = FileUtils::copyImage2TemplateFolder(set.id, path)) {
                    Content single = *el->content.current;
                    single.content = *copy;
                    el->content.setContent(single);
                }
        }
        // The element is written from the label's corner and then put back where it was, the
        // very same numbers: a shift there and back again would move it by rounding errors.
        const QPointF at(el->frame.x, el->frame.y);
        auto *line = el->styleAs<ElLineStyle>();
        const std::array<double, 4> ends = line ? std::array<double, 4>{line->x1, line->y1, line->x2, line->y2}
                                                : std::array<double, 4>{};
        shift(*el, -origin.x(), -origin.y());
        // Writing a line style turns its end points into print dots in place.
        std::optional<TElement> e = el->toTElementIfNeeded(ratio);
        el->frame.x = at.x();
        el->frame.y = at.y();
        if (line) {
            line->x1 = ends[0];
            line->y1 = ends[1];
            line->x2 = ends[2];
            line->y2 = ends[3];
        }
        if (e)
            stored.push_back(std::move(*e));
    }
    set.templates.front().elements = std::move(stored);
    return saveFile ? storeTemplateList(set, elements) : Status{};
}

Status TemplateUtils::storeTemplateList(TemplateSet &set, const std::vector<ElDataPtr> &elements)
{
    if (elements.empty() || !templateListStore)
        return {};
    const bool anyBound = std::any_of(elements.begin(), elements.end(),
                                      [](const ElDataPtr &el) { return el->state.sourceType == 1; });
    const Status placed = templateListStore(set, anyBound);
    if (!placed)
        kLog(QStringLiteral("template file not written: ") + placed.error());
    return placed;
}
