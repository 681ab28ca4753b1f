#include "FuzzTarget.h"

#include "model/Log.h"
#include "model/ScreenUtils.h"

#include <QGuiApplication>

void fuzzSetUp()
{
    static const bool done = [] {
        if (!QCoreApplication::instance()) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            static int argc = 1;
            static char name[] = "fuzz";
            static char *argv[] = {name, nullptr};
            new QGuiApplication(argc, argv); // lives as long as the process
        }
        // Millions of inputs: the debug log would only slow the run down.
        setLogEnabled(false);
        ScreenUtils::init(1.0);
        ScreenUtils::init1MM(8, 1);
        return true;
    }();
    (void)done;
}
