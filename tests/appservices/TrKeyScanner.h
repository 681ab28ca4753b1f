#pragma once

// Gathers the translation keys the sources ask for: every literal handed to I18n::tr, and
// the literals that reach it through a parameter of a function or lambda, a local or member
// variable, a function's return value or a widget property (setProperty / property). It
// reads the sources as text, so it follows only these simple roads; calls it cannot follow
// are listed in unresolved, and their keys are kept by hand beside the test.

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <vector>

class TrKeyScanner {
public:
    explicit TrKeyScanner(const QString &sourceRoot)
    {
        QDirIterator it(sourceRoot, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                _files.push_back({f.fileName().mid(sourceRoot.size() + 1), withoutComments(QString::fromUtf8(f.readAll()))});
        }
        static const QRegularExpression call(QStringLiteral(R"(\bI18n::tr\s*\()"));
        for (const File &file : _files)
            for (auto m = call.globalMatch(file.text); m.hasNext();) {
                const auto match = m.next();
                const QStringList args = arguments(file.text, match.capturedEnd() - 1);
                // The definition of tr itself takes a parameter, not a key.
                if (!args.isEmpty() && !args.front().startsWith(QLatin1String("const QString")))
                    collect(file, match.capturedStart(), args.front(), 0);
            }
    }

    QSet<QString> keys;
    // "file: expression" of every key expression it could not follow.
    QSet<QString> unresolved;

private:
    struct File {
        QString name;
        QString text;
    };
    std::vector<File> _files;
    QSet<QString> _seen;
    std::vector<std::pair<QString, QStringList>> _structs;
    static constexpr int kMaxDepth = 10;

    static QString withoutComments(const QString &text)
    {
        QString out;
        out.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == u'"' || c == u'\'') {
                // A raw string literal is copied whole.
                if (c == u'"' && i > 0 && text[i - 1] == u'R') {
                    const qsizetype open = text.indexOf(u'(', i);
                    const QString close = u')' + text.mid(i + 1, open - i - 1) + u'"';
                    const qsizetype end = text.indexOf(close, open);
                    const qsizetype stop = end < 0 ? text.size() : end + close.size();
                    out += text.mid(i, stop - i);
                    i = stop - 1;
                    continue;
                }
                const qsizetype j = quoteEnd(text, i);
                out += text.mid(i, j - i + 1);
                i = j;
            } else if (c == u'/' && i + 1 < text.size() && text[i + 1] == u'/') {
                while (i < text.size() && text[i] != u'\n')
                    ++i;
                out += u'\n';
            } else if (c == u'/' && i + 1 < text.size() && text[i + 1] == u'*') {
                const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
                i = end < 0 ? text.size() : end + 1;
                out += u' ';
            } else {
                out += c;
            }
        }
        return out;
    }

    // The arguments of the call whose "(" stands at open, split at the top-level commas.
    // Where the quoted literal that opens at i closes (its closing quote, or the end).
    static qsizetype quoteEnd(const QString &text, qsizetype i)
    {
        const QChar quote = text[i];
        qsizetype j = i + 1;
        while (j < text.size() && text[j] != quote)
            j += text[j] == u'\\' ? 2 : 1;
        return j;
    }

    static QStringList arguments(const QString &text, qsizetype open, qsizetype *close = nullptr)
    {
        QStringList args;
        int depth = 0;
        qsizetype start = open + 1;
        for (qsizetype i = open; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == u'"' || c == u'\'') {
                i = quoteEnd(text, i);
            } else if (c == u'(' || c == u'{' || c == u'[') {
                ++depth;
            } else if (c == u')' || c == u'}' || c == u']') {
                if (--depth == 0) {
                    const QString last = text.mid(start, i - start).trimmed();
                    if (!last.isEmpty() || !args.isEmpty())
                        args << last;
                    if (close)
                        *close = i;
                    return args;
                }
            } else if (c == u',' && depth == 1) {
                args << text.mid(start, i - start).trimmed();
                start = i + 1;
            }
        }
        return args;
    }

    // Where the parenthesis that opens the enclosing list stands, before pos.
    static qsizetype openingParenthesis(const QString &text, qsizetype pos)
    {
        int depth = 0;
        for (qsizetype i = pos; i >= 0; --i) {
            if (text[i] == u')')
                ++depth;
            else if (text[i] == u'(' && depth-- == 0)
                return i;
        }
        return -1;
    }

    // The name of what a parameter list belongs to: a function, a constructor, or a lambda
    // stored in a variable ("auto add = [this](...)").
    static QString ownerName(const QString &text, qsizetype open)
    {
        qsizetype i = open - 1;
        while (i >= 0 && text[i].isSpace())
            --i;
        if (i >= 0 && text[i] == u']') {
            int depth = 0;
            for (; i >= 0; --i) {
                if (text[i] == u']')
                    ++depth;
                else if (text[i] == u'[' && --depth == 0)
                    break;
            }
            --i;
            while (i >= 0 && text[i].isSpace())
                --i;
            if (i < 0 || text[i] != u'=')
                return {};
            --i;
            while (i >= 0 && text[i].isSpace())
                --i;
        }
        const qsizetype end = i + 1;
        while (i >= 0 && (text[i].isLetterOrNumber() || text[i] == u'_'))
            --i;
        const QString name = text.mid(i + 1, end - i - 1);
        // A condition or a loop declares no parameters.
        static const QStringList statements{"if", "for", "while", "switch", "catch", "return", "sizeof", "decltype"};
        return statements.contains(name) ? QString() : name;
    }

    static QString pattern(const QString &name) { return QRegularExpression::escape(name); }

    static bool isKeyLike(const QString &literal)
    {
        static const QRegularExpression key(QStringLiteral(R"(^[A-Za-z][A-Za-z0-9_.\-]*$)"));
        return key.match(literal).hasMatch() && !literal.endsWith(u'_');
    }

    // The literals and the followed names of one key expression.
    void collect(const File &file, qsizetype pos, QString expr, int depth, const QString &field = {})
    {
        expr = expr.trimmed();
        if (isNoKey(expr))
            return;
        // Each expression of a file is followed once.
        const QString seen = file.name + u'@' + QString::number(pos) + u':' + field + u':' + expr;
        if (_seen.contains(seen))
            return;
        _seen.insert(seen);
        if (!field.isEmpty()) {
            collectField(file, pos, expr, depth, field);
            return;
        }
        // Of a choice only the two outcomes are keys.
        if (const qsizetype q = topLevel(expr, u'?'); q >= 0) {
            const QString rest = expr.mid(q + 1);
            const qsizetype colon = topLevel(rest, u':');
            collect(file, pos, rest.left(colon), depth, field);
            collect(file, pos, rest.mid(colon + 1), depth, field);
            return;
        }
        static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
        bool any = false, composed = false;
        for (auto m = literal.globalMatch(withoutLambdaBodies(expr)); m.hasNext();) {
            const QString text = m.next().captured(1);
            if (isKeyLike(text))
                keys.insert(text);
            else
                composed = composed || text.endsWith(u'_');
            any = true;
        }
        // A key composed at run time from its first half cannot be looked up here.
        if (composed)
            unresolved.insert(file.name + QStringLiteral(": ") + expr.simplified());
        if (any)
            return;
        if (depth >= kMaxDepth || !follow(file, pos, expr, depth + 1, field))
            unresolved.insert(file.name + QStringLiteral(": ") + expr.simplified());
    }

    // The texts inside a lambda's body are no keys of the expression that holds the lambda.
    static QString withoutLambdaBodies(const QString &expr)
    {
        QString out = expr;
        for (qsizetype i = 0; i < out.size(); ++i) {
            if (out[i] != u'{')
                continue;
            qsizetype j = i - 1;
            while (j >= 0 && out[j].isSpace())
                --j;
            const bool body = j >= 0 && (out[j] == u']' || out[j] == u')' || out.mid(j - 7, 8) == QLatin1String("mutable"));
            if (!body)
                continue;
            qsizetype close = -1;
            arguments(out, i, &close);
            if (close < 0)
                break;
            out.remove(i, close - i + 1);
        }
        return out;
    }

    static qsizetype topLevel(const QString &expr, QChar wanted)
    {
        int depth = 0;
        for (qsizetype i = 0; i < expr.size(); ++i) {
            const QChar c = expr[i];
            if (c == u'"' || c == u'\'') {
                i = quoteEnd(expr, i);
            } else if (c == u'(' || c == u'{' || c == u'[') {
                ++depth;
            } else if (c == u')' || c == u'}' || c == u']') {
                --depth;
            } else if (c == wanted && depth == 0 && !(c == u':' && i + 1 < expr.size() && expr[i + 1] == u':')
                       && !(c == u':' && i > 0 && expr[i - 1] == u':')) {
                return i;
            }
        }
        return -1;
    }

    bool follow(const File &file, qsizetype pos, const QString &expr, int depth, const QString &field)
    {
        // A conversion or a move keeps the key: follow what is converted.
        static const QRegularExpression wrapper(QStringLiteral(
            R"(^(?:std::move|QString::fromLatin1|QString::fromUtf8|QString::fromStdString|QLatin1String|QString)\s*\((.*)\)$)"),
            QRegularExpression::DotMatchesEverythingOption);
        if (const auto m = wrapper.match(expr); m.hasMatch()) {
            collect(file, pos, m.captured(1), depth, field);
            return true;
        }
        static const QRegularExpression property(QStringLiteral(R"(\bproperty\s*\(\s*(\w+)\s*\))"));
        if (const auto m = property.match(expr); m.hasMatch())
            return followProperty(m.captured(1), depth, field);
        static const QRegularExpression head(QStringLiteral(R"(^((?:\w+::)*[A-Za-z_]\w*)\s*(.*)$)"),
                                             QRegularExpression::DotMatchesEverythingOption);
        const auto m = head.match(expr);
        if (!m.hasMatch())
            return false;
        const QString name = m.captured(1).mid(m.captured(1).lastIndexOf(u':') + 1);
        QString tail = m.captured(2).trimmed();
        // A method called on the key (toString, trimmed) keeps it; a field of something does not.
        static const QRegularExpression keeping(QStringLiteral(R"(^(?:\.|->)(?:toString|trimmed|toUtf8)\s*\(\s*\)$)"));
        if (tail.startsWith(u'(')) {
            qsizetype close = -1;
            arguments(expr, m.capturedStart(2), &close);
            if (close == expr.size() - 1)
                return followReturns(name, depth, field);
            return false;
        }
        // A field of a table's element: the value at the field's place in each element.
        static const QRegularExpression member(QStringLiteral(R"(^(?:\.|->)(\w+)$)"));
        if (const auto f = member.match(tail); f.hasMatch() && field.isEmpty())
            return followName(file, pos, name, depth, f.captured(1));
        if (!tail.isEmpty() && !keeping.match(tail).hasMatch() && !tail.startsWith(u'['))
            return false;
        return followName(file, pos, name, depth, field);
    }

    // A parameter: the arguments at its place in the calls of its function; a variable:
    // what it was given.
    bool followName(const File &file, qsizetype pos, const QString &name, int depth, const QString &field)
    {
        // A loop variable: the elements of what the loop walks, when the loop stands after
        // the variable's other declarations.
        const QRegularExpression loop(QStringLiteral(R"(\bfor\s*\()"));
        qsizetype loopAt = -1;
        QString range;
        for (auto m = loop.globalMatch(file.text.left(pos)); m.hasNext();) {
            const auto match = m.next();
            qsizetype close = -1;
            arguments(file.text, match.capturedEnd() - 1, &close);
            if (close < 0 || close > pos)
                continue;
            const QString header = file.text.mid(match.capturedEnd(), close - match.capturedEnd());
            const qsizetype colon = topLevel(header, u':');
            if (colon < 0 || header.contains(u';'))
                continue;
            const QRegularExpression named(QStringLiteral(R"(\b)") + pattern(name) + QStringLiteral(R"(\b)"));
            if (named.match(header.left(colon)).hasMatch()) {
                loopAt = match.capturedStart();
                range = header.mid(colon + 1);
            }
        }
        // A parameter: the name after a type in the list of a function or lambda being defined.
        const QRegularExpression parameter(QStringLiteral(R"((?<=[\w&*>\s])\s*()") + pattern(name)
                                           + QStringLiteral(R"()\s*(?=[,)=]))"));
        qsizetype best = -1;
        for (auto m = parameter.globalMatch(file.text.left(pos)); m.hasNext();) {
            const qsizetype at = m.next().capturedStart(1);
            if (isParameterAt(file.text, at))
                best = at;
        }
        // A local or member given a value after its function's parameters wins over them.
        const QString localPattern = QStringLiteral(R"(\b)") + pattern(name)
            + QStringLiteral(R"(\s*(?:\[\s*\])?\s*(=|\{|\()\s*)");
        const QRegularExpression local(localPattern);
        qsizetype lastLocal = -1;
        // Every value the variable is given: a key chosen in branches has several.
        std::vector<std::pair<qsizetype, QString>> values;
        const qsizetype from = name.startsWith(u'_') ? 0 : std::max<qsizetype>(0, best);
        const QString searched = name.startsWith(u'_') ? file.text : file.text.left(pos);
        for (auto m = local.globalMatch(searched, from); m.hasNext();) {
            const auto match = m.next();
            const qsizetype at = match.capturedStart();
            if (at > 0 && (file.text[at - 1] == u'.' || file.text[at - 1] == u'>'))
                continue;
            const QChar opener = match.captured(1).front();
            qsizetype end = -1;
            if (opener == u'=') {
                end = match.capturedEnd();
                int d = 0;
                for (; end < searched.size(); ++end) {
                    const QChar c = searched[end];
                    if (c == u'(' || c == u'{' || c == u'[')
                        ++d;
                    else if (c == u')' || c == u'}' || c == u']')
                        --d;
                    else if ((c == u';' || c == u',') && d <= 0)
                        break;
                    if (d < 0)
                        break;
                }
                if (searched.mid(match.capturedEnd(), 1) == QLatin1String("=")) // a comparison
                    continue;
                lastLocal = at;
                values.push_back({at, searched.mid(match.capturedEnd(), end - match.capturedEnd())});
            } else {
                qsizetype close = -1;
                const QStringList args = arguments(searched, match.capturedStart(1), &close);
                if (close < 0 || args.isEmpty())
                    continue;
                // "name(…)" after a type is a variable; a call of a function of that name is not.
                lastLocal = at;
                values.push_back({at, opener == u'{' ? searched.mid(match.capturedStart(1), close - match.capturedStart(1) + 1)
                                                     : args.join(u',')});
            }
        }
        if (loopAt >= 0 && loopAt > best && loopAt > lastLocal) {
            collectAll(file, loopAt, range, depth, field);
            return true;
        }
        // A list declared empty ("QStringList keys;") and filled by appends.
        const QRegularExpression bare(QStringLiteral(R"([\w>&*]\s+)") + pattern(name) + QStringLiteral(R"(\s*;)"));
        for (auto m = bare.globalMatch(searched, from); m.hasNext();) {
            const qsizetype at = m.next().capturedStart();
            if (at > lastLocal)
                lastLocal = at;
        }
        if (lastLocal >= 0 && (name.startsWith(u'_') || lastLocal > best)) {
            collectAppends(file, searched, from, name, depth, field);
            for (const auto &[at, value] : values)
                collectAll(file, at, value, depth, field);
            return true;
        }
        if (best < 0)
            return false;
        const qsizetype open = openingParenthesis(file.text, best);
        const QString owner = ownerName(file.text, open);
        if (owner.isEmpty())
            return false;
        // The counts tell an overload of another arity apart.
        const ParameterList params = parameterList(file.text, open, best);
        const int index = params.index, count = params.count;
        int defaults = params.defaults;
        const bool lambda = file.text.mid(open - 1, 1) == QLatin1String("]") || file.text.mid(open - 2, 2).trimmed() == QLatin1String("]");
        if (!lambda)
            defaults = std::max(defaults, defaultsDeclared(file, owner, count));
        return followCalls(file, lambda, owner, open, {index, count - defaults, count}, depth, field);
    }

    struct ParameterList {
        int index = 0; // of the parameter that holds the position asked about
        int count = 1;
        int defaults = 0;
    };
    // The parameter list that opens at open. Commas inside a template's brackets do not
    // part parameters.
    static ParameterList parameterList(const QString &text, qsizetype open, qsizetype at = -1)
    {
        ParameterList list;
        qsizetype close = -1;
        arguments(text, open, &close);
        int nesting = 0;
        for (qsizetype i = open + 1; i < close; ++i) {
            const QChar c = text[i];
            if (c == u'(' || c == u'<' || c == u'[' || c == u'{') {
                ++nesting;
            } else if (c == u')' || c == u'>' || c == u']' || c == u'}') {
                --nesting;
            } else if (c == u'=' && nesting == 0) {
                ++list.defaults;
            } else if (c == u',' && nesting == 0) {
                ++list.count;
                if (i < at)
                    ++list.index;
            }
        }
        return list;
    }

    // The default arguments a header gives the function of that many parameters.
    int defaultsDeclared(const File &file, const QString &owner, int count) const
    {
        QString header = file.name;
        if (header.endsWith(QLatin1String(".cpp")))
            header = header.chopped(4) + QStringLiteral(".h");
        int most = 0;
        for (const File &f : _files) {
            if (f.name != header)
                continue;
            const QRegularExpression declared(QStringLiteral(R"(\b)") + pattern(owner) + QStringLiteral(R"(\s*\()"));
            for (auto m = declared.globalMatch(f.text); m.hasNext();) {
                const qsizetype open = m.next().capturedEnd() - 1;
                const ParameterList declaredList = parameterList(f.text, open);
                if (declaredList.count == count)
                    most = std::max(most, declaredList.defaults);
            }
        }
        return most;
    }

    // The files that may call what the file declares: itself, and the files that include
    // the header declaring it.
    std::vector<const File *> callers(const File &file, const QString &owner) const
    {
        std::vector<const File *> out{&file};
        QString header = file.name;
        if (header.endsWith(QLatin1String(".cpp")))
            header = header.chopped(4) + QStringLiteral(".h");
        const File *declaring = nullptr;
        for (const File &f : _files)
            if (f.name == header)
                declaring = &f;
        const QRegularExpression declared(QStringLiteral(R"(\b)") + pattern(owner) + QStringLiteral(R"(\s*\()"));
        if (!declaring || !declared.match(declaring->text).hasMatch())
            return out;
        if (declaring != &file)
            out.push_back(declaring);
        const QString base = header.mid(header.lastIndexOf(u'/') + 1);
        const QRegularExpression includes(QStringLiteral(R"(#include\s+"(?:[\w/]*/)?)") + pattern(base) + u'"');
        for (const File &f : _files)
            if (&f != &file && &f != declaring && includes.match(f.text).hasMatch())
                out.push_back(&f);
        return out;
    }

    // An aggregate ("{key, icon, …}") gives the value at the field's place; a list of them
    // gives each one's.
    void collectField(const File &file, qsizetype pos, const QString &expr, int depth, const QString &field)
    {
        static const QRegularExpression braced(QStringLiteral(R"(^(?:[\w:]+(?:<.*>)?\s*)?(\{.*\})$)"),
                                               QRegularExpression::DotMatchesEverythingOption);
        const auto m = braced.match(expr);
        if (!m.hasMatch()) {
            // Only a name, an element of one or a call can hold aggregates.
            static const QRegularExpression holder(QStringLiteral(R"(^[\w:]+\s*(?:\[.*\]|\(.*\))?$)"),
                                                   QRegularExpression::DotMatchesEverythingOption);
            if (!holder.match(expr).hasMatch() || expr == QLatin1String("false") || expr == QLatin1String("true"))
                return;
            if (depth >= kMaxDepth || !follow(file, pos, expr, depth + 1, field))
                unresolved.insert(file.name + QStringLiteral(": ") + expr.simplified() + QStringLiteral(" (field ") + field + u')');
            return;
        }
        const QStringList items = arguments(m.captured(1), 0);
        if (!items.isEmpty() && braced.match(items.front()).hasMatch()) {
            for (const QString &item : items)
                collectField(file, pos, item, depth, field);
            return;
        }
        const int index = fieldIndex(file, field, int(items.size()));
        if (index >= 0 && index < items.size())
            collect(file, pos, items[index], depth);
        else
            unresolved.insert(file.name + QStringLiteral(": ") + expr.simplified() + QStringLiteral(" (field ") + field + u')');
    }

    // The place of a field among its structure's members: of the structures that have such
    // a field, the first with room for that many values.
    int fieldIndex(const File &file, const QString &field, int values)
    {
        if (_structs.empty()) {
            static const QRegularExpression head(QStringLiteral(R"(\b(?:struct|class)\s+(\w+)\s*(?::[^{;]*)?\{)"));
            for (const File &source : _files)
                for (auto m = head.globalMatch(source.text); m.hasNext();) {
                    const auto match = m.next();
                    qsizetype close = -1;
                    arguments(source.text, match.capturedEnd() - 1, &close);
                    if (close > 0)
                        _structs.push_back({source.name, members(source.text.mid(match.capturedEnd(), close - match.capturedEnd()))});
                }
        }
        // The structures of the aggregate's own file first, then of its header, then of the
        // headers it includes, then any.
        QString header = file.name;
        if (header.endsWith(QLatin1String(".cpp")))
            header = header.chopped(4) + QStringLiteral(".h");
        QStringList from{file.name, header};
        static const QRegularExpression include(QStringLiteral("#include\\s+\"([^\"]+)\""));
        const QString folder = file.name.left(file.name.lastIndexOf(u'/') + 1);
        for (auto m = include.globalMatch(file.text); m.hasNext();) {
            const QString named = m.next().captured(1);
            from << (named.contains(u'/') ? named : folder + named);
        }
        from << QString();
        for (const QString &source : from)
            for (const auto &[where, names] : _structs)
                if ((source.isEmpty() || where == source) && names.contains(field) && names.size() >= values)
                    return int(names.indexOf(field));
        return -1;
    }

    // The data members of a structure's body, in order.
    static QStringList members(const QString &body)
    {
        QStringList names;
        int depth = 0;
        qsizetype start = 0;
        for (qsizetype i = 0; i <= body.size(); ++i) {
            const QChar c = i < body.size() ? body[i] : QChar(u';');
            if (c == u'(' || c == u'{' || c == u'[' || c == u'<')
                ++depth;
            else if (c == u')' || c == u'}' || c == u']' || c == u'>')
                --depth;
            if ((c != u';' && !(c == u'}' && depth == 0)) || depth != 0)
                continue;
            static const QRegularExpression access(QStringLiteral(R"(^\s*(?:public|private|protected)\s*:)"));
            QString piece = body.mid(start, i - start);
            piece.remove(access);
            piece = piece.trimmed();
            start = i + 1;
            static const QRegularExpression skipped(QStringLiteral(R"(^(?:using|static|enum|struct|class|friend|typedef|template)\b)"));
            if (piece.isEmpty() || skipped.match(piece).hasMatch() || piece.endsWith(u')') || (piece.contains(u'{') && !piece.contains(u'=')))
                continue;
            const QString declared = piece.left(piece.indexOf(u'=') < 0 ? piece.size() : piece.indexOf(u'=')).trimmed();
            static const QRegularExpression last(QStringLiteral(R"((\w+)\s*(?:\[[^\]]*\])?$)"));
            if (const auto m = last.match(declared); m.hasMatch() && declared.contains(QRegularExpression(QStringLiteral(R"(\s|\*|&)"))))
                names << m.captured(1);
        }
        return names;
    }

    // A list filled by appends ("keys << …") takes every value appended.
    void collectAppends(const File &file, const QString &searched, qsizetype from, const QString &name, int depth, const QString &field)
    {
        const QRegularExpression append(QStringLiteral(R"((?<![\w.>]))") + pattern(name) + QStringLiteral(R"(\s*<<\s*([^;]*);)"));
        for (auto m = append.globalMatch(searched, from); m.hasNext();) {
            const auto match = m.next();
            for (const QString &part : match.captured(1).split(QStringLiteral("<<")))
                collect(file, match.capturedStart(), part, depth, field);
        }
    }

    // Whether the name at pos stands as a parameter in the list of a definition: after a type
    // in the list, and the list followed by a body or an initialiser list.
    static bool isParameterAt(const QString &text, qsizetype pos)
    {
        const qsizetype open = openingParenthesis(text, pos);
        if (open < 0 || ownerName(text, open).isEmpty())
            return false;
        // The parameter's own part of the list: from the last top-level comma before it.
        int depth = 0;
        qsizetype start = open + 1;
        for (qsizetype i = open + 1; i < pos; ++i) {
            const QChar c = text[i];
            if (c == u'(' || c == u'<' || c == u'[' || c == u'{')
                ++depth;
            else if (c == u')' || c == u'>' || c == u']' || c == u'}')
                --depth;
            else if (c == u',' && depth == 0)
                start = i + 1;
        }
        static const QRegularExpression typed(QStringLiteral(R"(^\s*(?:const\s+)?[\w:]+(?:<.*>)?(?:\s*[&*]+\s*|\s+)$)"),
                                              QRegularExpression::DotMatchesEverythingOption);
        if (!typed.match(text.mid(start, pos - start)).hasMatch())
            return false;
        qsizetype close = -1;
        arguments(text, open, &close);
        if (close < 0)
            return false;
        static const QRegularExpression body(QStringLiteral(R"(^\s*(?:const\s*|mutable\s*|override\s*|noexcept\s*|->\s*[\w:<>&*\s,]+?)*(\{|:[^:]|;))"));
        return body.match(text.mid(close + 1, 200)).hasMatch();
    }

    // The elements of a list given at once ("{…}") are collected one by one.
    void collectAll(const File &file, qsizetype pos, QString value, int depth, const QString &field)
    {
        value = value.trimmed();
        if (value.startsWith(u'{') && value.endsWith(u'}')) {
            for (const QString &item : arguments(value, 0))
                collect(file, pos, item, depth, field);
            return;
        }
        collect(file, pos, value, depth, field);
    }

    struct Place {
        int index;
        int fewest; // arguments a call gives at least
        int most;
    };

    bool followCalls(const File &defining, bool lambda, const QString &owner, qsizetype definition, Place place, int depth, const QString &field)
    {
        const int index = place.index;
        const QRegularExpression callOf(QStringLiteral(R"((?<![\w:~])(?:[\w:]*::)?)") + pattern(owner)
                                        + QStringLiteral(R"(\s*>?\s*(\(|\{))"));
        bool found = false;
        // A class's name is its own: its constructor may be called from any file.
        std::vector<const File *> files;
        if (lambda)
            files = {&defining};
        else if (owner.front().isUpper())
            for (const File &f : _files)
                files.push_back(&f);
        else
            files = callers(defining, owner);
        for (const File *f : files) {
            const File &file = *f;
            for (auto m = callOf.globalMatch(file.text); m.hasNext();) {
                const auto match = m.next();
                const qsizetype open = match.capturedStart(1);
                if (&file == &defining && open == definition)
                    continue;
                if (isDeclaration(file.text, match.capturedStart()))
                    continue;
                qsizetype close = -1;
                const QStringList args = arguments(file.text, open, &close);
                // A definition or declaration: its list is followed by a body or a ";" after ")" const.
                const QString after = file.text.mid(close + 1, 40).trimmed();
                if (after.startsWith(u'{') || after.startsWith(QLatin1String("const")) || after.startsWith(QLatin1String("->"))
                    || after.startsWith(QLatin1String("override")) || after.startsWith(u':'))
                    continue;
                if (args.size() < place.fewest || args.size() > place.most)
                    continue;
                if (index < args.size() && !isNoKey(args[index])) {
                    collect(file, open, args[index], depth, field);
                    found = true;
                }
            }
        }
        return found;
    }

    // An argument that cannot carry a key: a parameter of a declaration, or the argument of
    // another function of the same name.
    static bool isNoKey(const QString &arg)
    {
        static const QRegularExpression parameter(QStringLiteral(R"(^(?:const\s+)?[\w:]+(?:<[^<>]*>)?(?:\s*[&*]+\s*|\s+)\w+(?:\s*=.*)?$)"));
        // A text already translated is no key either.
        static const QRegularExpression other(QStringLiteral(R"(^(?:this|nullptr|\{\}|QString\(\)|new\s.*|&.*|I18n::tr\s*\(.*|)$)"),
                                              QRegularExpression::DotMatchesEverythingOption);
        return parameter.match(arg).hasMatch() || other.match(arg).hasMatch();
    }

    // Whether the name at pos is declared or defined there ("void add(", "QString *add(")
    // rather than called.
    static bool isDeclaration(const QString &text, qsizetype pos)
    {
        qsizetype i = pos - 1;
        while (i >= 0 && text[i].isSpace())
            --i;
        if (i >= 0 && (text[i] == u'*' || text[i] == u'&'))
            return !(i > 0 && (text[i - 1] == u'&' || text[i - 1] == u'*'));
        // After a template type ("QList<Entry> name("), not after "->".
        if (i >= 0 && text[i] == u'>')
            return !(i > 0 && text[i - 1] == u'-');
        const qsizetype end = i + 1;
        while (i >= 0 && (text[i].isLetterOrNumber() || text[i] == u'_'))
            --i;
        const QString word = text.mid(i + 1, end - i - 1);
        static const QStringList calling{"return", "new", "else", "throw", "case", "co_return", "emit"};
        return !word.isEmpty() && !word.front().isDigit() && !calling.contains(word);
    }

    // A function called in the key's place: the values it returns.
    bool followReturns(const QString &function, int depth, const QString &field)
    {
        const QRegularExpression definitionOf(QStringLiteral(R"((?<![\w.>])(?:\w+::)?)") + pattern(function)
                                              + QStringLiteral(R"(\s*\()"));
        static const QRegularExpression returned(QStringLiteral(R"(\breturn\s+([^;]*);)"));
        bool found = false;
        for (const File &file : _files)
            for (auto m = definitionOf.globalMatch(file.text); m.hasNext();) {
                const auto match = m.next();
                qsizetype close = -1;
                arguments(file.text, match.capturedEnd() - 1, &close);
                qsizetype body = close + 1;
                while (body < file.text.size() && file.text[body] != u'{' && file.text[body] != u';'
                       && file.text[body] != u')')
                    ++body;
                if (body >= file.text.size() || file.text[body] != u'{')
                    continue;
                qsizetype end = -1;
                arguments(file.text, body, &end);
                const QString text = file.text.mid(body, end - body);
                for (auto r = returned.globalMatch(text); r.hasNext();) {
                    const auto ret = r.next();
                    collectAll(file, body + ret.capturedStart(), ret.captured(1), depth, field);
                    found = true;
                }
            }
        return found;
    }

    // A key kept in a widget property: every value set for that property.
    bool followProperty(const QString &property, int depth, const QString &field)
    {
        const QRegularExpression setter(QStringLiteral(R"(\bsetProperty\s*\(\s*)") + pattern(property) + QStringLiteral(R"(\s*,)"));
        bool found = false;
        for (const File &file : _files)
            for (auto m = setter.globalMatch(file.text); m.hasNext();) {
                const auto match = m.next();
                const qsizetype open = file.text.indexOf(u'(', match.capturedStart());
                const QStringList args = arguments(file.text, open);
                if (args.size() == 2) {
                    collect(file, open, args[1], depth, field);
                    found = true;
                }
            }
        return found;
    }
};
