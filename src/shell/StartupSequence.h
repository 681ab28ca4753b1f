#pragma once

#include <QApplication>

#include <functional>

class MainPage;

// The application object: events that a handler throws out of become client error
// reports and a toast instead of ending the program.
class VellomarApplication : public QApplication {
    Q_OBJECT
public:
    VellomarApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Brings the application up in its fixed order and shows the main window.
namespace StartupSequence {
// Before the application object exists: makes Qt lay the interface out in design pixels,
// the primary display being 1080 of them high whatever its resolution and scale.
void applyDesignScale(int &argc, char **argv);
// Runs every step and shows the window; a step that fails is reported and told to the
// user once the window shows, and the later steps still run.
MainPage *run();
// The backup staging folders' set-up, installed by the library before run(); it runs after
// the library database opens.
void setBackupsInit(std::function<void()> init);
// The loading of the share codes this installation issued, installed before run(); it runs
// once the preferences are read.
void setShareCodesInit(std::function<void()> init);
} // namespace StartupSequence
