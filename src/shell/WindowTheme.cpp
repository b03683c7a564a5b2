/*
 * Turns a theme choice into an application-wide palette and answers questions about the colours in
 * force. The stored preference becomes a Choice in fromPreference, and apply remembers it with the
 * desktop's wish, sets the palette and then refreshes widgets that have a style sheet. The colour
 * queries read the application's current palette rather than the remembered choice, so they also
 * hold when the desktop decides. Two file-level variables are the only state, and apply is the
 * only writer.
 */
#include "shell/WindowTheme.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QWidget>

namespace theme {
namespace {

// These starting values describe an untouched application, so a first apply(Desktop, false)
// returns early and leaves the platform's palette alone.
Choice chosen = Choice::Desktop;
bool desktopDark = false;

QPalette darkPalette()
{
    // Light grey text on dark greys: 10:1 and more; the selection 5.5:1.
    QPalette p;
    const QColor text(0xee, 0xee, 0xee);
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa0));
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(0xff, 0x8a, 0x8a));
    p.setColor(QPalette::ToolTipBase, QColor(0x3a, 0x3a, 0x3a));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x65, 0xca));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    p.setColor(QPalette::LinkVisited, QColor(0xc5, 0x8a, 0xf9));
    p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    p.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x40));
    p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x30));
    p.setColor(QPalette::Dark, QColor(0x1a, 0x1a, 0x1a));
    p.setColor(QPalette::Shadow, Qt::black);
    // The calls above set a role for every colour group at once, so this greying of the Disabled
    // group has to come after them or it would be overwritten.
    const QColor disabled(0x80, 0x80, 0x80);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

QPalette lightPalette()
{
    // The style's own light colours, with a selection dark enough for white
    // text (6.4:1; Fusion's is 3.7:1).
    QPalette p = QApplication::style()->standardPalette();
    p.setColor(QPalette::Highlight, QColor(0x1f, 0x5f, 0xa8));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

// Widgets under a style sheet (the tab control's) took their palette when the
// sheet polished them and do not follow a new application palette: polished
// again, they do.
void repolishStyledWidgets()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        QList<QWidget *> widgets = top->findChildren<QWidget *>();
        // findChildren returns descendants only, so the window itself is added by hand.
        widgets.prepend(top);
        for (QWidget *w : std::as_const(widgets)) {
            const QString sheet = w->styleSheet();
            if (sheet.isEmpty())
                continue;
            // The sheet was copied above because this call empties it. Clearing and then setting
            // it again is what makes the style polish the widget afresh.
            w->setStyleSheet(QString());
            w->setStyleSheet(sheet);
        }
    }
}

} // namespace

Choice fromPreference(const QString &value)
{
    // Case and surrounding blanks do not matter: " Sombre " still selects the dark theme.
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("clair"))
        return Choice::Light;
    if (v == QLatin1String("sombre"))
        return Choice::Dark;
    return Choice::Desktop;
}

QString preferenceValue(Choice choice)
{
    switch (choice) {
    case Choice::Light: return QStringLiteral("clair");
    case Choice::Dark: return QStringLiteral("sombre");
    case Choice::Desktop: break;
    }
    return QStringLiteral("systeme");
}

void apply(Choice choice, bool desktopPrefersDark)
{
    // Both values are compared, so a change in the desktop's wish alone gets through while the
    // choice stays Desktop.
    if (choice == chosen && desktopPrefersDark == desktopDark)
        return; // a palette change repaints the whole window
    chosen = choice;
    desktopDark = desktopPrefersDark;
    switch (choice) {
    case Choice::Light: QApplication::setPalette(lightPalette()); break;
    case Choice::Dark: QApplication::setPalette(darkPalette()); break;
    case Choice::Desktop:
        // An empty palette takes every colour from the platform's, as at start.
        QApplication::setPalette(QPalette());
        // The order matters: isDark reads the palette set just above, so this asks whether the
        // platform's own colours are already dark, and replaces them only when they are not.
        if (desktopPrefersDark && !isDark())
            QApplication::setPalette(darkPalette());
        break;
    }
    // Must follow the palette change, since the widgets pick up whatever palette is in force when
    // they are polished.
    repolishStyledWidgets();
}

Choice current()
{
    return chosen;
}

bool isDark()
{
    const QPalette p = QApplication::palette();
    // With the dark palette this compares 43 with 238 and gives true; equal lightness counts as
    // light.
    return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
}

QColor addressColour()
{
    return isDark() ? QApplication::palette().color(QPalette::WindowText) : QColor(Qt::black);
}

QString ownPageBody()
{
    if (!isDark())
        return QStringLiteral("<body bgcolor=\"white\">");
    // These repeat the Base and Text colours of darkPalette as literals, so a change there has to
    // be made here as well.
    return QStringLiteral("<body style=\"background-color: #1e1e1e; color: #eeeeee\">");
}

} // namespace theme
