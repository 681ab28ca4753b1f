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
        // Given at run time (ctest sets it), so the replay compiles alike in every checkout.
        const QString folder = qEnvironmentVariable("VELLOMAR_FUZZ_CORPUS");
        QVERIFY2(!folder.isEmpty(), "VELLOMAR_FUZZ_CORPUS is not set: run the replay through ctest");
        const QDir corpus(folder);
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
