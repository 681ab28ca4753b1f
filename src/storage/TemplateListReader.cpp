#include "TemplateListReader.h"

#include "model/Contents.h"
#include "model/PageTexts.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace {

// As deep as a whole text may nest before it is parsed.
constexpr int kMaxNesting = 256;

const QString kWhere = QStringLiteral("templates");

// The pages of one element as they are read: plain pages in their compact form until one is
// not, then every page an object, as the whole reader gives them.
class PageCollector {
public:
    void add(Content page)
    {
        if (!_pages.empty() || !PageTexts::isPlain(page)) {
            expand();
            _pages.push_back(std::move(page));
            return;
        }
        if (!_texts)
            _texts = std::make_shared<PageTexts>();
        (void)_texts->append(page);
    }

    Contents take()
    {
        // A single page stays an object, as a list of copies keeps it.
        if (_texts && _texts->size() > 1) {
            _texts->squeeze();
            return Contents::ofTexts(std::exchange(_texts, nullptr));
        }
        expand();
        return Contents(std::exchange(_pages, {}));
    }

private:
    void expand()
    {
        if (!_texts)
            return;
        _pages.reserve(_texts->size());
        for (size_t i = 0; i < _texts->size(); ++i)
            _pages.push_back(_texts->page(i));
        _texts.reset();
    }

    std::shared_ptr<PageTexts> _texts;
    std::vector<Content> _pages;
};

// The containers whose items are read as they end; any other is built as JSON. A template
// file is an object whose "templates" list is read as it comes.
enum class Role { value, file, templates, templateObject, elements, element, contents };

using Finished = std::variant<Json, Template, TElement>;

struct Frame {
    Role role = Role::value;
    Json value;      // an object or list built as JSON; streamed lists add to their owner instead
    std::string key; // in an object: the key of the value being read
    QString path;    // a template's, an element's or a streamed list's path
    size_t items = 0;
    std::vector<TElement> elements; // an element list's items; a template's last list
    bool hasElements = false;
    PageCollector pages; // a content list's pages; an element's last list
    bool hasPages = false;
};

class ListSax {
public:
    // where: what the text is, for the errors; inFile: the text is a template file's.
    ListSax(QString where, bool inFile) : _where(std::move(where)), _inFile(inFile) {}

    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return finish(Json(nullptr)); }
    bool boolean(bool v) { return finish(Json(v)); }
    bool number_integer(number_integer_t v) { return finish(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return finish(Json(v)); }
    bool number_float(number_float_t v, const string_t &) { return finish(Json(v)); }
    bool string(string_t &v) { return finish(Json(std::move(v))); }
    // JSON text holds no binary values.
    bool binary(binary_t &) { return false; }

    bool start_object(std::size_t) { return open(Json::object(), false); }
    bool start_array(std::size_t) { return open(Json::array(), true); }
    bool key(string_t &k)
    {
        _stack.back().key = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

    std::vector<Template> take()
    {
        if (_inFile) {
            // The last "templates" of the file is its list.
            JsonObjectReader file(_rootValue, QStringLiteral("template file"));
            (void)file.requireArray("templates");
        } else if (!_root) {
            throw JsonReadError(QStringLiteral("%1: expected a list of templates, got %2")
                                    .arg(_where, jsonTypeName(_rootValue))
                                    .toStdString());
        }
        return std::move(_templates);
    }

private:
    Role roleOf(bool list) const
    {
        if (_stack.empty() && _inFile)
            return list ? Role::value : Role::file;
        if (_stack.empty())
            return list ? Role::templates : Role::value;
        const Frame &parent = _stack.back();
        switch (parent.role) {
        case Role::file:
            return list && parent.key == "templates" ? Role::templates : Role::value;
        case Role::templates:
            return list ? Role::value : Role::templateObject;
        case Role::templateObject:
            return list && parent.key == "elements" ? Role::elements : Role::value;
        case Role::elements:
            return list ? Role::value : Role::element;
        case Role::element:
            return list && parent.key == "contents" ? Role::contents : Role::value;
        default:
            return Role::value;
        }
    }

    // The path of the next item of a streamed list.
    QString itemPath() const
    {
        const Frame &list = _stack.back();
        return QStringLiteral("%1[%2]").arg(list.path).arg(list.items);
    }

    bool open(Json container, bool list)
    {
        if (int(_stack.size()) >= kMaxNesting)
            throw JsonReadError(
                QStringLiteral("%1: JSON nested more than %2 levels deep").arg(_where).arg(kMaxNesting).toStdString());
        Frame frame;
        frame.role = roleOf(list);
        switch (frame.role) {
        case Role::templates:
            frame.path = kWhere;
            _templates.clear();
            break;
        case Role::templateObject:
        case Role::element:
            frame.path = itemPath();
            break;
        case Role::elements:
        case Role::contents:
            frame.path = _stack.back().path + QLatin1Char('.') + QString::fromStdString(_stack.back().key);
            break;
        case Role::value:
        case Role::file:
            break;
        }
        frame.value = std::move(container);
        _stack.push_back(std::move(frame));
        return true;
    }

    bool close()
    {
        Frame frame = std::move(_stack.back());
        _stack.pop_back();
        switch (frame.role) {
        case Role::templates:
            _root = true;
            if (!_stack.empty())
                _stack.back().value[_stack.back().key] = Json::array();
            return true;
        case Role::templateObject: {
            Template t = Template::fromJsonReader(frame.value, frame.path);
            if (frame.hasElements)
                t.elements = std::move(frame.elements);
            return finish(std::move(t));
        }
        case Role::element: {
            TElement e = TElement::fromJsonReader(frame.value, frame.path);
            if (frame.hasPages)
                e.contents = frame.pages.take();
            return finish(std::move(e));
        }
        case Role::elements: {
            // The owner's list is the last one read; its JSON keeps an empty list in its place.
            Frame &owner = _stack.back();
            owner.elements = std::move(frame.elements);
            owner.hasElements = true;
            owner.value[owner.key] = Json::array();
            return true;
        }
        case Role::contents: {
            Frame &owner = _stack.back();
            owner.pages = std::move(frame.pages);
            owner.hasPages = true;
            owner.value[owner.key] = Json::array();
            return true;
        }
        case Role::value:
        case Role::file:
            return finish(std::move(frame.value));
        }
        return false;
    }

    // A value that has ended goes to its container.
    bool finish(Finished done)
    {
        if (_stack.empty()) {
            _rootValue = std::get<Json>(std::move(done));
            return true;
        }
        Frame &parent = _stack.back();
        switch (parent.role) {
        case Role::templates:
            _templates.push_back(std::holds_alternative<Template>(done)
                                     ? std::get<Template>(std::move(done))
                                     : Template::fromJsonReader(std::get<Json>(done), itemPath()));
            break;
        case Role::elements:
            parent.elements.push_back(std::holds_alternative<TElement>(done)
                                          ? std::get<TElement>(std::move(done))
                                          : TElement::fromJsonReader(std::get<Json>(done), itemPath()));
            break;
        case Role::contents:
            parent.pages.add(Content::fromJsonReader(std::get<Json>(done), itemPath()));
            break;
        default:
            if (parent.value.is_object()) {
                // A repeated key keeps its place and takes the last value, as in a whole parse.
                if (parent.key == "elements" && parent.role == Role::templateObject)
                    parent.hasElements = false;
                if (parent.key == "contents" && parent.role == Role::element)
                    parent.hasPages = false;
                parent.value[parent.key] = std::get<Json>(std::move(done));
            } else {
                parent.value.push_back(std::get<Json>(std::move(done)));
            }
            return true;
        }
        ++parent.items;
        return true;
    }

    const QString _where;
    const bool _inFile;
    std::vector<Frame> _stack;
    std::vector<Template> _templates;
    Json _rootValue;
    bool _root = false;
};

} // namespace

namespace {

Result<std::vector<Template>> readText(std::istream &text, const QString &where, bool inFile)
{
    return readRecord([&] {
        ListSax sax(where, inFile);
        if (!Json::sax_parse(text, &sax, Json::input_format_t::json, true, false) || text.bad())
            throw JsonReadError(QStringLiteral("%1: not valid JSON").arg(where).toStdString());
        std::vector<Template> templates = sax.take();
        Template::makePartIdsUnique(templates);
        return templates;
    });
}

} // namespace

Result<std::vector<Template>> TemplateListReader::read(std::istream &text) { return readText(text, kWhere, false); }

Result<std::vector<Template>> TemplateListReader::readFile(std::istream &text, const QString &file)
{
    return readText(text, QStringLiteral("template file %1").arg(file), true);
}
