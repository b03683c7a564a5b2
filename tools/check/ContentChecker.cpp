#include "ContentChecker.h"

#include "IniLineIndex.h"
#include "RequestWords.h"
#include "common/IniFile.h"
#include "common/TextRules.h"
#include "course/CatalogueReader.h"
#include "course/CourseSettings.h"
#include "course/CourseState.h"
#include "course/LineFiles.h"
#include "course/RequestFailure.h"

#include <QStringDecoder>
#include <QUrl>

namespace qmcheck {

namespace {

const QString kGeneral = QStringLiteral("General");
const QString kCours = QStringLiteral("Cours");
constexpr int kMaxDepth = 16;

// The keys the loading reads from section General; any other is a typing slip.
const QStringList kSettingsKeys{QStringLiteral("MaxSlides"),      QStringLiteral("MinSlide"),
                                QStringLiteral("DiapName"),       QStringLiteral("DiapExt"),
                                QStringLiteral("urlListeSlides"), QStringLiteral("urlSommaire"),
                                QStringLiteral("urlSyllabus"),    QStringLiteral("urlExamen"),
                                QStringLiteral("urlGlossaire"),   QStringLiteral("urlAutresliens")};
const QStringList kEntryKeys{QStringLiteral("Path"), QStringLiteral("inifile")};

bool isKnownKey(const QStringList &known, const QString &key)
{
    for (const QString &k : known)
        if (qm::asciiEqualsIgnoreCase(k, key))
            return true;
    return false;
}

QString joinCourse(const QString &chain, const QString &entry)
{
    return chain.isEmpty() ? entry : chain + QStringLiteral(" / ") + entry;
}

// The first line (1-based) that is not valid UTF-8; 0 when all are.
int firstUndecodableLine(const QByteArray &body)
{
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
    url.setFragment(QString());
    const QString address = url.toString();
    ++report_.requests;
    if (progress_)
        progress_(address, report_.requests);
    const ContentServer::Credentials c = server_.credentialsFor(url);
    return fetch_(address, noProxy_, c.user, c.password);
}

ContentChecker::TextFile ContentChecker::readText(const QString &path, const QString &course)
{
    TextFile f;
    const HttpResult r = fetchPath(path);
    if (!r.ok) {
        f.why = failureWords(r);
        return f;
    }
    if (r.body.size() > ContentServer::MaxTextFileBytes ||
        ContentServer::bodyLineCount(r.body) > ContentServer::MaxTextFileLines) {
        f.why = QStringLiteral("fichier trop volumineux (plus de %1 octets ou de %2 lignes) : le programme ne le lit pas")
                    .arg(ContentServer::MaxTextFileBytes)
                    .arg(ContentServer::MaxTextFileLines);
        return f;
    }
    const QStringList lines = ContentServer::bodyLines(r.body);
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).contains(QStringLiteral("Not Found"))) {
            f.why = QStringLiteral("la ligne %1 contient « Not Found » : le programme tient le fichier pour absent")
                        .arg(i + 1);
            return f;
        }
    }
    if (const int bad = firstUndecodableLine(r.body))
        report_.add(course, path, bad,
                    QStringLiteral("texte qui n'est pas en UTF-8 : l'apprenant voit « \uFFFD » à la place de "
                                   "certains caractères"),
                    Severity::Warning);
    f.ok = true;
    f.lines = lines;
    return f;
}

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
        r.body.clear(); // only the verdict is kept
        it = answers_.insert(key, r);
    }
    if (it->ok)
        return true;
    why = it->cause == FailureCause::None ? QStringLiteral("fichier vide") : failureWords(*it);
    return false;
}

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
    if (!top.ok) {
        report_.fatal = QStringLiteral("le catalogue %1 sur %2 ne peut pas être lu : %3")
                            .arg(path, server_.serverOrigin().toString(), top.why);
        return report_;
    }
    walkCatalogue(root, QString(), top, 0);
    return report_;
}

void ContentChecker::walkCatalogue(const QString &base, const QString &chain, const TextFile &catalogue, int depth)
{
    ++report_.catalogues;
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
        if (e.hasEquals && !isKnownKey(kEntryKeys, e.key))
            report_.add(course, file, e.line,
                        QStringLiteral("clé « %1 » inconnue : le programme ne lit que Path et inifile").arg(e.key),
                        Severity::Warning);
    if (!catalogue.hasKey(entry, QStringLiteral("Path")))
        report_.add(course, file, sectionLine,
                    QStringLiteral("pas de clé Path : le programme cherche le cours dans le dossier « 1 »"),
                    Severity::Warning);
    const QString inifile = catalogue::coursParam(catalogue, entry, QStringLiteral("inifile"));
    const int inifileLine = index.keyLine(entry, QStringLiteral("inifile"));
    if (!catalogue.hasKey(entry, QStringLiteral("inifile")) || inifile == QLatin1String("error")) {
        report_.add(course, file, inifileLine ? inifileLine : sectionLine,
                    QStringLiteral("pas de fichier de paramètres (clé inifile) : l'apprenant voit « Cours %1 non "
                                   "disponible »")
                        .arg(entry));
        return;
    }
    const QString folder = catalogue::coursPath(catalogue, base, entry);
    if (catalogue::isFolderEntry(inifile)) {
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
        walkCatalogue(folder, course, sub, depth + 1);
        return;
    }
    checkCourse(course, folder, inifile, inifileLine, file);
}

void ContentChecker::checkCourse(const QString &course, const QString &coursBase, const QString &inifile,
                                 int inifileLine, const QString &catalogueFile)
{
    ++report_.courses;
    const QString path = coursesettings::settingsServerPath(coursBase, inifile);
    const TextFile f = readText(path, course);
    if (!f.ok) {
        report_.add(course, catalogueFile, inifileLine,
                    QStringLiteral("fichier de paramètres %1 illisible : %2 ; l'apprenant voit un cours d'une seule "
                                   "diapositive vide")
                        .arg(path, f.why));
        return;
    }
    const IniFile settings = IniFile::fromLines(f.lines);
    const IniLineIndex index(f.lines);
    const Where at{course, path, 0};
    if (!settings.hasSection(kGeneral)) {
        report_.add(course, path, 0,
                    QStringLiteral("pas de section [General] : l'apprenant voit un cours d'une seule diapositive vide"));
        return;
    }
    checkSettingsKeys(index, at);
    CourseState state;
    state.CoursBase = coursBase;
    if (!readSlideRange(settings, index, at, state))
        return;
    coursesettings::applyCourseSettings(settings, state);
    checkSlides(state, index, at);
    if (!state.urlSommaire.isEmpty()) {
        if (linefiles::isLinksFile(state.urlSommaire))
            checkLinks(state, index, at);
        else
            checkSummary(state, index, at);
    }
    checkPages(state, index, at);
}

void ContentChecker::checkSettingsKeys(const IniLineIndex &index, const Where &at)
{
    QStringList seen;
    for (const IniLineIndex::Entry &e : index.entries(kGeneral)) {
        if (!e.hasEquals) {
            report_.add(at.course, at.file, e.line,
                        QStringLiteral("ligne sans « = » : le programme l'ignore"), Severity::Warning);
            continue;
        }
        if (!isKnownKey(kSettingsKeys, e.key)) {
            report_.add(at.course, at.file, e.line,
                        QStringLiteral("clé « %1 » inconnue : le chargement du cours ne la lit pas").arg(e.key),
                        Severity::Warning);
            continue;
        }
        if (isKnownKey(seen, e.key))
            report_.add(at.course, at.file, e.line,
                        QStringLiteral("clé « %1 » répétée : seule la première compte").arg(e.key),
                        Severity::Warning);
        seen << e.key;
    }
}

bool ContentChecker::readSlideRange(const IniFile &settings, const IniLineIndex &index, const Where &at,
                                    CourseState &state)
{
    bool ok = true;
    for (const QString &key : {QStringLiteral("MaxSlides"), QStringLiteral("MinSlide")}) {
        const QString value = settings.readString(kGeneral, key, QStringLiteral("1"));
        int n = 0;
        if (!qm::tryStrToInt(value, n)) {
            report_.add(at.course, at.file, index.keyLine(kGeneral, key),
                        QStringLiteral("%1 n'est pas un nombre entier : le chargement s'arrête sur « \"%2\" is an "
                                       "invalid integer »")
                            .arg(key, value));
            ok = false;
        }
        (key == QLatin1String("MaxSlides") ? state.MaxSlides : state.MinSlide) = n;
    }
    if (!ok)
        return false;
    if (state.MaxSlides < state.MinSlide) {
        report_.add(at.course, at.file, index.keyLine(kGeneral, QStringLiteral("MaxSlides")),
                    QStringLiteral("MaxSlides (%1) est plus petit que MinSlide (%2) : le chargement s'arrête sur "
                                   "« ScrollBar property out of range »")
                        .arg(state.MaxSlides)
                        .arg(state.MinSlide));
        return false;
    }
    if (qint64(state.MaxSlides) - state.MinSlide + 1 > MaxCheckedSlides) {
        report_.add(at.course, at.file, index.keyLine(kGeneral, QStringLiteral("MaxSlides")),
                    QStringLiteral("%1 diapositives (de %2 à %3) : plus que les %4 que la vérification parcourt ; "
                                   "valeur probablement fausse")
                        .arg(qint64(state.MaxSlides) - state.MinSlide + 1)
                        .arg(state.MinSlide)
                        .arg(state.MaxSlides)
                        .arg(MaxCheckedSlides));
        return false;
    }
    return true;
}

void ContentChecker::checkSlides(const CourseState &state, const IniLineIndex &index, const Where &at)
{
    const QString learnerSees = QStringLiteral("l'apprenant voit une page d'erreur à cette diapositive");
    if (!state.AvecListeSlides) {
        for (qint32 n = state.MinSlide; n <= state.MaxSlides; ++n) {
            const QString address = linefiles::fixedSlideAddress(state, n);
            checkAddress(address, Where{at.course, address, 0}, QStringLiteral("diapositive %1,").arg(n), learnerSees);
        }
        return;
    }
    const int listLine = index.keyLine(kGeneral, QStringLiteral("urlListeSlides"));
    if (linefiles::isLinksFile(state.urlSommaire)) {
        report_.add(at.course, at.file, listLine,
                    QStringLiteral("le cours a une liste de diapositives et un fichier de liens (.liens) : le fichier "
                                   "de liens efface la liste, et chaque diapositive affiche « List index out of "
                                   "bounds »"));
        return;
    }
    const TextFile list = readText(state.urlListeSlides, at.course);
    if (!list.ok) {
        report_.add(at.course, at.file, listLine,
                    QStringLiteral("liste des diapositives %1 illisible : %2 ; chaque diapositive affiche « List "
                                   "index out of bounds »")
                        .arg(state.urlListeSlides, list.why));
        return;
    }
    for (qint32 n = state.MinSlide; n <= state.MaxSlides; ++n) {
        const Where line{at.course, state.urlListeSlides, n + 1};
        if (n < 0 || n >= list.lines.size()) {
            report_.add(at.course, state.urlListeSlides, 0,
                        QStringLiteral("pas de ligne pour la diapositive %1 (la liste a %2 lignes, la première pour "
                                       "la diapositive 0) : l'apprenant voit « List index (%1) out of bounds »")
                            .arg(n)
                            .arg(list.lines.size()));
            continue;
        }
        if (qm::targetPart(qm::valuePart(list.lines.at(n))).isEmpty()) {
            report_.add(at.course, line.file, line.line,
                        QStringLiteral("diapositive %1 sans adresse : l'apprenant voit le dossier du cours").arg(n));
            continue;
        }
        checkAddress(linefiles::slideListAddress(list.lines, state, n), line, QStringLiteral("diapositive %1,").arg(n),
                     learnerSees);
    }
}

void ContentChecker::checkSummary(const CourseState &state, const IniLineIndex &index, const Where &at)
{
    const TextFile f = readText(state.urlSommaire, at.course);
    if (!f.ok) {
        report_.add(at.course, at.file, index.keyLine(kGeneral, QStringLiteral("urlSommaire")),
                    QStringLiteral("sommaire %1 illisible : %2 ; l'apprenant ne voit pas l'arbre des chapitres")
                        .arg(state.urlSommaire, f.why));
        return;
    }
    // The last line gives no chapter (it closes the list).
    for (int i = 0; i + 1 < f.lines.size(); ++i) {
        const QString value = qm::valuePart(f.lines.at(i));
        const QString title = qm::titlePart(value);
        const Where line{at.course, state.urlSommaire, i + 1};
        if (title.isEmpty()) {
            report_.add(at.course, line.file, line.line,
                        QStringLiteral("chapitre sans titre : l'apprenant voit un nœud vide qui ne mène nulle part"));
            continue;
        }
        std::optional<qint32> slide;
        try {
            slide = linefiles::summarySlideForNode(f.lines, title);
        } catch (const EConvertError &e) {
            report_.add(at.course, line.file, line.line,
                        QStringLiteral("le chapitre « %1 » ne donne pas de numéro de diapositive (titre;numéro "
                                       "attendu) : un clic affiche « %2 »")
                            .arg(title, e.text()));
            continue;
        }
        if (!slide || *slide < state.MinSlide || *slide > state.MaxSlides) {
            report_.add(at.course, line.file, line.line,
                        QStringLiteral("le chapitre « %1 » mène à la diapositive %2, hors de %3 à %4 : un clic ne "
                                       "montre rien")
                            .arg(title, slide ? QString::number(*slide) : QStringLiteral("?"))
                            .arg(state.MinSlide)
                            .arg(state.MaxSlides));
            continue;
        }
        int own = 0;
        QString rest = value.mid(title.size());
        rest.remove(u';');
        if (qm::tryStrToInt(rest, own) && own != *slide)
            report_.add(at.course, line.file, line.line,
                        QStringLiteral("le titre « %1 » figure dans une ligne précédente : un clic mène à la "
                                       "diapositive %2 au lieu de %3")
                            .arg(title)
                            .arg(*slide)
                            .arg(own));
    }
}

void ContentChecker::checkLinks(const CourseState &state, const IniLineIndex &index, const Where &at)
{
    const TextFile f = readText(state.urlSommaire, at.course);
    if (!f.ok) {
        report_.add(at.course, at.file, index.keyLine(kGeneral, QStringLiteral("urlSommaire")),
                    QStringLiteral("fichier de liens %1 illisible : %2 ; l'apprenant ne voit pas l'arbre des chapitres")
                        .arg(state.urlSommaire, f.why));
        return;
    }
    for (int i = 0; i + 1 < f.lines.size(); ++i) {
        const QString value = qm::valuePart(f.lines.at(i));
        const QString title = qm::titlePart(value);
        const QString target = qm::targetPart(value);
        // An empty title gives no node; an anchor points into whatever slide is shown.
        if (title.isEmpty() || target.startsWith(u'#'))
            continue;
        checkAddress(linefiles::linkEntryAddress(target, state), Where{at.course, state.urlSommaire, i + 1},
                     QStringLiteral("le lien « %1 » mène à").arg(title),
                     QStringLiteral("un clic montre une page d'erreur"));
    }
}

void ContentChecker::checkPages(const CourseState &state, const IniLineIndex &index, const Where &at)
{
    const struct {
        const QString &address;
        const char *key;
        const char *what;
        const char *sees;
    } pages[] = {
        {state.urlExamen, "urlExamen", "page d'examen", "l'onglet « Examens » montre une page d'erreur"},
        {state.urlAutresliens, "urlAutresliens", "page de ressources", "l'onglet « Ressources » montre une page d'erreur"},
        {state.urlGlossaire, "urlGlossaire", "glossaire", "le bouton du glossaire ouvre une page d'erreur"},
        {state.urlSyllabus, "urlSyllabus", "syllabus", "le bouton du syllabus ouvre une page d'erreur"},
    };
    for (const auto &page : pages) {
        if (page.address.isEmpty())
            continue;
        checkAddress(page.address,
                     Where{at.course, at.file, index.keyLine(kGeneral, QString::fromLatin1(page.key))},
                     QString::fromUtf8(page.what), QString::fromUtf8(page.sees));
    }
}

} // namespace qmcheck
