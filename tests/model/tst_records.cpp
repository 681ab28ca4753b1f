#include "TestPaths.h"
#include "model/CellNum.h"
#include "model/Content.h"
#include "model/CustomData.h"
#include "model/TElement.h"
#include "model/Template.h"
#include "model/TemplateSet.h"

#include <QFile>
#include <QtTest>

#include <functional>

namespace {

QByteArray readData(const QString &name)
{
    QFile f(testDataPath(QStringLiteral("/")) + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().trimmed();
}

Json parse(const char *text)
{
    auto r = parseJson(QByteArray(text));
    return r.ok() ? r.value() : Json();
}

// Reads a record of the named kind and writes it back; the error when it can't be read.
using RoundTrip = std::function<Result<Json>(const Json &)>;

template <typename R>
RoundTrip roundTrip()
{
    return [](const Json &j) -> Result<Json> {
        auto r = R::fromJson(j);
        if (!r.ok())
            return Error{r.error()};
        return r->toJson();
    };
}

RoundTrip roundTripOf(const QString &kind)
{
    if (kind == QLatin1String("TemplateSet")) return roundTrip<TemplateSet>();
    if (kind == QLatin1String("Template")) return roundTrip<Template>();
    if (kind == QLatin1String("TElement")) return roundTrip<TElement>();
    if (kind == QLatin1String("Content")) return roundTrip<Content>();
    if (kind == QLatin1String("CustomData")) return roundTrip<CustomData>();
    return roundTrip<CellNum>();
}

// What the record's writeJson writes, block after block.
template <typename R>
QByteArray written(const R &record, int *blocks = nullptr)
{
    QByteArray out;
    JsonWriter writer([&](const QByteArray &block) {
        out += block;
        if (blocks)
            ++*blocks;
        return true;
    });
    record.writeJson(writer);
    return writer.finish() ? out : QByteArray();
}

} // namespace

class TestRecords : public QObject {
    Q_OBJECT

private slots:
    void goldenRoundTrip_data();
    void goldenRoundTrip();
    void writtenAsDumped_data();
    void writtenAsDumped();
    void wrongTypesFail_data();
    void wrongTypesFail();
    void nestedCells_data();
    void nestedCells();
    void deepJsonRefused_data();
    void deepJsonRefused();
    void templateDefaults();
    void elementAbsentFlagsStayAbsent();
    void newRecordDefaults();
    void cellNumForms_data();
    void cellNumForms();
    void cloudReading();
    void setDpiAndSize();
    void excelCount_data();
    void excelCount();
};

void TestRecords::goldenRoundTrip_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::newRow("template set") << "TemplateSet" << "templateset.json";
    QTest::newRow("template with every key") << "Template" << "template.json";
    QTest::newRow("table element with a cell") << "TElement" << "telement.json";
    QTest::newRow("content with typed and serial parts") << "Content" << "content.json";
    QTest::newRow("serial part") << "CustomData" << "customdata.json";
    QTest::newRow("cell number") << "CellNum" << "cellnum.json";
}

void TestRecords::goldenRoundTrip()
{
    QFETCH(QString, kind);
    QFETCH(QString, file);
    const QByteArray golden = readData(file);
    QVERIFY2(!golden.isEmpty(), qPrintable(file));
    auto parsed = parseJson(golden);
    QVERIFY(parsed.ok());
    auto written = roundTripOf(kind)(parsed.value());
    QVERIFY2(written.ok(), qPrintable(written.error()));
    // Byte-equal output proves the key order as well as the values.
    QCOMPARE(dumpJson(written.value()), golden);
}

// A record written piece by piece is the text of its JSON value, byte for byte.
void TestRecords::writtenAsDumped_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("blocks");
    for (const char *kind : {"TemplateSet", "Template", "TElement"}) {
        const QString file = QStringLiteral("%1.json").arg(QString::fromLatin1(kind).toLower());
        QTest::newRow(qPrintable(file)) << QString::fromLatin1(kind) << readData(file) << 1;
    }
    // Texts that look like the placeholder, quotes and backslashes before it, and a list of
    // contents written in several blocks.
    TemplateSet set = TemplateSet::create(7, QStringLiteral("a\\\"<discarded>\\"), 400, 240, 1, 1);
    Template t;
    TElement e;
    e.type = 1;
    std::vector<Content> pages;
    for (int i = 0; i < 3000; ++i)
        pages.push_back(Content::fromText(QStringLiteral("\"<discarded>\" row %1 \\").arg(i)));
    e.contents = Contents(std::move(pages));
    t.elements = {e, e};
    set.templates = {t, t};
    QTest::newRow("placeholder-like texts in many blocks") << QStringLiteral("TemplateSet") << dumpJson(set.toJson()) << 4;
}

void TestRecords::writtenAsDumped()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, record);
    QFETCH(int, blocks);
    auto parsed = parseJson(record);
    QVERIFY(parsed.ok());
    int wrote = 0;
    QByteArray out;
    if (kind == QLatin1String("TemplateSet"))
        out = written(TemplateSet::fromJson(*parsed).value(), &wrote);
    else if (kind == QLatin1String("Template"))
        out = written(Template::fromJson(*parsed).value(), &wrote);
    else
        out = written(TElement::fromJson(*parsed).value(), &wrote);
    QCOMPARE(out, record);
    QVERIFY2(wrote >= blocks, qPrintable(QString::number(wrote)));
}

void TestRecords::wrongTypesFail_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key");

    const QByteArray el = R"({"type":1,"width":10,"height":10,"id":1,"zOrder":0,"startX":0,"startY":0,"contents":[]})";
    QTest::newRow("template width as text") << "Template"
        << QByteArray(R"({"id":1,"width":"400","height":240,"paperTypes":0,"elements":[]})") << "width";
    QTest::newRow("template width as real") << "Template"
        << QByteArray(R"({"id":1,"width":400.5,"height":240,"paperTypes":0,"elements":[]})") << "width";
    QTest::newRow("template without paperTypes") << "Template"
        << QByteArray(R"({"id":1,"width":400,"height":240,"elements":[]})") << "paperTypes";
    QTest::newRow("template without elements") << "Template"
        << QByteArray(R"({"id":1,"width":400,"height":240,"paperTypes":0})") << "elements";
    QTest::newRow("template rememberSn as 1") << "Template"
        << QByteArray(R"({"id":1,"width":4,"height":2,"paperTypes":0,"elements":[],"rememberSn":1})") << "rememberSn";
    QTest::newRow("template sheet names holding a number") << "Template"
        << QByteArray(R"({"id":1,"width":4,"height":2,"paperTypes":0,"elements":[],"excelSheetNames":["a",1]})")
        << "excelSheetNames";
    QTest::newRow("template sheet names as text") << "Template"
        << QByteArray(R"({"id":1,"width":4,"height":2,"paperTypes":0,"elements":[],"excelSheetNames":"a"})")
        << "excelSheetNames";
    QTest::newRow("nested element key") << "Template"
        << QByteArray(R"({"id":1,"width":4,"height":2,"paperTypes":0,"elements":[)" + el + R"(,{"type":1}]})")
        << "elements[1].width";
    QTest::newRow("element contents missing") << "TElement"
        << QByteArray(R"({"type":1,"width":10,"height":10,"id":1,"zOrder":0,"startX":0,"startY":0})") << "contents";
    QTest::newRow("element refers with a text") << "TElement"
        << QByteArray(R"({"type":1,"width":10,"height":10,"id":1,"zOrder":0,"startX":0,"startY":0,"contents":[],"refers":["2"]})")
        << "refers";
    QTest::newRow("element isLock as text") << "TElement"
        << QByteArray(R"({"type":1,"width":10,"height":10,"id":1,"zOrder":0,"startX":0,"startY":0,"contents":[],"isLock":"true"})")
        << "isLock";
    QTest::newRow("element width beyond int") << "TElement"
        << QByteArray(R"({"type":1,"width":99999999999,"height":10,"id":1,"zOrder":0,"startX":0,"startY":0,"contents":[]})")
        << "width";
    QTest::newRow("part without changeContent") << "CustomData"
        << QByteArray(R"({"content":"0000","from":1})") << "changeContent";
    QTest::newRow("part content as number") << "CustomData"
        << QByteArray(R"({"content":5,"changeContent":""})") << "content";
    QTest::newRow("content list not a list") << "Content"
        << QByteArray(R"({"content":"x","list":{}})") << "list";
    QTest::newRow("content part not an object") << "Content"
        << QByteArray(R"({"content":"x","list":[3]})") << "list[0]";
    QTest::newRow("cell number not a number") << "CellNum" << QByteArray(R"({"num":"seven"})") << "num";
    QTest::newRow("set name missing") << "TemplateSet"
        << QByteArray(R"({"id":1,"width":4,"height":2,"templates":[]})") << "name";
    QTest::newRow("record is a list") << "TemplateSet" << QByteArray("[1,2]") << "record";
}

void TestRecords::wrongTypesFail()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, json);
    QFETCH(QString, key);
    auto parsed = parseJson(json);
    QVERIFY(parsed.ok());
    auto r = roundTripOf(kind)(parsed.value());
    QVERIFY(!r.ok());
    QVERIFY2(r.error().contains(key), qPrintable(r.error()));
}

namespace {

constexpr int kMaxCellNesting = 16;
constexpr int kMaxJsonNesting = 256;

Json elementNested(int levels)
{
    const auto element = [](int type) {
        return Json{{"type", type}, {"width", 10}, {"height", 10}, {"id", 1}, {"zOrder", 0},
                    {"startX", 0}, {"startY", 0}, {"contents", Json::array()}};
    };
    Json inner = element(10);
    for (int i = 0; i < levels; ++i) {
        Json outer = element(i + 1 == levels ? 9 : 10);
        outer["cells"] = Json::array({std::move(inner)});
        inner = std::move(outer);
    }
    return inner;
}

} // namespace

void TestRecords::nestedCells_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("readable");
    QTest::newRow("a table with cells") << 1 << true;
    QTest::newRow("at the limit") << kMaxCellNesting << true;
    QTest::newRow("one past the limit") << kMaxCellNesting + 1 << false;
    QTest::newRow("a hundred deep") << 100 << false;
}

void TestRecords::nestedCells()
{
    QFETCH(int, levels);
    QFETCH(bool, readable);
    const Json nested = elementNested(levels);
    const auto e = TElement::fromJson(nested);
    QCOMPARE(e.ok(), readable);
    if (!readable) {
        // The error names the refused cell by its path.
        QVERIFY2(e.error().contains(QStringLiteral("nested")), qPrintable(e.error()));
        QVERIFY2(e.error().startsWith(QStringLiteral("\"cells[0].cells[0].")), qPrintable(e.error()));
        return;
    }
    const auto back = TElement::fromJson(e->toJson());
    QVERIFY(back.ok());
    QCOMPARE(dumpJson(back->toJson()), dumpJson(e->toJson()));
}

void TestRecords::deepJsonRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("readable");
    QTest::newRow("lists a million deep") << QByteArray(1000000, '[') + QByteArray(1000000, ']') << false;
    QTest::newRow("objects past the limit")
        << QByteArray("{\"a\":").repeated(kMaxJsonNesting + 1) + "1" + QByteArray(kMaxJsonNesting + 1, '}') << false;
    QTest::newRow("objects at the limit")
        << QByteArray("{\"a\":").repeated(kMaxJsonNesting) + "1" + QByteArray(kMaxJsonNesting, '}') << true;
    QTest::newRow("brackets inside texts do not count")
        << "[\"" + QByteArray(100000, '[') + "\\\"{\"]" << true;
}

void TestRecords::deepJsonRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, readable);
    const auto parsed = parseJson(text);
    QCOMPARE(parsed.ok(), readable);
    if (!readable)
        QVERIFY2(parsed.error().contains(QStringLiteral("nested")), qPrintable(parsed.error()));
}

void TestRecords::templateDefaults()
{
    auto t = Template::fromJson(parse(R"({"id":7,"width":400,"height":240,"paperTypes":0,"elements":[],
        "excelPath":null,"shapeType":null,"rememberSn":null,"platform":null})"));
    QVERIFY2(t.ok(), qPrintable(t.error()));
    QCOMPARE(t->leftOffset, 0);
    QCOMPARE(t->topOffset, 0);
    QCOMPARE(t->colNum, 1);
    QCOMPARE(t->colMargin, 1);
    QCOMPARE(t->shapeType, 0);
    QCOMPARE(t->rememberSn, false);
    QCOMPARE(t->rememberSnStartIndex, 1);
    QCOMPARE(t->platform, currentPlatformNumber());
    QVERIFY(!t->createTime.has_value());
    QVERIFY(!t->excelPath.has_value());
    const Json out = t->toJson();
    QVERIFY(!out.contains("excelPath"));
    QVERIFY(!out.contains("excelFirstRowAsHeader"));
    QVERIFY(!out.contains("excelSheetNames"));
    QVERIFY(out["createTime"].is_null());
    QVERIFY(!out.contains("dotsPerMm"));

    // A Windows template keeps its number until written, then takes this system's.
    auto win = Template::fromJson(parse(R"({"id":7,"width":4,"height":2,"paperTypes":0,"elements":[],"platform":0})"));
    QVERIFY(win.ok());
    QCOMPARE(win->platform, 0);
    QCOMPARE(win->toJson()["platform"].get<int>(), currentPlatformNumber());
}

void TestRecords::elementAbsentFlagsStayAbsent()
{
    auto e = TElement::fromJson(parse(R"({"type":3,"width":10,"height":10,"id":1,"zOrder":0,"startX":0,"startY":0,"contents":[]})"));
    QVERIFY2(e.ok(), qPrintable(e.error()));
    QVERIFY(!e->isEditable.has_value());
    QVERIFY(!e->sourceType.has_value());
    QVERIFY(!e->refers.has_value());
    QCOMPARE(e->isLock, false);
    QCOMPARE(e->combineId, qint64(0));
    const Json out = e->toJson();
    QVERIFY(out["isEditable"].is_null());
    QVERIFY(out["refers"].is_null());
    QVERIFY(out["cells"].is_array());
}

void TestRecords::newRecordDefaults()
{
    TElement e;
    QCOMPARE(e.isEditable, std::optional<bool>(true));
    QCOMPARE(e.isSharable, std::optional<bool>(true));
    QCOMPARE(e.isLocalOnly, std::optional<bool>(false));
    QCOMPARE(e.sourceType, std::optional<int>(0));

    const CustomData part = CustomData::create();
    QCOMPARE(part.content, QStringLiteral("0000"));
    QCOMPARE(part.length, std::optional<int>(4));
    QCOMPARE(part.transPeriod, 1);
    QVERIFY(part.id.has_value());

    const TemplateSet set = TemplateSet::create(42, QStringLiteral("n"), 400, 240, 1, 2);
    QCOMPARE(set.pageSize, std::optional<int>(1));
    QCOMPARE(set.tmCount, std::optional<int>(0));
    QCOMPARE(set.path, QStringLiteral("0"));
    QCOMPARE(int(set.templates.size()), 1);
    QCOMPARE(set.templates[0].id, qint64(42));
    QCOMPARE(set.templates[0].width, 400);
    QCOMPARE(set.templates[0].platform, currentPlatformNumber());
    QCOMPARE(set.toJson()["save_local"].get<int>(), 0);

    TemplateSet inFile = set;
    inFile.localFilePath = QStringLiteral("t42/42n.ktemplate");
    QCOMPARE(inFile.toJson()["save_local"].get<int>(), 1);
}

void TestRecords::cellNumForms_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("present");
    QTest::addColumn<double>("num");
    QTest::newRow("number") << QByteArray(R"({"num":12.5})") << true << 12.5;
    QTest::newRow("integer") << QByteArray(R"({"num":7})") << true << 7.0;
    QTest::newRow("text") << QByteArray(R"({"num":"7"})") << true << 7.0;
    QTest::newRow("null") << QByteArray(R"({"num":null})") << false << 0.0;
    QTest::newRow("missing") << QByteArray(R"({})") << false << 0.0;
}

void TestRecords::cellNumForms()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, present);
    QFETCH(double, num);
    auto parsed = parseJson(json);
    QVERIFY(parsed.ok());
    auto c = CellNum::fromJson(parsed.value());
    QVERIFY(c.ok());
    QCOMPARE(c->num.has_value(), present);
    if (present)
        QCOMPARE(*c->num, num);
}

void TestRecords::cloudReading()
{
    auto s = TemplateSet::fromNet(99, parse(R"({"id":5,"name":"Cloud","width":400,"height":240,
        "thumbnailUrl":"https://img/x.png","save_local":1,"tm_count":3,
        "templates":[{"id":1,"width":400,"height":240,"paperTypes":0,"elements":[],"isNew":1,"rememberSn":true}]})"));
    QVERIFY2(s.ok(), qPrintable(s.error()));
    QCOMPARE(s->id, qint64(99));
    QCOMPARE(s->thumbnail, std::optional<QString>(QStringLiteral("https://img/x.png")));
    QVERIFY(s->saveLocal);
    QVERIFY(!s->tmCount.has_value());
    QVERIFY(!s->pageSize.has_value());
    QCOMPARE(s->path, QStringLiteral("0"));
    const Template &t = s->templates.at(0);
    QCOMPARE(t.platform, -1);
    QVERIFY(!t.isNew.has_value());
    QCOMPARE(t.rememberSn, false);

    QVERIFY(!TemplateSet::fromNet(1, parse(R"({"name":"x","width":1,"height":1})")).ok());
}

void TestRecords::setDpiAndSize()
{
    Template t = Template::create(1, 401, 240, std::nullopt, std::nullopt);
    t.colMargin = 3;
    t.topOffset = -10;
    t.setDpi(1.5);
    QCOMPARE(t.width, 602);
    QCOMPARE(t.height, 360);
    QCOMPARE(t.dotsPerMm, 12);
    QCOMPARE(t.colMargin, 5);
    QCOMPARE(t.topOffset, -14);

    const TemplateSet s = TemplateSet::create(1, QStringLiteral("x"), 403, 241, 0, 0);
    QCOMPARE(s.getWidthInMM(), 50);
    QCOMPARE(s.getHeightInMM(), 30);
}

void TestRecords::excelCount_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<int>("count");
    QTest::newRow("two sheets of one book") << QStringList{"a-1", "a-2"} << true << 1;
    QTest::newRow("two books") << QStringList{"a-1", "b-1"} << true << 2;
    QTest::newRow("name without dash counts whole") << QStringList{"book", "book-1"} << true << 1;
    QTest::newRow("dashes inside the book name") << QStringList{"my-book-1", "my-book-2"} << true << 1;
    QTest::newRow("bound without a name") << QStringList{""} << true << 1;
    QTest::newRow("nothing bound") << QStringList{} << false << 0;
}

void TestRecords::excelCount()
{
    QFETCH(QStringList, names);
    QFETCH(bool, bound);
    QFETCH(int, count);
    TemplateSet s = TemplateSet::create(1, QStringLiteral("x"), 8, 8, 0, 0);
    for (const QString &n : names) {
        TElement e;
        e.sourceType = bound ? 1 : 0;
        if (!n.isEmpty())
            e.excelName = n;
        s.templates[0].elements.push_back(e);
    }
    QCOMPARE(s.getExcelCount(), count);
}

QTEST_APPLESS_MAIN(TestRecords)
#include "tst_records.moc"
