/*
 * When the course browser reports a load ended, takes the neighbouring slides' addresses, drops
 * those already noted and has the shown page prefetch the rest by script. The set fetched_ holds
 * slides shown as well as slides asked for ahead, and both needsCheck and fetchAhead answer from
 * it until courseLoaded empties it.
 */
#include "viewer/SlidesAhead.h"

#include "browser/CertificateOverrides.h"
#include "browser/TChromium.h"
#include "viewer/FetchAheadLink.h"
#include "viewer/PicturesAhead.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

SlidesAhead::SlidesAhead(TChromium *courseBrowser, std::function<QStringList()> neighbours,
                         std::function<QUrl()> contentOrigin)
    : QObject(courseBrowser), browser_(courseBrowser), neighbours_(std::move(neighbours)),
      contentOrigin_(std::move(contentOrigin))
{
    connect(courseBrowser, &TChromium::loadEnded, this, &SlidesAhead::fetchAhead);
}

void SlidesAhead::courseLoaded()
{
    fetched_.clear();
}

bool SlidesAhead::needsCheck(const QString &url) const
{
    return !fetched_.contains(url);
}

void SlidesAhead::slideRequested(const QString &url)
{
    // From here needsCheck answers false for this address, so a caller must ask it first.
    fetched_.insert(url);
}

QString SlidesAhead::prefetchScript(const QStringList &urls)
{
    // A compact JSON array doubles as a JavaScript array literal, with quotes in the addresses
    // escaped.
    const QString list = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(urls)).toJson(QJsonDocument::Compact));
    // Same-origin prefetch from the slide's own document: the engine keeps the answer
    // for the navigation that follows, under the same cache key.
    return fetchahead::linkFunction() + QStringLiteral("%1.forEach(ahead);\n").arg(list);
}

void SlidesAhead::fetchAhead()
{
    QStringList wanted;
    for (const QString &url : neighbours_())
        if (!url.isEmpty() && !fetched_.contains(url) && !certificateoverrides::accepted(QUrl(url).host()))
            wanted << url;
    if (wanted.isEmpty())
        return;
    QStringList pages;
    for (const QString &url : std::as_const(wanted)) {
        // Noted when asked for, not when it arrives: a prefetch that fails is not tried again this
        // session.
        fetched_.insert(url);
        if (picturesahead::isPageSlide(QUrl(url)))
            pages << url;
    }
    QString script = prefetchScript(wanted);
    const QString origin = contentOrigin_ ? picturesahead::originText(contentOrigin_()) : QString();
    if (!pages.isEmpty() && !origin.isEmpty())
        script += picturesahead::script(pages, origin);
    browser_->ExecuteIsolatedJavaScript(script);
}
