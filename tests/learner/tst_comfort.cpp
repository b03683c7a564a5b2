// Reading comfort as a learner meets it, read from the screen of a real
// 1600x1000 X server (tests/learner/run.sh): slides fitted to the view
// (pictures and PDF documents), full-screen reading driven by real keys, the
// dark theme's colours, and the publisher's address shortened in the bottom
// panel. One window and one fixture server serve every case.
#include "CourseFixture.h"
#include "LearnerPages.h"
#include "QmTest.h"
#include "XInput.h"

#include "shell/AppIdentity.h"
#include "shell/RenderPath.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTcpServer>
#include <climits>
#include <cmath>

namespace {

// WCAG 2.1 relative luminance and contrast ratio.
double luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
           && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The smallest rectangle (in the image's coordinates) holding every pixel of
// `area` near `colour`.
QRect colourBox(const QImage &image, const QRect &area, QColor colour, int tolerance = 40)
{
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (!near(image.pixel(x, y), colour.rgb(), tolerance))
                continue;
            left = qMin(left, x);
            right = qMax(right, x);
            top = qMin(top, y);
            bottom = qMax(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The colour most of an area is painted with: its background.
QRgb dominant(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y) & 0xffffff];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return best | 0xff000000;
}

// The text's colour on that background: the painted pixel that stands out
// most (the core of the glyphs; their edges are blended).
QRgb textOn(const QImage &image, const QRect &area, QRgb background)
{
    QRgb best = background;
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (contrast(image.pixel(x, y), background) > contrast(best, background))
                best = image.pixel(x, y);
    return best;
}

QString rgbText(QRgb c)
{
    return QColor(c).name();
}

// A one-page PDF slide: a full-page colour with a line of text.
bool writePdfSlide(const QString &path, QColor fill, const QString &text)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(254, 190.5), QPageSize::Millimeter)); // 4:3
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p;
    if (!p.begin(&writer))
        return false;
    p.fillRect(QRect(0, 0, writer.width(), writer.height()), fill);
    p.setPen(Qt::white);
    QFont font;
    font.setPointSize(40);
    p.setFont(font);
    p.drawText(QRect(0, 0, writer.width(), writer.height()), Qt::AlignCenter, text);
    return p.end();
}

const QColor pdfColours[] = {QColor(0, 0, 200), QColor(0, 150, 0)};
const QString longAddress = QStringLiteral("www.editions-de-formation-continue-exemple.fr/catalogue");

} // namespace

class TestComfort : public QObject {
    Q_OBJECT
    CourseFixture fixture;
    std::unique_ptr<FormHarness> h;
    TForm1 *form = nullptr;
    XInput x;

    static void settle(int ms = 700) { qmtest::pause(ms); }

    int slide() const { return form->ScrollBar1->value(); }

    // The colour of picture slide n (the fixture's tiny JPEG files).
    static QColor pictureColour(int n) { return QColor::fromHsv((n * 60) % 360, 200, 220); }

    static QImage screen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

    // The slide's view on the screen.
    QRect viewOnScreen() const
    {
        QWidget *view = form->BrowserCours->View();
        return QRect(view->mapToGlobal(QPoint(0, 0)), view->size());
    }

    QRect onScreen(QWidget *w) const { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

    QPoint onSlide() const
    {
        const QRect r = viewOnScreen();
        return QPoint(r.left() + r.width() / 3, r.center().y());
    }

    void focusSlide()
    {
        x.click(onSlide(), 2); // the middle button moves nothing
        settle();
    }

    bool open(const QString &course)
    {
        if (form->ActiveCours == course)
            return true;
        return course::choose(*h, course) && form->ActiveCours == course;
    }

    bool showSlide(int n, const QString &suffix)
    {
        if (slide() != n)
            form->ScrollBar1->setValue(n);
        return course::waitForPage(form->BrowserCours, suffix);
    }

    void setZoom(int pct)
    {
        form->BrowserCours->ResetZoomPct();
        for (int z = 100; z < pct; z += 5) {
            x.click(onScreen(form->ZOOMIN).center());
            settle(250); // two clicks in a row would make a double click
        }
        settle(1200);
        QCOMPARE(qRound(form->ZoomActuel.load()), pct);
    }

    bool addPdfCourse()
    {
        const QString dir = fixture.rootPath() + QStringLiteral("/documents");
        if (!QDir().mkpath(dir))
            return false;
        for (int n = 1; n <= 2; ++n)
            if (!writePdfSlide(dir + QStringLiteral("/diapo%1.pdf").arg(n), pdfColours[n - 1],
                               QStringLiteral("Bonjour diapo %1").arg(n)))
                return false;
        if (!learner::writeText(dir + QStringLiteral("/documents.ini"),
                                "[General]\r\nMaxSlides=2\r\nMinSlide=1\r\nDiapName=diapo\r\nDiapExt=pdf\r\n"))
            return false;
        QFile catalogue(fixture.rootPath() + QStringLiteral("/parametres.txt"));
        if (!catalogue.open(QIODevice::ReadOnly))
            return false;
        QByteArray text = catalogue.readAll();
        catalogue.close();
        const QByteArray eol = text.contains("\r\n") ? "\r\n" : "\n";
        text.replace("8=Mixte" + eol, "8=Mixte" + eol + "9=Documents" + eol);
        text += eol + "[Documents]" + eol + "Path=documents" + eol + "inifile=documents.ini" + eol;
        return learner::writeText(catalogue.fileName(), text);
    }

    QString savedTheme() const
    {
        QFile f(h->workDir.file(QStringLiteral("pref_user.ini")));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n'))
            if (line.trimmed().startsWith(QLatin1String("Theme="), Qt::CaseInsensitive))
                return line.trimmed().section(u'=', 1);
        return QString();
    }

    // Chooses a theme in the "Paramètres" tab's list, with the keyboard.
    void chooseTheme(const QString &shown)
    {
        form->PageControl->setCurrentWidget(form->parametres);
        settle();
        auto *box = form->findChild<QComboBox *>(QStringLiteral("ChoixTheme"));
        QVERIFY(box && box->isVisible());
        x.click(onScreen(box).center());
        settle();
        x.tap("Escape"); // the list's pop-up closes; the box keeps the focus
        settle();
        QVERIFY(box->hasFocus());
        const int target = box->findText(shown);
        QVERIFY(target >= 0);
        while (box->currentIndex() != target) {
            const int before = box->currentIndex();
            x.tap(box->currentIndex() < target ? "Down" : "Up");
            settle(300);
            QVERIFY(box->currentIndex() != before);
        }
        settle(1000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(x.isOpen(), "no X server: run through tests/learner/run.sh");
        QVERIFY2(fixture.start(), qPrintable(fixture.error()));
        QVERIFY(addPdfCourse());
        DeploymentSettings settings = fixture.settings();
        settings.PublisherAddress = longAddress;
        h = fixture.openForm("[General]\r\nActiveCours=Images\r\nRelPath=\r\n\r\n[Images]\r\nNumRendu=1\r\n",
                             &settings);
        QVERIFY(h);
        form = h->form;
        QM_TRY_VERIFY(h->logEntries().contains(QStringLiteral("Le cours est chargé")));
        QVERIFY(course::waitForPage(form->BrowserCours, QStringLiteral("/images/diapo1.jpg")));
        QM_TRY_VERIFY(x.isMaximized(form->winId()));
        QM_TRY_VERIFY(x.activeWindow() == form->winId());
        settle(1500);
    }

    void cleanupTestCase() { h.reset(); }

    void init()
    {
        if (form->isFullScreen()) {
            x.tap("Escape");
            settle();
        }
        if (!x.isMaximized(form->winId())) {
            x.askWindowManagerToMaximize(form->winId(), true);
            qmtest::waitUntil([this] { return x.isMaximized(form->winId()); });
            settle();
        }
        if (form->PageControl->currentWidget() != form->Cours) {
            form->PageControl->setCurrentWidget(form->Cours);
            settle();
        }
    }

    void cleanup()
    {
        form->BrowserCours->ResetZoomPct();
        QVERIFY2(h->dialogs.messages.isEmpty(), qPrintable(h->dialogs.messages.join('|')));
        h->dialogs.messages.clear();
    }

    // A picture smaller than the view fills the view's width or height, its
    // proportions kept, centred; the learner's zoom enlarges it beyond: at
    // 150 % it runs past the view's edges, its margin half as large again.
    void pictureFitsView()
    {
        QVERIFY(open(QStringLiteral("Images")));
        QVERIFY(showSlide(1, QStringLiteral("/images/diapo1.jpg")));
        setZoom(100);
        const QRect view = viewOnScreen();
        const QRect fit = colourBox(screen(), view, pictureColour(1));
        const QString seen = QStringLiteral("picture painted at %1,%2 %3x%4 in a view %5x%6")
                                 .arg(fit.x() - view.x()).arg(fit.y() - view.y())
                                 .arg(fit.width()).arg(fit.height()).arg(view.width()).arg(view.height());
        QVERIFY2(!fit.isEmpty(), qPrintable(seen));
        QVERIFY2(fit.width() >= view.width() - 2 || fit.height() >= view.height() - 2, qPrintable(seen));
        QVERIFY2(qAbs(double(fit.width()) / fit.height() - 64.0 / 48.0) < 0.02, qPrintable(seen));
        QVERIFY2(qAbs(fit.center().x() - view.center().x()) <= 2 && qAbs(fit.center().y() - view.center().y()) <= 2,
                 qPrintable(seen));

        setZoom(150);
        const QRect zoomed = colourBox(screen(), view, pictureColour(1));
        const QString seenZoomed = seen + QStringLiteral("; at 150 %: %1,%2 %3x%4")
                                              .arg(zoomed.x() - view.x()).arg(zoomed.y() - view.y())
                                              .arg(zoomed.width()).arg(zoomed.height());
        // To the view's right and bottom edges (less the scroll bars that now show).
        QVERIFY2(zoomed.right() >= view.right() - 20 && zoomed.bottom() >= view.bottom() - 20, qPrintable(seenZoomed));
        QVERIFY2(zoomed.width() > fit.width() || zoomed.height() > fit.height(), qPrintable(seenZoomed));
        const int margin = fit.width() < view.width() - 2 ? fit.left() - view.left() : fit.top() - view.top();
        const int zoomedMargin = fit.width() < view.width() - 2 ? zoomed.left() - view.left() : zoomed.top() - view.top();
        QVERIFY2(qAbs(zoomedMargin - margin * 1.5) <= 3, qPrintable(seenZoomed));
    }

    // The fitted picture keeps its address and its mouse navigation.
    void pictureKeepsAddressAndMouse()
    {
        QVERIFY(open(QStringLiteral("Images")));
        QVERIFY(showSlide(1, QStringLiteral("/images/diapo1.jpg")));
        QVERIFY(form->BrowserCours->DocumentURL().endsWith(QStringLiteral("/images/diapo1.jpg")));
        QCOMPARE(form->DiapFile, QStringLiteral("diapo1.jpg"));
        x.click(onSlide());
        QM_TRY_COMPARE(slide(), 2);
        QVERIFY(course::waitForPage(form->BrowserCours, QStringLiteral("/images/diapo2.jpg")));
        x.moveTo(onSlide());
        x.buttonDown(4);
        x.buttonUp(4);
        QM_TRY_COMPARE(slide(), 1);
    }

    // A PDF slide: the page alone, fitted, without the viewer's toolbar and
    // page column; Right turns the slide, find marks words, the zoom works.
    void pdfSlideFitted()
    {
        QVERIFY(open(QStringLiteral("Documents")));
        QVERIFY(showSlide(1, QStringLiteral("/documents/diapo1.pdf#toolbar=0&navpanes=0&view=Fit")));
        settle(2000); // the viewer lays its page out after the load
        const QRect view = viewOnScreen();
        QImage shot = screen();
        QRect page = colourBox(shot, view, pdfColours[0]);
        const QString seen = QStringLiteral("page painted at %1,%2 %3x%4 in a view %5x%6")
                                 .arg(page.x() - view.x()).arg(page.y() - view.y())
                                 .arg(page.width()).arg(page.height()).arg(view.width()).arg(view.height());
        QVERIFY2(!page.isEmpty(), qPrintable(seen));
        // No toolbar above it (56 pixels), no page column beside it (300): the
        // page is centred in the whole view.
        QVERIFY2(page.top() - view.top() < 40, qPrintable(seen));
        QVERIFY2(qAbs(page.center().x() - view.center().x()) <= 10, qPrintable(seen));
        // Fitted: as wide or as high as the view, less the viewer's margins.
        QVERIFY2(page.width() >= view.width() * 0.9 || page.height() >= view.height() * 0.9, qPrintable(seen));
        // Nothing painted in the viewer's toolbar colour along the top.
        QVERIFY2(colourBox(shot, QRect(view.topLeft(), QSize(view.width(), 50)), QColor(0x32, 0x36, 0x39), 6)
                     .isEmpty(),
                 qPrintable(seen));

        // Find marks the word: the page's pixels change where the text is.
        QVERIFY(form->editsearch->isVisible());
        x.click(onScreen(form->editsearch).center());
        settle();
        x.tap("a", "Control_L");
        for (const char *letter : {"b", "o", "n", "j", "o", "u", "r"})
            x.tap(letter);
        x.tap("Return");
        settle(1500);
        const QImage found = screen();
        int changed = 0;
        for (int y = page.top(); y <= page.bottom(); y += 2)
            for (int xx = page.left(); xx <= page.right(); xx += 2)
                changed += !near(found.pixel(xx, y), shot.pixel(xx, y), 24);
        QVERIFY2(changed > 50, qPrintable(QStringLiteral("%1 pixels changed by the search").arg(changed)));

        // The zoom enlarges the page beyond the view.
        setZoom(150);
        // Past the view's right and bottom edges, its margin half as large again.
        const QRect zoomed = colourBox(screen(), view, pdfColours[0]);
        const QString seenZoomed = seen + QStringLiteral("; at 150 %: %1,%2 %3x%4")
                                              .arg(zoomed.x() - view.x()).arg(zoomed.y() - view.y())
                                              .arg(zoomed.width()).arg(zoomed.height());
        QVERIFY2(zoomed.right() >= view.right() - 20 && zoomed.bottom() >= view.bottom() - 20, qPrintable(seenZoomed));
        QVERIFY2(qAbs((zoomed.left() - view.left()) - (page.left() - view.left()) * 1.5) <= 6, qPrintable(seenZoomed));
        form->BrowserCours->ResetZoomPct();
        settle();

        x.click(onSlide()); // the document takes the focus; a click turns only a picture
        settle();
        QCOMPARE(slide(), 1);
        x.tap("Right");
        QM_TRY_COMPARE(slide(), 2);
        QVERIFY(course::waitForPage(form->BrowserCours, QStringLiteral("/documents/diapo2.pdf#toolbar=0&navpanes=0&view=Fit")));
        settle(2000);
        QVERIFY(!colourBox(screen(), view, pdfColours[1]).isEmpty());
    }

    // F11 from the chapter tree: the slide alone on the whole screen, a note
    // for a few seconds, Right turns with the counter in a corner, Esc goes
    // back to the maximised window with the focus on the tree.
    void fullScreenByKeys_data()
    {
        QTest::addColumn<QString>("way"); // "F11" or "button"
        QTest::addColumn<QString>("out"); // "Escape" or "F11"
        QTest::newRow("F11 in, Esc out") << "F11" << "Escape";
        QTest::newRow("button in, F11 out") << "button" << "F11";
    }

    void fullScreenByKeys()
    {
        QFETCH(QString, way);
        QFETCH(QString, out);
        QVERIFY(open(QStringLiteral("Images")));
        QVERIFY(showSlide(1, QStringLiteral("/images/diapo1.jpg")));
        auto *button = form->findChild<QPushButton *>(QStringLiteral("PleinEcran"));
        QVERIFY(button && button->isVisible());
        QWidget *focusBefore = nullptr;
        const QRect windowBefore = form->geometry();
        if (way == "F11") {
            x.click(onScreen(form->TreeView1).center());
            settle();
            focusBefore = form->TreeView1;
            QVERIFY(form->TreeView1->hasFocus());
            x.tap("F11");
        } else {
            focusBefore = button;
            x.click(onScreen(button).center());
        }
        const QRect screenRect = QGuiApplication::primaryScreen()->geometry();
        QM_TRY_VERIFY(form->isFullScreen());
        QM_TRY_COMPARE(viewOnScreen(), screenRect);
        settle(800);
        // The note, painted near the top, then gone.
        const QRect noteArea(screenRect.center().x() - 300, 0, 600, 120);
        QVERIFY2(!colourBox(screen(), noteArea, Qt::white, 10).isEmpty(), "no note on the screen");
        settle(3000);
        QImage shot = screen();
        QVERIFY2(colourBox(shot, noteArea, Qt::white, 10).isEmpty(), "the note stays");
        // Only the slide: the picture and the picture document's own background,
        // nowhere the window's controls (tab row, tree, bottom panel).
        const QRgb pageBackground = shot.pixel(2, screenRect.height() / 2);
        int foreign = 0;
        for (int y = 0; y < screenRect.height(); y += 3)
            for (int xx = 0; xx < screenRect.width(); xx += 3)
                foreign += !near(shot.pixel(xx, y), pictureColour(1).rgb(), 40)
                           && !near(shot.pixel(xx, y), pageBackground, 12);
        QVERIFY2(foreign < 20, qPrintable(QStringLiteral("%1 pixels of something else (background %2)")
                                              .arg(foreign).arg(rgbText(pageBackground))));
        const QRect box = colourBox(shot, screenRect, pictureColour(1));
        QVERIFY(box.height() >= screenRect.height() - 2 || box.width() >= screenRect.width() - 2);

        // Right turns; the counter shows in the bottom right corner, then goes.
        x.tap("Right");
        QM_TRY_COMPARE(slide(), 2);
        QVERIFY(course::waitForPage(form->BrowserCours, QStringLiteral("/images/diapo2.jpg")));
        settle(300);
        const QRect corner(screenRect.right() - 300, screenRect.bottom() - 150, 300, 150);
        QVERIFY2(!colourBox(screen(), corner, Qt::white, 10).isEmpty(), "no counter in the corner");
        settle(2000);
        QVERIFY2(colourBox(screen(), corner, Qt::white, 10).isEmpty(), "the counter stays");
        // The wheel over the picture turns back.
        x.moveTo(screenRect.center());
        x.buttonDown(4);
        x.buttonUp(4);
        QM_TRY_COMPARE(slide(), 1);

        x.tap(out.toLatin1().constData());
        QM_TRY_VERIFY(!form->isFullScreen());
        QM_TRY_VERIFY(x.isMaximized(form->winId()));
        QM_TRY_COMPARE(form->geometry(), windowBefore);
        QCOMPARE(form->PageControl->currentWidget(), form->Cours);
        QM_TRY_VERIFY(form->TreeView1->isVisible() && form->PanelBas->isVisible());
        QM_TRY_COMPARE(QApplication::focusWidget(), focusBefore);
    }

    // The exam and resources tabs never go full screen.
    void noFullScreenOnOtherTabs_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::newRow("Examens") << "exams";
        QTest::newRow("Ressources") << "Autresliens";
    }

    void noFullScreenOnOtherTabs()
    {
        QFETCH(QString, tab);
        QVERIFY(open(QStringLiteral("Images")));
        QWidget *page = form->findChild<QWidget *>(tab);
        QTabBar *bar = form->PageControl->tabBar();
        x.click(bar->mapToGlobal(bar->tabRect(form->PageControl->indexOf(page)).center()));
        settle();
        QCOMPARE(form->PageControl->currentWidget(), page);
        x.tap("F11");
        settle(1000);
        QVERIFY(!form->isFullScreen());
        QVERIFY(!form->findChild<QPushButton *>(QStringLiteral("PleinEcran"))->isEnabled());
    }

    // The theme chosen on "Paramètres" colours the window, is saved, and its
    // text stands out 4.5:1 at least, as the screen shows it; the program's
    // explanation page follows it, a publisher's page keeps its colours.
    void themeColours_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<bool>("dark");
        QTest::newRow("Sombre") << "Sombre" << "sombre" << true;
        QTest::newRow("Clair") << "Clair" << "clair" << false;
    }

    void themeColours()
    {
        QFETCH(QString, shown);
        QFETCH(QString, saved);
        QFETCH(bool, dark);
        chooseTheme(shown);
        QCOMPARE(savedTheme(), saved);
        QImage shot = screen();
        struct Text {
            const char *what;
            QRect area;
        };
        // An entry that is not selected: a selection has colours of its own.
        const QListWidgetItem *entry = form->ListeDesCours->item(form->ListeDesCours->currentRow() == 0 ? 1 : 0);
        const QRect entryRect = form->ListeDesCours->visualItemRect(entry);
        const QList<Text> texts = {
            {"the list's title", onScreen(form->LabelSelection)},
            {"a course in the list",
             QRect(form->ListeDesCours->viewport()->mapToGlobal(entryRect.topLeft()), entryRect.size())},
            {"the load button", onScreen(form->ChargerCeCours).adjusted(3, 3, -3, -3)},
            {"the publisher's address", onScreen(form->Label1)},
        };
        QVERIFY(form->ChargerCeCours->isEnabled()); // a disabled control's text may be dimmer
        for (const Text &t : texts) {
            const QRgb background = dominant(shot, t.area);
            const QRgb text = textOn(shot, t.area, background);
            const QString seen = QStringLiteral("%1: %2 on %3, %4:1")
                                     .arg(QLatin1String(t.what), rgbText(text), rgbText(background))
                                     .arg(contrast(text, background), 0, 'f', 2);
            QVERIFY2(contrast(text, background) >= 4.5, qPrintable(seen));
            QVERIFY2(dark ? luminance(background) < 0.1 : luminance(background) > 0.5, qPrintable(seen));
        }

        // The program's own page for a failed load.
        form->PageControl->setCurrentWidget(form->Cours);
        settle();
        QTcpServer closed; // a port where nothing listens
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        form->BrowserCours->LoadURL(QStringLiteral("https://content.localhost:%1/absente.htm").arg(port));
        QM_TRY_VERIFY(form->BrowserCours->DocumentURL().startsWith(QLatin1String("data:"))
                      || FormHarness::evaluate(form->BrowserCours, QStringLiteral("document.title")).toString()
                             == QStringLiteral("Page non chargée"));
        settle(1000);
        shot = screen();
        const QRect view = viewOnScreen();
        const QRect explanation(view.topLeft(), QSize(view.width(), 120));
        const QRgb pageBackground = dominant(shot, explanation);
        const QRgb pageText = textOn(shot, explanation, pageBackground);
        const QString seen = QStringLiteral("explanation: %1 on %2").arg(rgbText(pageText), rgbText(pageBackground));
        QVERIFY2(dark ? luminance(pageBackground) < 0.1 : luminance(pageBackground) > 0.9, qPrintable(seen));
        QVERIFY2(contrast(pageText, pageBackground) >= 4.5, qPrintable(seen));

        // A publisher's page with no colours of its own: the engine's white.
        QVERIFY(open(QStringLiteral("Pages")));
        form->AfficheImage(slide()); // back from the explanation
        QVERIFY(course::waitForPage(form->BrowserCours, QStringLiteral(".htm")));
        settle(1000);
        const QRgb publisher = dominant(screen(), viewOnScreen());
        QVERIFY2(publisher == qRgb(255, 255, 255), qPrintable(rgbText(publisher)));
    }

    void themeBackToDesktop()
    {
        chooseTheme(QStringLiteral("Système"));
        QCOMPARE(savedTheme(), QStringLiteral("systeme"));
    }

    // The publisher's address is longer than its label: cut with "…", whole
    // in the tool tip and the accessible name.
    void publisherAddressShortened()
    {
        QLabel *label = form->Label1;
        QVERIFY(label->text().endsWith(QChar(0x2026)));
        QVERIFY(longAddress.startsWith(label->text().chopped(1)));
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
        QCOMPARE(label->toolTip(), longAddress);
        QCOMPARE(label->accessibleName(), longAddress);
    }
};

int main(int argc, char **argv)
{
    qmtest::prepareEnvironment();
    QApplication app(argc, argv);
    setApplicationIdentity();
    renderpath::applyAtStart(RenderPathSetting::Auto);
    TestComfort tc;
    QTEST_SET_MAIN_SOURCE_PATH
    const int rc = QTest::qExec(&tc, argc, argv);
    qmtest::shutdown();
    return rc;
}

#include "tst_comfort.moc"
