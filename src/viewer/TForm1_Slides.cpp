// Showing a slide by number, and the slide scroll bar's range and moves.
#include "common/Errors.h"
#include "common/TextRules.h"
#include "course/LineFiles.h"
#include "shell/ErrorReport.h"
#include "browser/TChromium.h"
#include "shell/TForm1.h"
#include "viewer/SlideFit.h"
#include "viewer/SlidePaintHold.h"
#include "viewer/SlidePosition.h"
#include "viewer/SlidesAhead.h"

#include <QSignalBlocker>

QString TForm1::GetURLListeSlides(qint32 N) const
{
    return linefiles::slideListAddress(*this, N);
}

QString TForm1::slideAddress(qint32 N) const
{
    // A links file loaded after the slide list releases it: the links file wins
    // and the slides follow the fixed naming rule.
    // A PDF document's address carries the viewer's open parameters (SlideFit).
    return slidefit::shownAddress(AvecListeSlides && ListeSlides ? GetURLListeSlides(N)
                                                                 : linefiles::fixedSlideAddress(*this, N));
}

void TForm1::AfficheImage(qint32 N)
{
    if (N < MinSlide || N > MaxSlides)
        return;
    const QString address = slideAddress(N);
    DiapFile = qm::fileNamePart(address);
    const QString url = MakeServerUrl(address);
    if (slidesAhead_ && slidesAhead_->needsCheck(url))
        BrowserCours->LoadURLChecked(url);
    else
        BrowserCours->LoadURL(url);
    if (slidesAhead_)
        slidesAhead_->slideRequested(url);
    if (BrowserCours->Initialized())
        slidePaintHold_->navigationStarted();
    NumDiapo = N;
    slideShownForProgress();
    numslide->setText(QString::number(NumDiapo) + QStringLiteral(" / ") + QString::number(MaxSlides));
    // Repainted with the window's next paint, not forced now: a forced paint
    // composes the whole window, browsers included, before the navigation
    // just started can send its request.
    TreeView1->update();
}

void TForm1::SetScrollBarParams(qint32 position, qint32 min, qint32 max, qint32 pageSize)
{
    if (max < min)
        throw EScrollBarError(QStringLiteral("ScrollBar property out of range"));
    const int before = ScrollBar1->value();
    {
        // One operation: the range must not move the position on its own first.
        const QSignalBlocker block(ScrollBar1);
        ScrollBar1->setRange(min, max);
        ScrollBar1->setPageStep(pageSize);
        ScrollBar1->setValue(position);
    }
    if (ScrollBar1->value() != before)
        ScrollBar1Change();
}

void TForm1::QueueSlideMove(int delta)
{
    postToMainThread(this, [this, delta] {
        guarded([this, delta] { viewer::setSlidePosition(*this, qint64(ScrollBar1->value()) + delta); });
    });
}

namespace viewer {

void setSlidePosition(TForm1 &form, qint64 position)
{
    QScrollBar *bar = form.ScrollBar1;
    const int target = int(qBound(qint64(bar->minimum()), position, qint64(bar->maximum())));
    if (target == bar->value())
        return;
    {
        const QSignalBlocker block(bar);
        bar->setValue(target);
    }
    form.ScrollBar1Change();
}

} // namespace viewer
