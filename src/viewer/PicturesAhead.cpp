/*
 * Builds the script that, run in the shown page, reads neighbouring pages and has the engine
 * prefetch their pictures. The C++ side tells page slides by their path, spells an origin as
 * scripts see it, and fills the page list, the origin and two limits into the script text. The
 * script compares that origin as a string with location.origin and with each page's and picture's
 * own, so the spelling must match exactly.
 */
#include "viewer/PicturesAhead.h"

#include "viewer/FetchAheadLink.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace picturesahead {

bool isPageSlide(const QUrl &url)
{
    // path() leaves out the query and the fragment: /a/p1.HTML?x=1 is a page, /show?f=p1.html is
    // not.
    const QString path = url.path();
    return path.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive)
           || path.endsWith(QLatin1String(".html"), Qt::CaseInsensitive);
}

QString originText(const QUrl &origin)
{
    // An empty origin makes the script return at once.
    if (!origin.isValid() || origin.host().isEmpty() || origin.scheme().isEmpty())
        return QString();
    const int port = origin.port();
    // A browser's origin omits the scheme's default port: https with 443 shows no port, http with
    // 443 keeps it. QUrl gives -1 when none is written.
    const bool defaultPort = port < 0 || (origin.scheme() == QLatin1String("https") && port == 443)
                             || (origin.scheme() == QLatin1String("http") && port == 80);
    // An international host must be in its ASCII form, as location.origin has it.
    QString text = origin.scheme() + QStringLiteral("://") + origin.host(QUrl::FullyEncoded);
    if (!defaultPort)
        text += u':' + QString::number(port);
    return text;
}

// Each page is read up to maxBytes, the last chunk cut to fit, and parsed without being run.
// Picture addresses are resolved against the page's base, stripped of their fragment and looked up
// in seen, which the pages share: a repeated picture is asked once and takes no second place in
// the count. With 20 pictures of the origin, 3 of them seen, 16 of the 17 new ones are asked. A
// failed read just drops that page.
QString script(const QStringList &pages, const QString &origin)
{
    const QString list = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(pages)).toJson(QJsonDocument::Compact));
    // A JSON document has an array or object at its top, so the lone string travels in an array
    // and the script takes it out with [0].
    const QString originJson =
        QString::fromUtf8(QJsonDocument(QJsonArray{QJsonValue(origin)}).toJson(QJsonDocument::Compact));
    // The page is decoded as its server says, else as its <meta charset>, else
    // as UTF-8 when it is valid UTF-8, else as Windows-1252.
    return fetchahead::linkFunction() + QStringLiteral(R"JS((function (pages, origin, maxPictures, maxBytes) {
 if (!origin || location.origin !== origin || !window.fetch || !window.DOMParser) return;
 if (!document.head && !document.documentElement) return;
 var seen = new Set();
 function decode(bytes, type) {
  var label = (/charset=["']?([\w-]+)/i.exec(type) || [])[1];
  if (!label) label = (/<meta[^>]+charset=["']?([\w-]+)/i.exec(new TextDecoder('windows-1252').decode(bytes.subarray(0, 1024))) || [])[1];
  if (label) { try { return new TextDecoder(label).decode(bytes); } catch (e) {} }
  try { return new TextDecoder('utf-8', {fatal: true}).decode(bytes); } catch (e) {}
  return new TextDecoder('windows-1252').decode(bytes);
 }
 function read(response) {
  var type = response.headers.get('Content-Type') || '';
  if (!response.ok || !/^\s*text\/html/i.test(type) || !response.body) return null;
  var reader = response.body.getReader(), bytes = new Uint8Array(maxBytes), size = 0;
  function next() {
   return reader.read().then(function (r) {
    if (!r.done) {
     var room = Math.min(r.value.length, maxBytes - size);
     bytes.set(r.value.subarray(0, room), size); size += room;
     if (size < maxBytes) return next();
     reader.cancel();
    }
    return decode(bytes.subarray(0, size), type);
   });
  }
  return next();
 }
 function picturesOf(page, html) {
  var doc = new DOMParser().parseFromString(html, 'text/html');
  var base = page, b = doc.querySelector('base[href]');
  if (b) { try { base = new URL(b.getAttribute('href'), page).href; } catch (e) {} }
  var found = 0, images = doc.querySelectorAll('img[src]');
  for (var i = 0; i < images.length && found < maxPictures; ++i) {
   var u; try { u = new URL(images[i].getAttribute('src').trim(), base); } catch (e) { continue; }
   if (u.origin !== origin) continue;
   u.hash = '';
   if (seen.has(u.href)) continue;
   seen.add(u.href); ++found; ahead(u.href);
  }
 }
 pages.forEach(function (page) {
  try { if (new URL(page).origin !== origin) return; } catch (e) { return; }
  fetch(page, {cache: 'no-store', credentials: 'same-origin', redirect: 'error', priority: 'low',
               headers: {'Purpose': 'prefetch'}})
   .then(read)
   .then(function (html) { if (html) picturesOf(page, html); })
   .catch(function () {});
 });
})(%1, %2[0], %3, %4);
)JS")
        // One pass: an address may hold "%3" and the like.
        .arg(list, originJson, QString::number(MaxPicturesPerPage), QString::number(MaxPageBytes));
}

} // namespace picturesahead
