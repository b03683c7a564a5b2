/*
 * Passes addresses and files to the desktop through one replaceable object: both openers call
 * desktop(), which picks the installed seam or the built-in Qt one at each call, so setDesktop()
 * takes effect from the next opening.
 */
#include "shell/Desktop.h"

#include <QDesktopServices>

namespace {
QtDesktop realDesktop;
DesktopSeam *current = nullptr;
} // namespace

bool QtDesktop::open(const QUrl &target)
{
    return QDesktopServices::openUrl(target);
}

DesktopSeam &desktop()
{
    return current ? *current : realDesktop;
}

void setDesktop(DesktopSeam *seam)
{
    current = seam;
}

bool isWebAddress(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The scheme alone is not enough: "https:page" has no host and is refused.
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

bool openWebAddress(const QString &address)
{
    if (!isWebAddress(address))
        return false;
    return desktop().open(QUrl(address.trimmed(), QUrl::StrictMode));
}

bool openLocalFile(const QString &path)
{
    return desktop().open(QUrl::fromLocalFile(path));
}
