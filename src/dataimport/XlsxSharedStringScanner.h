#pragma once

#include "ExcelCells.h"
#include "XlsxMarkupScanner.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// The shared strings part read by the markup scanner straight into the strings: an item's text
// runs joined, phonetic guides left out, as the general reader reads them.
class XlsxSharedStringScanner : public XlsxMarkupScanner {
public:
    // `partBytes`: the part's size when it is known, which bounds the room made for the strings.
    explicit XlsxSharedStringScanner(ExcelSharedStrings &strings, qsizetype partBytes = 0);

protected:
    Step startElement(QByteArrayView local, const std::vector<Attribute> &attributes, std::optional<Error> &error) override;
    Step endElement(QByteArrayView local, std::optional<Error> &error) override;
    QByteArray *textSink() override { return _textDepth > 0 ? &_strings.bytes : nullptr; }
    std::optional<Error> afterText() override;
    // An item in the form writers give it, "<si><t>text</t></si>", read at once as the markup
    // one by one would read it.
    std::optional<Step> readShortcut(const char *markup, std::optional<Error> &error) override;

private:
    // Room for the items the root says the part holds.
    void reserveItems(QByteArrayView count);
    bool overBudget() const;

    ExcelSharedStrings &_strings;
    const qsizetype _partBytes;
    bool _inItem = false;
    int _skipDepth = 0; // the phonetic guide being skipped
    int _textDepth = 0; // the text element being read
    // Where the last item began: an item's end tag outside an item (a nested item closed the
    // outer one) adds that item again, as the general reader does.
    qsizetype _lastItemStart = 0;
};
