/*
 * Builds the theme box in the settings panel and turns its current entry into the window's
 * colours. A choice by the user, a change of the desktop's scheme and the preference read from the
 * file all go through applyChoice(), but only the user's choice is passed to write_. Each entry
 * carries its preference text as item data, so the French captions can change without touching the
 * file.
 */
#include "settings/TForm1_Theme.h"

#include "shell/DesktopColourScheme.h"
#include "shell/TForm1.h"
#include "shell/WindowTheme.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QAbstractItemView>
#include <QSignalBlocker>

ThemeSetting::ThemeSetting(TForm1 &form)
    : QObject(&form), form_(form), desktop_(new DesktopColourScheme(this))
{
    // Between the load button and the proxy button, under the course list.
    auto *label = new QLabel(QStringLiteral("&Thème :"), form.Pparametres);
    label->setObjectName(QStringLiteral("LabelTheme"));
    label->setGeometry(180, 346, 52, 30);
    box_ = new QComboBox(form.Pparametres);
    box_->setObjectName(QStringLiteral("ChoixTheme"));
    box_->setGeometry(234, 348, 160, 26);
    box_->addItem(QStringLiteral("Système"), theme::preferenceValue(theme::Choice::Desktop));
    box_->addItem(QStringLiteral("Clair"), theme::preferenceValue(theme::Choice::Light));
    box_->addItem(QStringLiteral("Sombre"), theme::preferenceValue(theme::Choice::Dark));
    box_->setAccessibleName(QStringLiteral("Thème"));
    box_->view()->setAccessibleName(QStringLiteral("Thème")); // its drop-down list, as a screen reader meets it
    box_->setToolTip(QStringLiteral("Couleurs de la fenêtre : celles du bureau, claires ou sombres"));
    // The buddy gives the "&T" of the label its effect: Alt+T moves the focus to the box.
    label->setBuddy(box_);
    // activated comes only from the user, not from setCurrentIndex(). Until setWriter() is called
    // a choice is applied without being stored.
    connect(box_, &QComboBox::activated, this, [this](int index) {
        applyChoice(index);
        if (write_)
            write_(box_->itemData(index).toString());
    });
    // The entry stays the same and only the desktop's scheme is new, so nothing is written.
    connect(desktop_, &DesktopColourScheme::changed, this, [this] { applyChoice(box_->currentIndex()); });
    colourOwnControls();
    // The desktop's colours may change while the program runs.
    form.installEventFilter(this);
}

bool ThemeSetting::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &form_ && event->type() == QEvent::PaletteChange)
        colourOwnControls();
    return false;
}

void ThemeSetting::preferenceRead(const QString &value)
{
    // The value goes through Choice and back first, so that the search uses the spelling the
    // entries were given.
    const int index = box_->findData(theme::preferenceValue(theme::fromPreference(value)));
    const QSignalBlocker block(box_);
    box_->setCurrentIndex(index);
    applyChoice(index);
}

void ThemeSetting::applyChoice(int index)
{
    theme::apply(theme::fromPreference(box_->itemData(index).toString()),
                 desktop_->scheme() == DesktopColourScheme::Scheme::Dark);
    // Must follow theme::apply(), since the colours below are picked by asking the theme now in
    // force.
    colourOwnControls();
}

void ThemeSetting::colourOwnControls()
{
    const bool dark = theme::isDark();
    // Starts from the label's present palette, so that only the text colour is replaced.
    QPalette pal = form_.Label1->palette();
    pal.setColor(QPalette::WindowText, theme::addressColour());
    form_.Label1->setPalette(pal);
    // Red that stays readable on the button: 5.5:1 on light grey, 5:1 on dark grey.
    form_.Butcanceldownload->setStyleSheet(dark ? QStringLiteral("color: #ff8a8a;") : QStringLiteral("color: #c00000;"));
}
