#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

// Opens the links that come with service data (banners, notices, tutorial buttons, cloud
// entries). The application's own "label://" links open pages inside the application;
// web addresses (http and https) open in the system's browser, and the mail addresses of
// message texts in the mail program. Anything else (files,
// scripts, other schemes, malformed addresses) is refused with a message, since such a
// link from the service must never start a program or open a local file.
class LaunchLink {
public:
    static inline const QString kAppScheme = QStringLiteral("label://");
    static inline const QString kMall = QStringLiteral("label://app/mall");
    static inline const QString kFeedback = QStringLiteral("label://app/Feedback");
    static inline const QString kCourse = QStringLiteral("label://app/Course");

    enum class Kind {
        none,     // empty: nothing happens
        mall,     // the vendor's shop address
        feedback, // the feedback page, when signed in
        course,   // the tutorial page
        unknownApp, // another "label://" link: nothing happens
        web,      // an http or https address with a host
        refused,  // everything else
    };
    static Kind classify(const QString &link);

    static void launcher(QWidget *context, const QString &link);

    // Opens a web address in the system's browser; any other link is refused with the
    // error toast "linkRefused". Answers whether the system opened it.
    static bool openWebLink(const QString &link);
    // The same for the links of a text from the service, which may also be a mail address
    // ("mailto:" and one plain address, nothing more) for the system's mail program.
    static bool openTextLink(const QString &link);

    // The system's handler; tests put a recorder in its place.
    using UrlOpener = std::function<bool(const QUrl &)>;
    static void setUrlOpener(UrlOpener opener);

    // The screens of the feedback and tutorial pages, installed by the account screens;
    // until then the dialogs hold a titled page.
    using PageFactory = std::function<QWidget *()>;
    static void setFeedbackPageFactory(PageFactory factory);
    static void setTutorialPageFactory(PageFactory factory);
};
