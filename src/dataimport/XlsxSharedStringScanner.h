#pragma once

#include "ExcelCells.h"
#include "model/Result.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <string>
#include <vector>

// A scanner of the shared strings part: UTF-8 (a part in another encoding comes through
// XlsxUtf8Part), elements and attributes with their namespaces, text and CDATA with the five
// named entities and character references, comments and processing instructions. It reads the
// bytes in place, piece by piece as they are inflated, straight into the strings, and takes
// every part on its own: the general XML reader, many times slower, never gets it. It takes
// and refuses what that reader takes and refuses; a refusal names the line it stands on.
class XlsxSharedStringScanner {
public:
    enum class Outcome {
        done, // the part is read, or refused (see the error)
        more, // the bytes from `consumed` on are wanted again with those that follow
    };

    // `partBytes`: the part's size when it is known, which bounds the room made for the strings.
    explicit XlsxSharedStringScanner(ExcelSharedStrings &strings, qsizetype partBytes = 0)
        : _strings(strings), _partBytes(partBytes)
    {
    }

    // Scans [from, to), which continue what was scanned before; `last` when the part ends at to.
    Outcome scan(const char *from, const char *to, bool last, const char *&consumed, std::optional<Error> &error);

private:
    enum class Step {
        ok,
        refused,    // past the budget or a bound, or a document type
        incomplete, // the markup goes on past the bytes at hand
        fault,      // the markup is not well-formed (see fault())
    };
    static constexpr qsizetype kDeclarationBytes = 256;

    // The declaration, if the part starts with one.
    Step readDeclaration();
    // From a '<' to just past its '>'.
    Step readMarkup(const char *markup, std::optional<Error> &error);
    Step readCdata(std::optional<Error> &error);
    // An item in the form writers give it, "<si><t>text</t></si>", read at once as the markup
    // one by one would read it; none for any other form.
    std::optional<Step> readPlainItem(const char *markup, std::optional<Error> &error);
    // Room for the items the root says the part holds.
    void reserveItems(QByteArrayView count);
    Step readAttributes(const char *markup, std::optional<Error> &error);
    Step readName(QByteArrayView &name);
    // The namespace a prefix stands for where the scanner is; none when it is undeclared.
    std::optional<QByteArrayView> namespaceOf(QByteArrayView prefix) const;
    Step startElement(QByteArrayView name);
    Step endElement(QByteArrayView name, std::optional<Error> &error);
    // Text up to `to`, into the string being read when inside its text element.
    Step readText(const char *to);
    // How much of the text up to the piece's end can be read now: a reference, a line end, a
    // "]]>" or a UTF-8 letter cut at the end waits for the next piece.
    const char *textCut() const;
    bool overBudget() const;
    bool capturing() const { return _textDepth > 0; }
    Step fault(const char *at, const char *why);
    Error faultError() const;
    qint64 linesIn(const char *from, const char *to) const;

    ExcelSharedStrings &_strings;
    const qsizetype _partBytes;
    const char *_from = nullptr; // the piece at hand
    const char *_p = nullptr;
    const char *_end = nullptr;
    bool _started = false;
    bool _rootSeen = false;
    qint64 _lines = 0; // that ended before the piece at hand
    const char *_faultAt = nullptr;
    const char *_fault = nullptr;
    // Names of the open elements, kept apart from the pieces they were read from.
    std::vector<std::string> _stack;
    int _depth = 0;
    bool _inItem = false;
    int _skipDepth = 0; // the phonetic guide being skipped
    int _textDepth = 0; // the text element being read
    // Where the last item began: an item's end tag outside an item (a nested item closed the
    // outer one) adds that item again, as the general reader does.
    qsizetype _lastItemStart = 0;
    // The namespace prefixes declared in scope, each with the depth of its element.
    struct Prefix {
        std::string prefix, uri;
        int depth;
    };
    std::vector<Prefix> _prefixes;
    // The attributes of the tag being read, and where their names' colons stand.
    std::vector<QByteArrayView> _names;
    std::vector<std::string> _keys;
    QByteArray _scratch;
};
