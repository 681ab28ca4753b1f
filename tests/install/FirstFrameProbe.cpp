// Preloaded into the installed program (LD_PRELOAD): once the main window has painted its
// first frame, it writes to stdout what the running program has loaded, then quits it.
//   text <a visible label's, button's or field's text>
//   picture <resource> <width>x<height>      (resources named in VELLOMAR_PROBE_PICTURES)
//   font <family> <-> <family it is drawn with>  (families named in VELLOMAR_PROBE_FONTS)
#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
}

QStringList listFromEnvironment(const char *name)
{
    return qEnvironmentVariable(name).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

void report()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        say(QStringLiteral("text ") + window->windowTitle());
        for (const QWidget *w : window->findChildren<QWidget *>()) {
            if (!w->isVisible())
                continue;
            if (const auto *label = qobject_cast<const QLabel *>(w))
                say(QStringLiteral("text ") + label->text());
            else if (const auto *button = qobject_cast<const QAbstractButton *>(w))
                say(QStringLiteral("text ") + button->text());
            else if (const auto *field = qobject_cast<const QLineEdit *>(w))
                say(QStringLiteral("text ") + field->placeholderText());
        }
    }
    for (const QString &name : listFromEnvironment("VELLOMAR_PROBE_PICTURES")) {
        const QPixmap picture(name);
        say(QStringLiteral("picture %1 %2x%3").arg(name).arg(picture.width()).arg(picture.height()));
    }
    // A family the program registered is substituted by the family of the loaded bytes
    // (the engine keeps substitutes in lower case); only a family the engine knows counts.
    const QStringList known = QFontDatabase::families();
    for (const QString &family : listFromEnvironment("VELLOMAR_PROBE_FONTS"))
        for (const QString &substitute : QFont::substitutes(family))
            if (known.contains(substitute, Qt::CaseInsensitive))
                say(QStringLiteral("font %1 <-> %2").arg(family, substitute));
    std::fflush(stdout);
}

class FirstFrame : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!_seen && event->type() == QEvent::Paint && watched->inherits("MainPage")) {
            _seen = true;
            // After the frame is finished, from the event loop.
            QTimer::singleShot(0, this, [] {
                report();
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    bool _seen = false;
};

void watchForFirstFrame()
{
    // The program makes a short-lived application to read the display first; only the
    // widget application shows the window.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    QCoreApplication::instance()->installEventFilter(new FirstFrame(QCoreApplication::instance()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchForFirstFrame)
