// The titled section of the panels: a tap only tells its owner, who keeps the open flag.
#include "panels/CustomHiddenWidget.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <memory>

class TestCustomHiddenWidget : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> _window;

private slots:
    void init()
    {
        _window = std::make_unique<QWidget>();
        _window->resize(300, 300);
        _window->show();
    }
    void cleanup() { _window.reset(); }

    // A tap on the title or on the arrow of an open section asks once for false; an owner
    // that does not answer leaves the section as it was.
    void tapsOnlyTellTheOwner_data()
    {
        QTest::addColumn<bool>("onArrow");
        QTest::newRow("title") << false;
        QTest::newRow("arrow") << true;
    }
    void tapsOnlyTellTheOwner()
    {
        QFETCH(bool, onArrow);
        QList<bool> told;
        auto *body = new QLabel(QStringLiteral("body"));
        auto *section = new CustomHiddenWidget(QStringLiteral("Size"), body, true, [&](bool open) { told << open; },
                                               nullptr, std::nullopt, _window.get());
        section->show();
        QWidget *target = onArrow ? static_cast<QWidget *>(section->arrow()) : section->titleLabel();
        QTest::mouseClick(target, Qt::LeftButton);
        QCOMPARE(told, QList<bool>{false});
        QVERIFY(section->isExpanded());
        QVERIFY(body->isVisibleTo(section));
        QTest::mouseClick(target, Qt::LeftButton);
        QCOMPARE(told, (QList<bool>{false, false}));
        // The owner answers: closed, the body takes no room.
        const int open = section->sizeHint().height();
        section->setExpanded(false);
        QVERIFY(!body->isVisibleTo(section));
        QVERIFY(section->sizeHint().height() < open);
        QTest::mouseClick(target, Qt::LeftButton);
        QCOMPARE(told.back(), true);
    }

    // A title style of the owner replaces the default one entirely.
    void aGivenTitleStyleReplacesTheDefault()
    {
        auto *plain = new CustomHiddenWidget(QStringLiteral("A"), nullptr, true, {}, nullptr, std::nullopt, _window.get());
        QCOMPARE(plain->titleLabel()->font().pixelSize(), 18);
        QCOMPARE(plain->titleLabel()->palette().color(QPalette::WindowText), QColor::fromRgba(0xFF1A1A1A));
        QVERIFY(!plain->titleLabel()->font().bold());
        const CustomHiddenWidget::TitleStyle style{13, QColor(Qt::red), true};
        auto *styled = new CustomHiddenWidget(QStringLiteral("B"), nullptr, true, {}, nullptr, style, _window.get());
        QCOMPARE(styled->titleLabel()->font().pixelSize(), 13);
        QCOMPARE(styled->titleLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
        QVERIFY(styled->titleLabel()->font().bold());
    }
};

QTEST_MAIN(TestCustomHiddenWidget)
#include "tst_customhiddenwidget.moc"
