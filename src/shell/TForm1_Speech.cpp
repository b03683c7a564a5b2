// What a screen reader says beside the focus: where the learner is at each
// slide turn and as the focus comes to the slide, the catalogue's explanation
// as it appears, a download's start and end, and the status line once it has
// settled on a text (loading percentages left out).
#include "course/CatalogueProblem.h"
#include "shell/StatusLine.h"
#include "access/ScreenReaderNotice.h"
#include "shell/TForm1.h"

#include <QApplication>

void TForm1::setupSpeech()
{
    screenReaderNotice_ = new ScreenReaderNotice(this);
    statusLine_->setListener(
        [this](const QString &text) { screenReaderNotice_->sayWhenSettled(text); });
    catalogueProblem_->setOnShown([this](const QString &explanation) {
        speak(explanation + QStringLiteral("\n") + Reessayer->accessibleName() + QStringLiteral(" bouton"));
    });
    // The focus coming into a page from another control (F6, Tab, a click):
    // screen readers say nothing of a page that takes the focus as a whole,
    // and the slide's page has no word for which slide it is. Not when the
    // focus comes back from nowhere, as when the engine swaps the page's
    // widget at a turn that has just been said.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        for (QWidget *host : {CEFWindowParent3, CEFWindowParent1, CEFWindowParent2}) {
            const auto in = [host](const QWidget *w) { return w && (w == host || host->isAncestorOf(w)); };
            if (!old || !in(now) || in(old))
                continue;
            if (host != CEFWindowParent3)
                speak(host->accessibleName());
            else if (NumDiapo >= MinSlide && MaxSlides > 0)
                speak(slideWhereabouts());
        }
    });
}

void TForm1::speak(const QString &text)
{
    screenReaderNotice_->say(text);
}

QString TForm1::slideWhereabouts() const
{
    QString text = QStringLiteral("Diapositive %1 sur %2").arg(NumDiapo).arg(MaxSlides);
    if (const QTreeWidgetItem *chapter = TreeView1->currentItem(); chapter && !chapter->text(0).trimmed().isEmpty())
        text += QStringLiteral(", ") + chapter->text(0).trimmed();
    return text;
}

void TForm1::announceSlide()
{
    // Only where the slide is in front: a course loading behind another tab turns no page the learner sees.
    if (PageControl->currentWidget() == Cours)
        speak(slideWhereabouts());
}
