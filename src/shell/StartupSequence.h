#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>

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
// What the one-time set-up found.
inline bool isRelease = false;
inline bool dllMissing = false;
inline QString missingDllName;
inline bool checkUpgradeOnStart = false;
// The message of each step that failed, told to the user once the window shows.
inline QStringList startProblems;

// The one-time set-up of the process; runs once, a later call does nothing. Each step
// that fails is reported and its message kept in startProblems, and the set-up goes on.
void onAttachContext();
// Puts the stored vendor configuration, else the built-in one, in force.
void getLocalConfig();
// The start-up's steps are named to this observer just before each runs.
void setStepObserver(std::function<void(const QString &step)> observer);
void startupStep(const QString &name);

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
