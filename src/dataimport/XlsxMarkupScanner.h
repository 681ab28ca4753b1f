#pragma once

#include "model/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include <optional>
#include <string>
#include <vector>

// A scanner of a workbook's XML parts that reads and refuses what the general XML reader reads
// and refuses, many times faster: UTF-8 (a part in another encoding comes through
// XlsxUtf8Part), elements and attributes with their namespaces, text and CDATA with the five
// named entities and character references, comments and instructions. It reads the bytes in
// place, piece by piece as they are inflated. A refusal names the line it stands on; a document
// type is refused before anything in it is read, and an element past the bounds of
// XlsxMarkupCheck as there. What a part means is its subclass's: it is told each element.
class XlsxMarkupScanner {
public:
    enum class Outcome {
        done, // the part is read, or refused (see the error)
        more, // the bytes from `consumed` on are wanted again with those that follow
    };

    virtual ~XlsxMarkupScanner() = default;

    // Scans [from, to), which continue what was scanned before; `last` when the part ends at to.
    Outcome scan(const char *from, const char *to, bool last, const char *&consumed, std::optional<Error> &error);
    // The whole part, read from the device `pieceBytes` at a time whatever its encoding; the
    // error that ended it, or none.
    std::optional<Error> scanPart(QIODevice &part, qsizetype pieceBytes);
    // The letter a named entity or character reference (without its '&' and ';') stands for:
    // the five entities XML names and the characters XML allows; none for any other.
    static std::optional<char32_t> characterOf(QByteArrayView reference);

protected:
    enum class Step {
        ok,
        refused,    // past a budget or a bound, or a document type (see the error)
        incomplete, // the markup goes on past the bytes at hand
        fault,      // the markup is not well-formed (see fault())
    };
    struct Attribute {
        QByteArrayView local;
        QByteArrayView namespaceUri; // empty for an attribute without a prefix
        QByteArrayView value;        // with its references resolved and its white space read as blanks
    };
    // How a run of characters reads: text resolves references and may not hold "]]>", CDATA and
    // comments hold their characters as they are.
    enum class Run { text, verbatim, attribute };

    explicit XlsxMarkupScanner(QString part) : _part(std::move(part)) {}
    const QString &part() const { return _part; }
    // How deep the element just started stands, or the one just ended stood below its parent.
    int depth() const { return _depth; }
    // The first attribute of that local name, or none.
    static std::optional<QByteArrayView> attribute(const std::vector<Attribute> &attributes, QByteArrayView local);
    // The run decoded, into `out` when there is one; where it holds what the general reader
    // refuses, or null.
    static const char *decode(const char *p, const char *end, QByteArray *out, Run run);
    Step fault(const char *at, const char *why);

    // An element's start, with `depth()` its own depth, and its end, with `depth()` its parent's.
    virtual Step startElement(QByteArrayView local, const std::vector<Attribute> &attributes,
                              std::optional<Error> &error) = 0;
    virtual Step endElement(QByteArrayView local, std::optional<Error> &error) = 0;
    // Where the text of the element being read goes; null while no text is kept. An element
    // inside kept text is a fault, as it is to the general reader reading an element's text.
    virtual QByteArray *textSink() { return nullptr; }
    // After text went into the sink: a refusal (past a budget) with its error, or none.
    virtual std::optional<Error> afterText() { return std::nullopt; }
    // Markup at `markup` read at once, in a form writers give it; none to read it markup by
    // markup.
    virtual std::optional<Step> readShortcut(const char *markup, std::optional<Error> &error)
    {
        Q_UNUSED(markup);
        Q_UNUSED(error);
        return std::nullopt;
    }
    // Where the scanner stands, for a shortcut to move on.
    const char *&position() { return _p; }
    const char *end() const { return _end; }
    bool inRoot() const { return _depth > 0; }

private:
    static constexpr qsizetype kDeclarationBytes = 256;

    Step readDeclaration();
    // From a '<' to just past its '>'.
    Step readMarkup(const char *markup, std::optional<Error> &error);
    Step readCdata(std::optional<Error> &error);
    Step readStartTag(const char *markup, std::optional<Error> &error);
    Step readAttributes(const char *markup, std::optional<Error> &error);
    Step readName(QByteArrayView &name);
    // The namespace a prefix stands for where the scanner is; none when it is undeclared.
    std::optional<QByteArrayView> namespaceOf(QByteArrayView prefix) const;
    // Forgets the prefixes declared deeper than the scanner stands now.
    void dropPrefixesOutOfScope();
    // Text up to `to`, into the sink when there is one.
    Step readText(const char *to, std::optional<Error> &error);
    // How much of the text up to the piece's end can be read now: a reference, a line end, a
    // "]]>" or a UTF-8 letter cut at the end waits for the next piece.
    const char *textCut() const;
    Error faultError() const;
    qint64 linesIn(const char *from, const char *to) const;

    QString _part;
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
    // The namespace prefixes declared in scope, each with the depth of its element ("" for a
    // default namespace).
    struct Prefix {
        std::string prefix, uri;
        int depth;
    };
    std::vector<Prefix> _prefixes;
    // The tag being read: its attributes' names, their values resolved one after the other,
    // what a subclass is told, and each attribute's namespace and local name to tell repeats.
    struct Read {
        QByteArrayView name;
        qsizetype valueFrom, valueTo;
    };
    std::vector<Read> _read;
    QByteArray _values;
    std::vector<Attribute> _attributes;
    std::vector<std::string> _keys;
};
