/*
 * Sorts a link string into a kind and acts on it: a page in a dialog, a URL handed to the opener,
 * a toast, or nothing. launcher switches on the result of classify, and web and refused links both
 * end in openWebLink, which checks the address again. The opener and the two page factories live
 * in function-local statics that the setters overwrite, so a replacement counts from the next link
 * on.
 */
#include "LaunchLink.h"

#include "Application.h"
#include "ApplicationEnvironment.h"
#include "GlobalRouters.h"

#include "model/I18n.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QDesktopServices>
#include <QRegularExpression>

namespace {

// Returned by reference because setUrlOpener assigns through it. As a function-local static it
// exists from the first call, whatever the initialisation order of other files.
LaunchLink::UrlOpener &urlOpener()
{
    static LaunchLink::UrlOpener opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return opener;
}

// Starts out empty, which openPage takes as the sign to build the titled page instead.
LaunchLink::PageFactory &feedbackFactory()
{
    static LaunchLink::PageFactory factory;
    return factory;
}

LaunchLink::PageFactory &tutorialFactory()
{
    static LaunchLink::PageFactory factory;
    return factory;
}

// A web address the browser may take: http or https, a host, nothing the parser had to
// guess at (spaces, stray characters).
std::optional<QUrl> webUrl(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

// A mail address the mail program may take: "mailto:" and one plain address, without the
// fields (subject, body, attachments) a link could fill in for the user.
std::optional<QUrl> mailUrl(const QString &link)
{
    static const QRegularExpression address(QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$"));
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("mailto") || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    // path() returns the decoded text, so an escaped comma (%2C) is tested as a comma and refused.
    if (!address.match(url.path()).hasMatch())
        return std::nullopt;
    return url;
}

void openPage(QWidget *context, const QString &titleKey, const LaunchLink::PageFactory &factory)
{
    QWidget *page = factory ? factory() : nullptr;
    if (!page)
        page = RoutePage::titled(titleKey);
    showPageDialog(context, I18n::tr(titleKey), page);
}

} // namespace

LaunchLink::Kind LaunchLink::classify(const QString &link)
{
    if (link.isEmpty())
        return Kind::none;
    if (link.startsWith(kAppScheme)) {
        if (link == kMall)
            return Kind::mall;
        if (link == kFeedback)
            return Kind::feedback;
        if (link == kCourse)
            return Kind::course;
        return Kind::unknownApp;
    }
    return webUrl(link) ? Kind::web : Kind::refused;
}

void LaunchLink::launcher(QWidget *context, const QString &link)
{
    switch (classify(link)) {
    case Kind::none:
    case Kind::unknownApp:
        return;
    case Kind::mall: {
        // A shop address that is no web address is ignored like a missing one.
        const std::optional<QString> &mall = Application::configuration.mall;
        if (mall && webUrl(*mall))
            urlOpener()(*webUrl(*mall));
        return;
    }
    case Kind::feedback: {
        // The callback may be unset, so it is tested before the call. Without a name, or with an
        // empty one, the link does nothing and shows no message.
        const std::optional<QString> name =
            ApplicationEnvironment::signedInUserName ? ApplicationEnvironment::signedInUserName() : std::nullopt;
        if (name && !name->isEmpty())
            openPage(context, QStringLiteral("mineInfoSuggestion"), feedbackFactory());
        return;
    }
    case Kind::course:
        openPage(context, QStringLiteral("tutorial"), tutorialFactory());
        return;
    case Kind::web:
    case Kind::refused:
        openWebLink(link);
        return;
    }
}

bool LaunchLink::openWebLink(const QString &link)
{
    const std::optional<QUrl> url = webUrl(link);
    if (!url) {
        toast(I18n::tr(QStringLiteral("linkRefused")), -1);
        return false;
    }
    return urlOpener()(*url);
}

bool LaunchLink::openTextLink(const QString &link)
{
    // Mail is tried first because openWebLink would answer it with the refusal toast. A "mailto:"
    // link with a subject fails mailUrl and ends in that toast.
    if (const std::optional<QUrl> mail = mailUrl(link))
        return urlOpener()(*mail);
    return openWebLink(link);
}

void LaunchLink::setUrlOpener(UrlOpener opener)
{
    // An empty function restores the system's handler, so urlOpener() can be called without a test
    // for emptiness.
    urlOpener() = opener ? std::move(opener) : [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

void LaunchLink::setFeedbackPageFactory(PageFactory factory) { feedbackFactory() = std::move(factory); }

void LaunchLink::setTutorialPageFactory(PageFactory factory) { tutorialFactory() = std::move(factory); }
