/*
 * Checks how the cloud records are read from JSON and written back: which keys may be missing,
 * which types are refused, and the exact text that comes out. Most tests parse a literal, build a
 * record with fromJson() and compare its fields or the dump of toJson(). The result of parseJson()
 * is used without a check, so every literal has to be well-formed JSON, even where the record is
 * meant to be refused. The last test covers the group list caches, which are shared by the whole
 * process, and fills them itself.
 */
#include "model/ScreenUtils.h"
#include "storage/ListGroupEntity.h"
#include "storage/MaterialEntity.h"
#include "storage/NetTemplate.h"

#include <QTest>

// Qt Test calls a slot once for each row that the slot of the same name ending in _data adds; the
// others run once.
class TestCloudRecords : public QObject {
    Q_OBJECT

private slots:
    void netTemplateDefaults_data();
    void netTemplateDefaults();
    void strictTypes_data();
    void strictTypes();
    void templateKeysInOrder();
    void groupsKeepAbsentSubList();
    void millimetresDropTheRemainder();
    void materialWritesOnlyWhatItHas();
    void batchSaveBody();
    void cachesDroppedTogether();
};

// Every row must supply its values in the order and with the types of the columns. A plain literal
// such as "0" is stored as a QString, which matches the text columns.
void TestCloudRecords::netTemplateDefaults_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("colNum");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("url");
    QTest::newRow("nothing but id and name") << QByteArray(R"({"id":"a","name":"n"})") << 1 << "0" << "";
    // An explicit null has to give the same defaults as a key that is absent.
    QTest::newRow("nulls read as missing") << QByteArray(R"({"id":"a","name":"n","colNum":null,"parent":null,"url":null})")
                                           << 1 << "0" << "";
    QTest::newRow("given values") << QByteArray(R"({"id":"a","name":"n","colNum":3,"parent":"0/x","url":"https:h/f"})")
                                  << 3 << "0/x" << "https:h/f";
}

void TestCloudRecords::netTemplateDefaults()
{
    QFETCH(QByteArray, json);
    Result<NetTemplate> t = NetTemplate::fromJson(*parseJson(json));
    // Stops here with the reader's own error text, since the lines below use the record and need a
    // successful result.
    QVERIFY2(t.ok(), qPrintable(t.error()));
    QTEST(t->colNum, "colNum");
    QTEST(t->parent, "parent");
    QTEST(t->url, "url");
    // Compares equal for a null and for an empty string, so this does not tell the two apart.
    QCOMPARE(t->thumbnail, QString());
    QCOMPARE(t->createTime, 0);
    // Stays unset instead of becoming 0, so a missing paper type differs from a given one.
    QVERIFY(!t->paperType);
}

// Both record types read the same text, and the two flags say which of them must accept it. They
// differ only over createTime: PrivateCloudTemplate requires it, while NetTemplate falls back to
// 0.
void TestCloudRecords::strictTypes_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("net");     // NetTemplate reads it
    QTest::addColumn<bool>("priv");    // PrivateCloudTemplate reads it
    QTest::newRow("complete") << QByteArray(R"({"id":"a","name":"n","createTime":5})") << true << true;
    QTest::newRow("no createTime") << QByteArray(R"({"id":"a","name":"n"})") << true << false;
    QTest::newRow("null createTime") << QByteArray(R"({"id":"a","name":"n","createTime":null})") << true << false;
    QTest::newRow("numeric id") << QByteArray(R"({"id":7,"name":"n","createTime":5})") << false << false;
    QTest::newRow("no name") << QByteArray(R"({"id":"a","createTime":5})") << false << false;
    // Text holding digits is not converted to a number; one wrong optional field refuses the whole
    // record.
    QTest::newRow("text width") << QByteArray(R"({"id":"a","name":"n","createTime":5,"width":"400"})") << false << false;
    QTest::newRow("numeric isDir") << QByteArray(R"({"id":"a","name":"n","createTime":5,"isDir":1})") << false << false;
    QTest::newRow("not an object") << QByteArray(R"(["a"])") << false << false;
}

void TestCloudRecords::strictTypes()
{
    QFETCH(QByteArray, json);
    const Json map = *parseJson(json);
    QTEST(NetTemplate::fromJson(map).ok(), "net");
    QTEST(PrivateCloudTemplate::fromJson(map).ok(), "priv");
}

// The dumps are compared as text, so the order of keys counts as well as the values. The input has
// its keys in another order to show that the output order comes from toJson(). NetTemplate also
// writes group, type and typeName, which PrivateCloudTemplate leaves out.
void TestCloudRecords::templateKeysInOrder()
{
    const Json in = *parseJson(R"({"name":"Box","id":"t1","createTime":9,"paperType":2,"isDir":false})");
    QCOMPARE(QByteArray::fromStdString(NetTemplate::fromJson(in)->toJson().dump()),
             QByteArray(R"({"id":"t1","isDir":false,"parent":"0","group":0,"type":0,"typeName":null,"name":"Box",)"
                        R"("thumbnail":"","url":"","fileSize":0,"description":null,"createTime":9,"createUserId":null,)"
                        R"("width":0,"height":0,"purchaseLink":null,"vendorId":null,"colNum":1,"paperType":2})"));
    QCOMPARE(QByteArray::fromStdString(PrivateCloudTemplate::fromJson(in)->toJson().dump()),
             QByteArray(R"({"id":"t1","isDir":false,"parent":"0","name":"Box",)"
                        R"("thumbnail":"","url":"","fileSize":0,"description":null,"createTime":9,"createUserId":null,)"
                        R"("width":0,"height":0,"purchaseLink":null,"vendorId":null,"colNum":1,"paperType":2})"));
    // An altered copy goes through its JSON form and back.
    NetTemplate copy = *NetTemplate::fromJson(NetTemplate::fromJson(in)->toJson());
    QCOMPARE(copy.name, QStringLiteral("Box"));
    // The optional value is still set after being written and read a second time.
    QCOMPARE(copy.paperType, std::optional<int>(2));
}

// A null subList reads as absent and its key is then left out, not written as null or as an empty
// list.
void TestCloudRecords::groupsKeepAbsentSubList()
{
    Result<ListGroupEntity> bare = ListGroupEntity::fromJson(*parseJson(R"({"id":3,"name":"Food","subList":null})"));
    QVERIFY(bare.ok());
    QVERIFY(!bare->subList);
    QCOMPARE(QByteArray::fromStdString(bare->toJson().dump()), QByteArray(R"({"id":3,"name":"Food"})"));

    // Entries of the list are more lenient than templates: a null id becomes 0 and a missing name
    // becomes empty text.
    Result<ListGroupEntity> full =
        ListGroupEntity::fromJson(*parseJson(R"({"id":3,"name":"Food","subList":[{"id":null},{"id":4,"name":"Tea"}]})"));
    QVERIFY(full.ok());
    QCOMPARE(QByteArray::fromStdString(full->toJson().dump()),
             QByteArray(R"({"id":3,"name":"Food","subList":[{"id":0,"name":""},{"id":4,"name":"Tea"}]})"));
    QVERIFY(!ListGroupEntity::fromJson(*parseJson(R"({"id":"3","name":"Food"})")).ok());
    // One bad entry inside subList makes the whole group fail; it is not skipped.
    QVERIFY(!ListGroupEntity::fromJson(*parseJson(R"({"id":3,"name":"Food","subList":[{"id":"x"}]})")).ok());
}

void TestCloudRecords::millimetresDropTheRemainder()
{
    // The sizes in millimetres depend on this ratio, so it is set before they are asked for.
    TemplateUtils::initDisplay2PrintRatio(8);
    Result<NetTemplate> t = NetTemplate::fromJson(*parseJson(R"({"id":"a","name":"n","width":403,"height":240})"));
    // 403 / 8 is 50.375 and gives 50, while 240 / 8 is exactly 30.
    QCOMPARE(t->widthInMM(), 50);
    QCOMPARE(t->heightInMM(), 30);
    Result<PrivateCloudTemplate> p =
        PrivateCloudTemplate::fromJson(*parseJson(R"({"id":"a","name":"n","width":399,"height":7,"createTime":1})"));
    // 399 / 8 is 49.875 and gives 49, where rounding would give 50. A height of 7 is less than one
    // millimetre and gives 0.
    QCOMPARE(p->widthInMM(), 49);
    QCOMPARE(p->heightInMM(), 0);
}

// name, url, group and createTime are always written, as null when unset; id, type, vendorId and
// lang appear only when they have a value.
void TestCloudRecords::materialWritesOnlyWhatItHas()
{
    MaterialEntity upload;
    upload.name = QStringLiteral("materials/k.png");
    upload.url = QStringLiteral("https:h/materials/k.png");
    // Zero is a real value here and is written as 0, unlike an unset group, which is written as
    // null.
    upload.group = 0;
    upload.type = 12;
    QCOMPARE(QByteArray::fromStdString(upload.toJson().dump()),
             QByteArray(R"({"name":"materials/k.png","url":"https:h/materials/k.png","group":0,"type":12,"createTime":null})"));
    Result<MaterialEntity> listed = MaterialEntity::fromJson(
        *parseJson(R"({"lang":"de","vendorId":"v","createTime":7,"type":2,"group":0,"id":"m1","url":"u","name":"n"})"));
    QVERIFY(listed.ok());
    QCOMPARE(QByteArray::fromStdString(listed->toJson().dump()),
             QByteArray(R"({"name":"n","url":"u","id":"m1","group":0,"type":2,"createTime":7,"vendorId":"v","lang":"de"})"));
    QCOMPARE(MaterialEntity::fromJson(Json::object())->toJson().dump(),
             std::string(R"({"name":null,"url":null,"group":null,"createTime":null})"));
    QVERIFY(!MaterialEntity::fromJson(*parseJson(R"({"type":"2"})")).ok());
}

// vendorId is written even when unset, but the create key appears only once a list has been
// assigned. The entries keep the order of the list.
void TestCloudRecords::batchSaveBody()
{
    BatchActions none;
    QCOMPARE(none.toJson().dump(), std::string(R"({"vendorId":null})"));
    BatchActions two;
    two.vendorId = QStringLiteral("v9");
    MaterialEntity a, b;
    a.name = QStringLiteral("a");
    b.name = QStringLiteral("b");
    two.create = QList<MaterialEntity>{a, b};
    QCOMPARE(two.toJson().dump(),
             std::string(R"({"vendorId":"v9","create":[{"name":"a","url":null,"group":null,"createTime":null},)"
                         R"({"name":"b","url":null,"group":null,"createTime":null}]})"));
}

void TestCloudRecords::cachesDroppedTogether()
{
    CloudCaches::publicGroupList() = QList<ListGroupEntity>{ListGroupEntity{1, QStringLiteral("a"), std::nullopt}};
    // An empty list still counts as a filled cache, so dropping has to unset it; merely emptying
    // it would not pass the check below.
    CloudCaches::materialGroupList() = QList<ListGroupEntity>{};
    CloudCaches::dropGroupLists();
    QVERIFY(!CloudCaches::publicGroupList());
    QVERIFY(!CloudCaches::materialGroupList());
}

// No widgets are used, so the test runs without a display.
QTEST_GUILESS_MAIN(TestCloudRecords)
#include "tst_cloud_records.moc"
