// The walk: the deployment and the root catalogue, each catalogue and its
// entries, and the reads (text files as the viewer reads them, pages once each).
#include "ContentChecker.h"

#include "IniLineIndex.h"
#include "RequestWords.h"
#include "common/IniFile.h"
#include "common/TextRules.h"
#include "course/CatalogueReader.h"
#include "course/RequestFailure.h"

#include <QStringDecoder>
#include <QUrl>

namespace qmcheck {

namespace {

const QString kCours = QStringLiteral("Cours");
// The root catalogue has depth 0 and a folder is refused when depth + 1 reaches this value, so
// depths 0 to 15 are walked.
constexpr int kMaxDepth = 16;

const QStringList kEntryKeys{QStringLiteral("Path"), QStringLiteral("inifile")};

QString joinCourse(const QString &chain, const QString &entry)
{
    return chain.isEmpty() ? entry : chain + QStringLiteral(" / ") + entry;
}

// The first line (1-based) that is not valid UTF-8; 0 when all are.
int firstUndecodableLine(const QByteArray &body)
{
    // Splitting the raw bytes first is sound because the byte 0x0A never occurs inside a
    // multi-byte UTF-8 sequence. Each line gets a fresh stateless decoder, so a sequence cut off
    // at the end of a line counts as an error there instead of being held over. With a valid first
    // line and a lone 0xFF on the second, the result is 2.
    const QList<QByteArray> lines = body.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(lines.at(i)); // the decoding happens on conversion
        Q_UNUSED(text);
        if (decoder.hasError())
            return i + 1;
    }
    return 0;
}

} // namespace

// Members are initialised in the order the class declares them, so server_ receives fetch before
// fetch_ moves it away. Declaring fetch_ ahead of server_ would hand server_ an emptied function.
// The log, proxy and settings passed to server_ must likewise stay declared before it.
ContentChecker::ContentChecker(const DeploymentSettings &settings, ContentServer::Fetch fetch)
    : quietLog_(QStringLiteral("/dev/null")),
      settings_(settings),
      server_(quietLog_, noProxy_, settings_, ContentServer::MessageSink(), fetch),
      fetch_(std::move(fetch))
{
}

ContentChecker::~ContentChecker() = default;

ContentServer::Fetch ContentChecker::viewerFetch(const DeploymentSettings &settings)
{
    HttpOptions options;
    options.connectTimeoutS = settings.HttpConnectTimeoutS;
    options.timeoutS = settings.HttpTimeoutS;
    options.caFile = settings.CaFile;
    // Copies of the returned function share this one client, which lives until the last copy is
    // gone. The constructor relies on that, since it gives the function to server_ and also keeps
    // it.
    auto client = std::make_shared<HttpClient>(options);
    return [client](const QString &url, const ProxyData &proxy, const QString &user, const QString &password) {
        return client->get(url, proxy, user, password);
    };
}

QString ContentChecker::shown(const QString &address) const
{
    // Addresses in the content may carry a user name and password: never print them.
    if (ContentServer::isCompleteAddress(address))
        return QUrl(address).toDisplayString(QUrl::RemoveUserInfo);
    return address;
}

HttpResult ContentChecker::fetchPath(const QString &path)
{
    QUrl url(server_.MakeServerUrl(path));
    // A fragment is resolved by the reader of a page, not by the server, so it is left out of the
    // request.
    url.setFragment(QString());
    const QString address = url.toString();
    // Counted before the fetch, so failed requests are included and the progress callback sees a
    // number that covers the request about to start.
    ++report_.requests;
    if (progress_)
        progress_(address, report_.requests);
    const ContentServer::Credentials c = server_.credentialsFor(url);
    return fetch_(address, noProxy_, c.user, c.password);
}

// Applies the tests in turn and stops at the first failure, returning ok false, a reason in why
// and no lines. Only the encoding test adds to the report itself; for the failures the caller
// decides whether they are fatal or one more problem.
ContentChecker::TextFile ContentChecker::readText(const QString &path, const QString &course)
{
    TextFile f;
    const HttpResult r = fetchPath(path);
    if (!r.ok) {
        f.why = failureWords(r);
        return f;
    }
    // A file exactly at either limit still passes; one byte or one line more is refused, before
    // the body is split into strings.
    if (r.body.size() > ContentServer::MaxTextFileBytes ||
        ContentServer::bodyLineCount(r.body) > ContentServer::MaxTextFileLines) {
        f.why = QStringLiteral("fichier trop volumineux (plus de %1 octets ou de %2 lignes) : le programme ne le lit pas")
                    .arg(ContentServer::MaxTextFileBytes)
                    .arg(ContentServer::MaxTextFileLines);
        return f;
    }
    const QStringList lines = ContentServer::bodyLines(r.body);
    for (int i = 0; i < lines.size(); ++i) {
        // The match is case-sensitive and applies to any line, so ordinary text holding these
        // words also makes the file count as absent.
        if (lines.at(i).contains(QStringLiteral("Not Found"))) {
            f.why = QStringLiteral("la ligne %1 contient « Not Found » : le programme tient le fichier pour absent")
                        .arg(i + 1);
            return f;
        }
    }
    // Zero means that all lines decoded. A bad line gives one warning per file, for the first such
    // line, and the file is still used.
    if (const int bad = firstUndecodableLine(r.body))
        report_.add(course, path, bad,
                    QStringLiteral("texte qui n'est pas en UTF-8 : l'apprenant voit « \uFFFD » à la place de "
                                   "certains caractères"),
                    Severity::Warning);
    f.ok = true;
    f.lines = lines;
    return f;
}

// Answers from the cache when it can, so two addresses that differ only after the # cost one
// request. Failures are kept too and are not tried again during the run. The why argument is
// written only when the result is false.
bool ContentChecker::pageAnswers(const QString &address, QString &why)
{
    QUrl url(server_.MakeServerUrl(address));
    url.setFragment(QString());
    const QString key = url.toString();
    auto it = answers_.find(key);
    if (it == answers_.end()) {
        HttpResult r = fetchPath(address);
        if (r.ok && r.body.isEmpty())
            r.ok = false; // answered, but nothing to show: cause stays None
        // Must come after the test for an empty body, which would otherwise fail every page.
        // Dropping the body keeps the cache small however many pages are read.
        r.body.clear(); // only the verdict is kept
        it = answers_.insert(key, r);
    }
    if (it->ok)
        return true;
    why = it->cause == FailureCause::None ? QStringLiteral("fichier vide") : failureWords(*it);
    return false;
}

// The cache saves requests, not reports: a broken address used in three places gives three
// problems, each with its own location.
void ContentChecker::checkAddress(const QString &address, const Where &at, const QString &what,
                                  const QString &learnerSees)
{
    QString why;
    if (!pageAnswers(address, why))
        report_.add(at.course, at.file, at.line,
                    QStringLiteral("%1 %2 : %3 ; %4").arg(what, shown(address), why, learnerSees));
}

Report ContentChecker::run()
{
    // State from an earlier run is dropped, so the same object can run again. A stale catalogues_
    // would make folders look already walked, and stale answers would hide changes on the server.
    report_ = Report();
    answers_.clear();
    catalogues_.clear();
    if (!settings_.unreadable.isEmpty()) {
        report_.fatal = QStringLiteral("paramètres de déploiement illisibles : %1").arg(settings_.unreadable);
        return report_;
    }
    if (settings_.sourcePath.isEmpty()) {
        report_.fatal = QStringLiteral("aucun fichier de paramètres de déploiement (QUILLMERE_CONFIG, à côté du "
                                       "programme, /etc/quillmere/quillmere.conf, ou --config FICHIER)");
        return report_;
    }
    if (!server_.serverOrigin().isValid()) {
        report_.fatal = QStringLiteral("les valeurs de la section [Server] de %1 ne donnent pas de nom de serveur "
                                       "(vérifiez-les avec quillmere-cipher check)")
                            .arg(settings_.sourcePath);
        return report_;
    }
    const QString root; // the viewer's content root without a command-line switch
    const QString path = catalogue::catalogueServerPath(root);
    const TextFile top = readText(path, QString());
    // Only the root catalogue is fatal when it cannot be read, because nothing can be walked
    // without it; an unreadable folder further down becomes an ordinary problem in checkEntry.
    if (!top.ok) {
        report_.fatal = QStringLiteral("le catalogue %1 sur %2 ne peut pas être lu : %3")
                            .arg(path, server_.serverOrigin().toString(), top.why);
        return report_;
    }
    walkCatalogue(root, QString(), top, 0);
    return report_;
}

// Recurses through checkEntry, which reads a folder's catalogue and calls back with depth + 1. The
// caller has already read the file, so the lines passed in must come from a successful readText of
// the same base.
void ContentChecker::walkCatalogue(const QString &base, const QString &chain, const TextFile &catalogue, int depth)
{
    ++report_.catalogues;
    // Recorded before the entries are looked at, so a folder that points to itself or to one above
    // it is recognised.
    catalogues_.insert(base);
    const QString file = catalogue::catalogueServerPath(base);
    const IniFile ini = IniFile::fromLines(catalogue.lines);
    const IniLineIndex index(catalogue.lines);
    if (!ini.hasSection(kCours)) {
        report_.add(chain, file, 0, QStringLiteral("pas de section [Cours] : l'apprenant voit une liste de cours vide"));
        return;
    }
    for (const auto &repeated : index.repeatedSections())
        report_.add(chain, file, repeated.second,
                    QStringLiteral("section [%1] répétée : le programme ne lit que la première").arg(repeated.first),
                    Severity::Warning);
    QStringList seen;
    for (const IniLineIndex::Entry &line : index.entries(kCours)) {
        const QString entry = line.value; // the text after the first "=", or the whole line
        if (entry.isEmpty()) {
            report_.add(chain, file, line.line,
                        QStringLiteral("entrée sans nom : l'apprenant voit une ligne vide qui n'ouvre rien"),
                        Severity::Warning);
            continue;
        }
        bool repeated = false;
        for (const QString &s : seen)
            repeated = repeated || qm::asciiEqualsIgnoreCase(s, entry);
        seen << entry;
        // Only the first occurrence goes on to checkEntry, so the faults of one section are not
        // reported twice.
        if (repeated) {
            report_.add(joinCourse(chain, entry), file, line.line,
                        QStringLiteral("l'entrée « %1 » figure deux fois : les deux ouvrent la même section")
                            .arg(entry),
                        Severity::Warning);
            continue;
        }
        checkEntry(base, chain, entry, line.line, ini, index, depth);
    }
}

void ContentChecker::checkEntry(const QString &base, const QString &chain, const QString &entry, int entryLine,
                                const IniFile &catalogue, const IniLineIndex &index, int depth)
{
    const QString course = joinCourse(chain, entry);
    // The parameter named catalogue does not hide the namespace here, because a name before :: is
    // looked up only among namespaces and types.
    const QString file = catalogue::catalogueServerPath(base);
    if (progress_)
        progress_(course, report_.requests);
    if (!catalogue.hasSection(entry)) {
        report_.add(course, file, entryLine,
                    QStringLiteral("pas de section [%1] : l'apprenant voit « Cours %1 non disponible »").arg(entry));
        return;
    }
    const int sectionLine = index.sectionLine(entry);
    for (const IniLineIndex::Entry &e : index.entries(entry))
        if (e.hasEquals && !containsName(kEntryKeys, e.key))
            report_.add(course, file, e.line,
                        QStringLiteral("clé « %1 » inconnue : le programme ne lit que Path et inifile").arg(e.key),
                        Severity::Warning);
    // Only a warning, and the checks go on, since coursPath below still supplies a folder.
    if (!catalogue.hasKey(entry, QStringLiteral("Path")))
        report_.add(course, file, sectionLine,
                    QStringLiteral("pas de clé Path : le programme cherche le cours dans le dossier « 1 »"),
                    Severity::Warning);
    const QString inifile = catalogue::coursParam(catalogue, entry, QStringLiteral("inifile"));
    const int inifileLine = index.keyLine(entry, QStringLiteral("inifile"));
    // A key whose value is exactly "error" is treated like a missing key.
    if (!catalogue.hasKey(entry, QStringLiteral("inifile")) || inifile == QLatin1String("error")) {
        // A key line of 0 means there is no such line, so the problem is then placed on the
        // section's line.
        report_.add(course, file, inifileLine ? inifileLine : sectionLine,
                    QStringLiteral("pas de fichier de paramètres (clé inifile) : l'apprenant voit « Cours %1 non "
                                   "disponible »")
                        .arg(entry));
        return;
    }
    const QString folder = catalogue::coursPath(catalogue, base, entry);
    if (catalogue::isFolderEntry(inifile)) {
        // From depth 14 a folder is still entered, as 15 is below 16; from depth 15 it is refused.
        // The set covers the whole walk and not just the folders above, so a second entry leading
        // to a folder already walked is reported here too.
        if (depth + 1 >= kMaxDepth || catalogues_.contains(folder)) {
            report_.add(course, file, sectionLine,
                        QStringLiteral("dossier %1 déjà parcouru ou trop profond : le catalogue tourne en rond")
                            .arg(folder));
            return;
        }
        const TextFile sub = readText(catalogue::catalogueServerPath(folder), course);
        if (!sub.ok) {
            report_.add(course, catalogue::catalogueServerPath(folder), 0,
                        QStringLiteral("catalogue du dossier illisible : %1 ; l'apprenant voit un dossier vide")
                            .arg(sub.why));
            return;
        }
        // The course name becomes the chain for the folder's own entries, which is how names such
        // as "Dossier / Cours" grow by one part per level.
        walkCatalogue(folder, course, sub, depth + 1);
        return;
    }
    checkCourse(course, folder, inifile, inifileLine, file);
}

} // namespace qmcheck
