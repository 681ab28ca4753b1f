#pragma once

#include "ExcelCells.h"
#include "model/Result.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <string>
#include <vector>

// A scanner for the plain form writers give the shared strings part: UTF-8, elements and
// attributes with plain ASCII names, the five named entities, character references and CDATA.
// It reads the bytes in place, piece by piece as they are inflated, straight into the strings.
// Anything else (comments, instructions, a document type, prefixed element names, any fault)
// is left to the general reader, which takes and refuses exactly what it always has.
class XlsxSharedStringScanner {
public:
    enum class Outcome {
        done,    // the part is read, or refused as too large (see the error)
        more,    // the bytes from `consumed` on are wanted again with those that follow
        general, // the part needs the general reader
    };

    // `partBytes`: the part's size when it is known, which bounds the room made for the strings.
    explicit XlsxSharedStringScanner(ExcelSharedStrings &strings, qsizetype partBytes = 0)
        : _strings(strings), _partBytes(partBytes)
    {
    }

    // Scans [from, to), which continue what was scanned before; `last` when the part ends at to.
    Outcome scan(const char *from, const char *to, bool last, const char *&consumed, std::optional<Error> &error);

    // Markup left unfinished at a piece's end is carried into the next one up to this size;
    // longer markup is left to the general reader.
    static constexpr qsizetype kMaxMarkupBytes = 1 << 20;

private:
    enum class Step {
        ok,
        refused,    // past the budget
        incomplete, // the markup goes on past the bytes at hand
        general,
    };
    static constexpr qsizetype kDeclarationBytes = 256;

    bool readDeclaration();
    // From a '<' to just past its '>'.
    Step readMarkup(const char *markup, std::optional<Error> &error);
    Step readCdata(std::optional<Error> &error);
    // An item in the form writers give it, "<si><t>text</t></si>", read at once as the markup
    // one by one would read it; none for any other form.
    std::optional<Step> readPlainItem(const char *markup, std::optional<Error> &error);
    // Room for the items the root says the part holds.
    void reserveItems(QByteArrayView count);
    Step readAttributes(bool root);
    Step readName(QByteArrayView &name, bool prefixed);
    Step startElement(QByteArrayView name);
    Step endElement(QByteArrayView name, std::optional<Error> &error);
    // Text up to `to`, into the string being read when inside its text element; false for
    // anything the scanner does not take.
    bool readText(const char *to);
    // How much of the text up to the piece's end can be read now: a reference, a line end, a
    // "]]>" or a UTF-8 letter cut at the end waits for the next piece.
    const char *textCut() const;
    bool overBudget() const;
    bool capturing() const { return _textDepth > 0; }

    ExcelSharedStrings &_strings;
    const qsizetype _partBytes;
    const char *_p = nullptr;
    const char *_end = nullptr;
    bool _started = false;
    bool _rootSeen = false;
    // Names of the open elements, kept apart from the pieces they were read from.
    std::vector<std::string> _stack;
    int _depth = 0;
    bool _inItem = false;
    int _skipDepth = 0; // the phonetic guide being skipped
    int _textDepth = 0; // the text element being read
    std::vector<std::string> _prefixes; // the namespace prefixes the root declares
};
