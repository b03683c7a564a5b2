// The checks of one course: its settings file, slides, slide list, summary or
// links file and pages, each fault tied to the file and line a publisher mends.
#include "ContentChecker.h"

#include "IniLineIndex.h"
#include "common/IniFile.h"
#include "common/TextRules.h"
#include "course/CourseSettings.h"
#include "course/CourseState.h"
#include "course/LineFiles.h"

namespace qmcheck {

namespace {

const QString kGeneral = QStringLiteral("General");

// The keys the loading reads from section General; any other is a typing slip.
const QStringList kSettingsKeys{QStringLiteral("MaxSlides"),      QStringLiteral("MinSlide"),
                                QStringLiteral("DiapName"),       QStringLiteral("DiapExt"),
                                QStringLiteral("urlListeSlides"), QStringLiteral("urlSommaire"),
                                QStringLiteral("urlSyllabus"),    QStringLiteral("urlExamen"),
                                QStringLiteral("urlGlossaire"),   QStringLiteral("urlAutresliens"),
                                QStringLiteral("urlTextes")};

} // namespace

// Works outwards from the settings file. An unreadable file, no [General] section or a range
// refused by readSlideRange ends the check with that fault, because the later steps need a filled
// CourseState whose range can be walked. Past that point the steps do not depend on one another: a
// summary that cannot be read does not keep the pages or the slide texts from being checked.
void ContentChecker::checkCourse(const QString &course, const QString &coursBase, const QString &inifile,
                                 int inifileLine, const QString &catalogueFile)
{
    // Counted before the file is read, so a course whose settings are unreadable still counts as a
    // course checked.
    ++report_.courses;
    const QString path = coursesettings::settingsServerPath(coursBase, inifile);
    const TextFile f = readText(path, course);
    if (!f.ok) {
        // Tied to the catalogue's line and not to the settings file: with nothing read there, the
        // place to mend is where the file is named.
        report_.add(course, catalogueFile, inifileLine,
                    QStringLiteral("fichier de paramètres %1 illisible : %2 ; l'apprenant voit un cours d'une seule "
                                   "diapositive vide")
                        .arg(path, f.why));
        return;
    }
    // The same lines are read twice: IniFile answers with values, IniLineIndex with the line each
    // key stands on. Both must come from f.lines, or a fault would point at the wrong line.
    const IniFile settings = IniFile::fromLines(f.lines);
    const IniLineIndex index(f.lines);
    const Where at{course, path, 0};
    if (!settings.hasSection(kGeneral)) {
        report_.add(course, path, 0,
                    QStringLiteral("pas de section [General] : l'apprenant voit un cours d'une seule diapositive vide"));
        return;
    }
    // Done before the range is read, so that a misspelt MaxSlides is reported even when the range
    // then stops the check.
    checkSettingsKeys(index, at);
    CourseState state;
    // Must be set before applyCourseSettings, which makes the relative addresses of the settings
    // complete from it.
    state.CoursBase = coursBase;
    // Comes before applyCourseSettings, which can throw EConvertError and is called here without a
    // try: a MaxSlides or MinSlide that is no whole number has to be reported and the check ended
    // first.
    if (!readSlideRange(settings, index, at, state))
        return;
    coursesettings::applyCourseSettings(settings, state);
    checkSlides(state, index, at);
    if (!state.urlSommaire.isEmpty()) {
        // One key serves two kinds of file, and its address decides which: the same readText
        // fetches either, then the lines go to checkLinks or to checkSummary.
        const bool links = linefiles::isLinksFile(state.urlSommaire);
        const TextFile tree = readText(state.urlSommaire, course);
        if (!tree.ok)
            report_.add(course, path, index.keyLine(kGeneral, QStringLiteral("urlSommaire")),
                        QStringLiteral("%1 %2 illisible : %3 ; l'apprenant ne voit pas l'arbre des chapitres")
                            .arg(links ? QStringLiteral("fichier de liens") : QStringLiteral("sommaire"),
                                 state.urlSommaire, tree.why));
        else if (links)
            checkLinks(state, tree.lines, at);
        else
            checkSummary(state, tree.lines, at);
    }
    checkPages(state, index, at);
    checkSlideTexts(settings, state, index, at);
}

// Walks the lines of the first [General] section in file order, with at most one warning for a
// line. The order of the three tests matters, as each one relies on what the former has let
// through.
void ContentChecker::checkSettingsKeys(const IniLineIndex &index, const Where &at)
{
    QStringList seen;
    for (const IniLineIndex::Entry &e : index.entries(kGeneral)) {
        // Such a line has an empty key, so without this test it would be reported below as an
        // unknown key with no name.
        if (!e.hasEquals) {
            report_.add(at.course, at.file, e.line,
                        QStringLiteral("ligne sans « = » : le programme l'ignore"), Severity::Warning);
            continue;
        }
        // An unknown key is not added to seen, so writing it twice gives two warnings of an
        // unknown key and none of a repeated one.
        if (!containsName(kSettingsKeys, e.key)) {
            report_.add(at.course, at.file, e.line,
                        QStringLiteral("clé « %1 » inconnue : le chargement du cours ne la lit pas").arg(e.key),
                        Severity::Warning);
            continue;
        }
        if (containsName(seen, e.key))
            report_.add(at.course, at.file, e.line,
                        QStringLiteral("clé « %1 » répétée : seule la première compte").arg(e.key),
                        Severity::Warning);
        seen << e.key;
    }
}

// Fills MaxSlides and MinSlide in state and returns true when the range can be walked. On false a
// fault has been reported and state must not be used, since it may hold a 0 put in for a value
// that could not be read.
bool ContentChecker::readSlideRange(const IniFile &settings, const IniLineIndex &index, const Where &at,
                                    CourseState &state)
{
    bool ok = true;
    // Both keys are read before the function gives up, so that two bad numbers are reported in one
    // run.
    for (const QString &key : {QStringLiteral("MaxSlides"), QStringLiteral("MinSlide")}) {
        // An absent key counts as 1, so settings with neither key describe a single slide, 1 to 1.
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
    // Equal bounds pass, being a course of one slide. This test also makes the count below at
    // least 1.
    if (state.MaxSlides < state.MinSlide) {
        report_.add(at.course, at.file, index.keyLine(kGeneral, QStringLiteral("MaxSlides")),
                    QStringLiteral("MaxSlides (%1) est plus petit que MinSlide (%2) : le chargement s'arrête sur "
                                   "« ScrollBar property out of range »")
                        .arg(state.MaxSlides)
                        .arg(state.MinSlide));
        return false;
    }
    // Counted in 64 bits: a range from -2000000000 to 2000000000 has 4000000001 slides, more than
    // an int can hold. The limit also bounds the loops of checkSlides, which visit the whole
    // range.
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

// Finds the address of each slide in one of two ways, from fixed names or from the slide list, and
// hands it to checkAddress. Faults of the list as a whole are tied to its key in the settings;
// faults of one slide are tied to the list itself. Needs a range that readSlideRange has accepted.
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
    // Tested before the list is fetched: since the links file empties the list for the learner,
    // faults found in its lines would say nothing about what is shown.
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
        // Caught before an address is built: an empty target leads to the course folder, so
        // checkAddress would be testing something other than a slide's page.
        if (qm::targetPart(qm::valuePart(list.lines.at(n))).isEmpty()) {
            report_.add(at.course, line.file, line.line,
                        QStringLiteral("diapositive %1 sans adresse : l'apprenant voit le dossier du cours").arg(n));
            continue;
        }
        checkAddress(linefiles::slideListAddress(list.lines, state, n), line, QStringLiteral("diapositive %1,").arg(n),
                     learnerSees);
    }
}

// Follows a click on each chapter: the title is looked up in all the lines, as the tree does it,
// instead of trusting the number on the chapter's own line. A chapter gets at most one fault, the
// first that applies.
void ContentChecker::checkSummary(const CourseState &state, const QStringList &lines, const Where &at)
{
    // The last line gives no chapter (it closes the list).
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const QString value = qm::valuePart(lines.at(i));
        const QString title = qm::titlePart(value);
        const Where line{at.course, state.urlSommaire, i + 1};
        if (title.isEmpty()) {
            report_.add(at.course, line.file, line.line,
                        QStringLiteral("chapitre sans titre : l'apprenant voit un nœud vide qui ne mène nulle part"));
            continue;
        }
        std::optional<qint32> slide;
        // The lookup throws when the text it finds is no number. Catching it inside the loop lets
        // the chapters that follow still be checked.
        try {
            slide = linefiles::summarySlideForNode(lines, title);
        } catch (const EConvertError &e) {
            report_.add(at.course, line.file, line.line,
                        QStringLiteral("le chapitre « %1 » ne donne pas de numéro de diapositive (titre;numéro "
                                       "attendu) : un clic affiche « %2 »")
                            .arg(title, e.text()));
            continue;
        }
        // The empty case comes first, so the value is read only when there is one; the message
        // then shows "?" for the number.
        if (!slide || *slide < state.MinSlide || *slide > state.MaxSlides) {
            report_.add(at.course, line.file, line.line,
                        QStringLiteral("le chapitre « %1 » mène à la diapositive %2, hors de %3 à %4 : un clic ne "
                                       "montre rien")
                            .arg(title, slide ? QString::number(*slide) : QStringLiteral("?"))
                            .arg(state.MinSlide)
                            .arg(state.MaxSlides));
            continue;
        }
        // Compares the number on the chapter's own line with the one the lookup gave. With the
        // values "Intro;2" and then "Intro;5", the second leaves ";5", so own is 5 while the
        // lookup by title gives 2, and the fault says 2 instead of 5. When the rest is no number
        // there is nothing to compare and nothing is said.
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

void ContentChecker::checkLinks(const CourseState &state, const QStringList &lines, const Where &at)
{
    // Stops before the last line, as in checkSummary; a file of one line or none therefore gives
    // nothing to check.
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const QString value = qm::valuePart(lines.at(i));
        const QString title = qm::titlePart(value);
        const QString target = qm::targetPart(value);
        // An empty title gives no node; an anchor points into whatever slide is shown.
        if (title.isEmpty() || target.startsWith(u'#'))
            continue;
        // Tied to the line of the links file and not to the settings, since that is where the
        // target is written.
        checkAddress(linefiles::linkEntryAddress(target, state), Where{at.course, state.urlSommaire, i + 1},
                     QStringLiteral("le lien « %1 » mène à").arg(title),
                     QStringLiteral("un clic montre une page d'erreur"));
    }
}

// The four pages are optional: an empty address means the course does not have that page, which is
// no fault.
void ContentChecker::checkPages(const CourseState &state, const IniLineIndex &index, const Where &at)
{
    const struct {
        // A reference into state, not a copy, so the table must not outlive this call.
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
        // The keys are plain ASCII, while the French texts hold accents and « », hence fromLatin1
        // for the first and fromUtf8 for the others.
        checkAddress(page.address,
                     Where{at.course, at.file, index.keyLine(kGeneral, QString::fromLatin1(page.key))},
                     QString::fromUtf8(page.what), QString::fromUtf8(page.sees));
    }
}

} // namespace qmcheck
