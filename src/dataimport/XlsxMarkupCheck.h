#pragma once

#include "model/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Looks at a part's bytes before the general XML reader is given them, for what that reader
// takes far longer over than the part's size: it checks each attribute of an element against
// the ones before it, and looks a prefix up through every namespace declared in scope, so both
// cost the square of their number (100,000 empty attributes, 1 MB, take minutes); and it
// holds every open element, which a few bytes each open by the million. No workbook comes near
// these bounds; a part past one is refused. A document type is refused here too, before the
// reader parses its declarations.
class XlsxMarkupCheck {
public:
    static constexpr int kMaxAttributes = 256;
    static constexpr int kMaxNamespacesInScope = 256;
    // The fast scanners hold open elements too, and keep to the same depth.
    static constexpr int kMaxDepth = 1000;
    static QString tooDeep(const QString &part);
    static QString tooManyAttributes(const QString &part);
    static QString tooManyNamespaces(const QString &part);
    // Whether an error is a refusal of this check (or of a scanner keeping to its depth).
    static bool refuses(const QString &error);

    explicit XlsxMarkupCheck(QString part) : _part(std::move(part)) {}

    // The part's next bytes; false once the part is refused (see refusal).
    bool feed(QByteArrayView bytes);
    const std::optional<Error> &refusal() const { return _refusal; }

    // A part held whole: its refusal, or none.
    static std::optional<Error> check(const QString &part, QByteArrayView bytes);

private:
    enum class State {
        text,
        open,      // after '<'
        bang,      // after "<!": a comment, CDATA or a document type
        comment,
        cdata,
        instruction,
        endTag,
        startTag,
        value,     // an attribute's value, in `_quote`
        unchecked, // markup the reader refuses where it stands: nothing after it is read
    };

    void scan(const char *p, const char *end);
    // UTF-16 comes as one byte a unit: ASCII as it is, any other unit as a byte above it.
    QByteArrayView narrowed(QByteArrayView bytes);

    QString _part;
    std::optional<Error> _refusal;
    bool _started = false;
    enum class Units { bytes, utf16le, utf16be } _units = Units::bytes;
    std::optional<char> _oddByte; // half a UTF-16 unit from the last piece
    QByteArray _narrow;

    State _state = State::text;
    char _quote = 0;
    int _matched = 0;   // how much of "--", "[CDATA[", "DOCTYPE", "-->", "]]>" or "?>" is seen
    char _bangKind = 0; // '-', '[' or 'D' while a "<!" is told
    bool _afterSlash = false;
    // The attribute name being read: its length and first bytes, enough to tell "xmlns".
    qsizetype _nameLength = 0;
    char _name[6] = {};
    bool _inName = false;
    int _attributes = 0;
    int _declarations = 0; // of the start tag being read
    int _inScope = 0;
    std::vector<int> _scopes; // the declarations of each open element
};

// A part read through the check: its bytes reach the reader only while the part is within the
// bounds, so that a refused element is never expanded.
class XlsxCheckedPart : public QIODevice {
public:
    XlsxCheckedPart(QIODevice &source, QString part) : _source(source), _check(std::move(part)) {}

    const std::optional<Error> &refusal() const { return _check.refusal(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice &_source;
    XlsxMarkupCheck _check;
};
