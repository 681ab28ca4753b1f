#pragma once

#include "XlsxSheetBuilder.h"

#include "model/Result.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A scanner of worksheet parts: UTF-8 (a part in another encoding comes through XlsxUtf8Part),
// elements, attributes, text and CDATA with the five named entities and character references,
// comments and processing instructions. It reads the bytes in place, piece by piece as they are
// inflated, without the general reader's UTF-16 copy of the whole part, and takes every part on
// its own: the general XML reader, many times slower, never gets a sheet. Markup that is not
// well-formed is refused with the place it stands, a document type before anything in it is
// read. It is lenient where the general reader is strict and the text is still plain: bytes
// that are not UTF-8, undeclared prefixes, repeated attributes.
class XlsxSheetScanner {
public:
    enum class Outcome {
        done, // the part is read, or refused (see the error)
        more, // the bytes from `consumed` on are wanted again with those that follow
    };

    // Scans [from, to), which continue what was scanned before; `last` when the part ends at to.
    Outcome scan(const char *from, const char *to, bool last, const char *&consumed, XlsxSheetBuilder &builder,
                 std::optional<Error> &error);

private:
    enum class Capture { none, value, formula, inlineText };
    enum class Step {
        ok,
        refused,    // the builder refused a cell, or the part declares a document type
        incomplete, // the markup goes on past the bytes at hand
        fault,      // the markup is not well-formed (see fault())
    };

    // From a '<' to just past its '>'.
    Step readMarkup(XlsxSheetBuilder &builder, std::optional<Error> &error);
    // From just past "</", or past '<'.
    Step readEndTag(const char *p, XlsxSheetBuilder &builder, std::optional<Error> &error);
    Step readOtherEndTag(const char *p, XlsxSheetBuilder &builder, std::optional<Error> &error);
    // A tag's name from p and its first colon, or a step when the bytes make no name yet.
    Step readName(const char *p, QByteArrayView &name, const char **colon = nullptr);
    // Pops the open element whose end tag ends just before after.
    Step closeElement(const char *after, XlsxSheetBuilder &builder, std::optional<Error> &error);
    Step readStartTag(const char *p, XlsxSheetBuilder &builder, std::optional<Error> &error);
    Step startElement(QByteArrayView name, XlsxSheetBuilder &builder, std::optional<Error> &error);
    Step endElement(XlsxSheetBuilder &builder, std::optional<Error> &error);
    // A cell named `name` whose start tag was just read, with a body in a form writers give it
    // ("<v>1</v></c>", "<is><t>a</t></is></c>"), read at once as the markup one by one would
    // read it; none for any other body.
    std::optional<Step> readPlainCell(QByteArrayView name, XlsxSheetBuilder &builder, std::optional<Error> &error);
    // From just past "<!" when "[CDATA[" follows.
    Step readCdata(const char *bang);
    QByteArray &captured() { return _texts[size_t(_capture) - 1]; }
    void startCapture(Capture what);
    // The text read so far, before markup inside it (CDATA, a comment), owned and resolved, so
    // that what follows the markup is resolved apart from it; false for a reference it cuts or
    // the scanner doesn't know.
    bool settleCapture();
    // Text with its references resolved and its line ends normalised to a line feed, appended
    // to `out`; false for a reference the scanner doesn't know. In an attribute's value its
    // white space (a tab, a line end) reads as a blank.
    static bool decode(QByteArrayView raw, QByteArray &out, bool attribute = false);
    // The fault at `at`, which error() words.
    Step fault(const char *at, const char *why);
    Error faultError(const XlsxSheetBuilder &builder) const;
    // The lines that end in [from, to) of the piece at hand.
    qint64 linesIn(const char *from, const char *to) const;
    bool isDeclaration(const char *target) const;
    // The attributes a sheet's cells and rows use; the others are not kept.
    enum Attribute { kR, kT, kS, kRef, kAttributes };
    // A null view for an attribute the element does not have.
    QByteArrayView attribute(Attribute which) const { return _attributes[which]; }
    // A cell's attribute, copied into `keep` when it was resolved into a buffer the next
    // element's attributes reuse.
    QByteArrayView cellAttribute(Attribute which, std::string &keep);
    // The open cell's texts view the piece at hand; before it goes they are copied into the
    // scanner's own buffers, a text being read up to `upTo`.
    void keepOpenCell(const char *upTo);
    void ownCapture(const char *upTo);
    // From just past the element's name to its '/' or '>'.
    Step readAttributes(const char *&at);
    static bool onlySpace(const char *from, const char *to);
    bool skipPast(const char *marker);

    const char *_from = nullptr; // the piece at hand
    const char *_p = nullptr;
    const char *_end = nullptr;
    const char *_markup = nullptr; // the markup being read
    bool _started = false;
    bool _rootSeen = false;
    bool _atStart = true; // nothing but a byte-order mark came before: a declaration may stand here
    qint64 _lines = 0;    // that ended before the piece at hand
    const char *_faultAt = nullptr;
    const char *_fault = nullptr;
    // Names of the open elements one after the other, kept apart from the pieces they were
    // read from, and where each begins.
    std::string _names;
    std::vector<size_t> _nameStarts;
    int _depth = 0;
    // The cell being read: its depth, its attribute texts (which its record views), and where
    // inside it the scanner is.
    int _cellDepth = -1;
    int _skipDepth = 0;
    bool _inInline = false;
    bool _inRun = false;
    std::string _ref, _type, _style; // the cell's attribute texts once their piece has gone
    XlsxCellRecord _cell;
    Capture _capture = Capture::none;
    // The value, formula and inline text of the cell when they cannot be viewed in place,
    // kept from cell to cell for their buffers.
    std::array<QByteArray, 3> _texts;
    // The text being read while it stands in the piece as it is.
    const char *_captureFrom = nullptr;
    // How much of the text read so far is owned and resolved (up to markup inside it).
    qsizetype _settled = 0;
    QByteArray _decoded;
    QByteArray _joined; // the runs of an inline text of several
    std::array<QByteArrayView, kAttributes> _attributes;
    // Attribute values with references or white space, resolved; `_other` for the ones not kept.
    std::array<QByteArray, kAttributes> _resolved;
    QByteArray _other;
};
