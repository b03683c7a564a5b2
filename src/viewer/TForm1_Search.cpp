// The search across the course, on the window's side: the field and its key,
// the index made for each course (the slide-text file, the slide list's and
// the chapters' titles) off the window's thread, a page course's pages read
// when the learner first searches, a result chosen, and a picture slide's
// words for a screen reader's reading on.
#include "browser/TChromium.h"
#include "common/TextRules.h"
#include "course/ContentServer.h"
#include "course/LineFiles.h"
#include "course/SlideTexts.h"
#include "shell/ErrorReport.h"
#include "access/PageReadingAccessible.h"
#include "shell/StatusLine.h"
#include "shell/TForm1.h"
#include "viewer/CourseSearchPanel.h"
#include "viewer/PageTextReader.h"
#include "viewer/PicturesAhead.h"
#include "viewer/SlidePosition.h"

#include <QElapsedTimer>
#include <QMap>
#include <QThreadPool>
#include <QUrl>

namespace {
constexpr int kMostIndexedSlides = 100000;
constexpr int kRefreshMs = 250;       // results searched again at most this often while pages arrive

QMetaObject::Connection pendingMark;

bool isTabVisibleHere(const QTabWidget *tabs, QWidget *page)
{
    const int at = tabs->indexOf(page);
    return at >= 0 && tabs->isTabVisible(at);
}

bool isPageOrDocument(const QString &url)
{
    const QString path = QUrl(url).path();
    return picturesahead::isPageSlide(QUrl(url)) || path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}
} // namespace

void TForm1::setupCourseSearch()
{
    courseSearch_ = new CourseSearchPanel(TreeView1);
    courseSearch_->onChosen = [this](qint32 slide, const QString &word) {
        guarded([&] { courseSearchChosen(slide, word); });
    };
    courseSearch_->say = [this](const QString &text) { speak(text); };
    courseSearch_->onFirstSearch = [this] { guarded([this] { readPagesForSearch(); }); };

    // Its key, Ctrl+Shift+F, is one of the window's own (shell/WindowKeys).
    courseSearch_->beforeFocus = [this] {
        if (ActiveCours.isEmpty() || MaxSlides <= 0 || !isTabVisibleHere(PageControl, Cours))
            return false;
        PageControl->setCurrentWidget(Cours);
        return true;
    };

    pageTextReader_ = new PageTextReader(this, ContentServer::httpOptions(settings()));
    auto *sinceRefresh = new QElapsedTimer;
    connect(this, &QObject::destroyed, [sinceRefresh] { delete sinceRefresh; });
    pageTextReader_->onProgress = [this, sinceRefresh](int done, int total) {
        statusLine_->show(QStringLiteral("Lecture du cours : %1 / %2 diapositives").arg(done).arg(total));
        if (done == total || !sinceRefresh->isValid() || sinceRefresh->elapsed() >= kRefreshMs) {
            sinceRefresh->start();
            courseSearch_->refresh();
        }
    };

    // A picture slide's document holds only its picture: its known words are read in its place.
    setShownSlideWords([this]() -> QString {
        if (PageControl->currentWidget() != Cours || NumDiapo < MinSlide || NumDiapo > MaxSlides)
            return QString();
        if (isPageOrDocument(BrowserCours->DocumentURL()))
            return QString();
        return courseSearch_->index() ? courseSearch_->index()->wordsOf(NumDiapo) : QString();
    });
}

void TForm1::courseSearchLoaded()
{
    pageTextReader_->stop();
    QMap<int, QString> words;
    if (!urlTextes.isEmpty()) {
        // A failed read has its own log line; the course loads as without the file.
        QByteArray body;
        if (server().httpgetbody(urlTextes, body, true)) {
            SlideTexts read = readSlideTexts(body, MaxSlides, MinSlide);
            if (!read.problem.isEmpty())
                LogEvent(QString(), QStringLiteral("Fichier des textes ") + urlTextes + QStringLiteral(" : ") + read.problem);
            words = std::move(read.words);
        }
    }

    // Chapter starts: the summary's titles by the slide they start at (a links file has none).
    QMap<qint32, QString> chapters;
    if (LignesSommaire && !linefiles::isLinksFile(urlSommaire)) {
        for (int i = 0; i + 1 < LignesSommaire->size(); ++i) {
            const QString value = qm::valuePart(LignesSommaire->at(i));
            int slide = 0;
            if (qm::tryStrToInt(qm::targetPart(value), slide) && !chapters.contains(slide))
                chapters.insert(slide, qm::titlePart(value));
        }
    }
    QVector<SlideText> slides;
    const qint32 last = qint32(std::min<qint64>(MaxSlides, qint64(MinSlide) + kMostIndexedSlides));
    for (qint32 n = MinSlide; n <= last && n >= MinSlide; ++n) {
        SlideText s;
        s.slide = n;
        if (AvecListeSlides && ListeSlides && n >= 0 && n < ListeSlides->size())
            s.title = qm::titlePart(qm::valuePart(ListeSlides->at(n)));
        s.chapter = chapters.value(n);
        s.words = words.value(n);
        slides << s;
    }

    bool pages = false;
    if (words.isEmpty()) {
        for (qint32 n = MinSlide; n <= last && n >= MinSlide && !pages; ++n) {
            try {
                pages = picturesahead::isPageSlide(QUrl(MakeServerUrl(slideAddress(n))));
            } catch (const std::exception &) {
            }
        }
    }
    auto index = std::make_shared<CourseSearch>();
    courseSearch_->setCourse(index, !TreeView1->isHidden(), words.isEmpty() && !pages);
    courseSearch_->field()->setEnabled(true);

    // Made off the window's thread, in batches, so that a search meanwhile waits one batch at most.
    QThreadPool::globalInstance()->start([this, index, slides = std::move(slides)] {
        QElapsedTimer took;
        took.start();
        for (int at = 0; at < slides.size(); at += CourseSearch::IndexBatch)
            index->add(slides.mid(at, CourseSearch::IndexBatch));
        const qint64 ms = took.elapsed();
        postToMainThread(this, [this, index, ms] {
            if (courseSearch_->index() != index)
                return; // another course since
            LogEvent(QString(), QStringLiteral("Index de recherche : %1 diapositives en %2 ms").arg(index->slideCount()).arg(ms));
            courseSearch_->refresh();
        });
    });
}

void TForm1::readPagesForSearch()
{
    const std::shared_ptr<CourseSearch> index = courseSearch_->index();
    if (!index || MaxSlides < MinSlide)
        return;
    // Where the slide-text file gave words, nothing is read.
    for (qint32 n = MinSlide; n <= MaxSlides && n < MinSlide + 50; ++n)
        if (!index->wordsOf(n).isEmpty())
            return;
    QVector<PageTextReader::Page> pages;
    const qint32 last = qint32(std::min<qint64>(MaxSlides, qint64(MinSlide) + kMostIndexedSlides));
    for (qint32 n = MinSlide; n <= last && n >= MinSlide; ++n) {
        QString url;
        try {
            url = MakeServerUrl(slideAddress(n));
        } catch (const std::exception &) {
            continue; // no entry in the slide list
        }
        if (!picturesahead::isPageSlide(QUrl(url)))
            continue;
        const ContentServer::Credentials credentials = server().credentialsFor(QUrl(url));
        pages << PageTextReader::Page{n, url, credentials.user, credentials.password};
    }
    pageTextReader_->start(pages, ProxyData_, index);
}

void TForm1::courseSearchChosen(qint32 slide, const QString &word)
{
    QObject::disconnect(pendingMark);
    // The existing find marks the word once the slide's page has loaded.
    auto mark = [this, word] {
        if (word.isEmpty() || !isPageOrDocument(BrowserCours->DocumentURL()))
            return;
        editsearch->setText(word);
        butsearchClick();
    };
    if (slide == ScrollBar1->value()) {
        mark();
        return;
    }
    pendingMark = connect(BrowserCours, &TChromium::loadEnded, this, [this, mark] {
        QObject::disconnect(pendingMark);
        guarded(mark);
    });
    viewer::setSlidePosition(*this, slide);
}
