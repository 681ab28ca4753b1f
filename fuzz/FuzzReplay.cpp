#include "FuzzTarget.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// Feeds every input of one target's seed corpus through its parser, so that each input
// once found by fuzzing stays a test of the normal run.
class TestReplay : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { fuzzSetUp(); }

    void replay_data()
    {
        QTest::addColumn<QString>("path");
        const QDir corpus(QStringLiteral(VELLOMAR_FUZZ_CORPUS));
        const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
        QVERIFY2(!names.isEmpty(), "the seed corpus is empty");
        for (const QString &name : names)
            QTest::newRow(qPrintable(name)) << corpus.filePath(name);
    }

    void replay()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())),
                 0);
    }
};

QTEST_MAIN(TestReplay)
#include "FuzzReplay.moc"
