#pragma once
// The theme control of the "Paramètres" tab and the preference behind it
// ([General] Theme in pref_user.ini). A choice applies at once and is written
// at once; the preference read at start applies before the window shows.
// Besides the palette, the window's few controls with colours of their own
// (the publisher's address, the red cancel cross) take the theme's.
#include <QObject>
#include <functional>

class DesktopColourScheme;
class QComboBox;
class TForm1;

class ThemeSetting : public QObject {
    Q_OBJECT
public:
    explicit ThemeSetting(TForm1 &form);

    // The preference as read from the file: applied, not written back.
    void preferenceRead(const QString &value);
    // How a choice reaches the preference file.
    void setWriter(std::function<void(const QString &value)> write) { write_ = std::move(write); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyChoice(int index);
    void colourOwnControls();

    TForm1 &form_;
    QComboBox *box_;
    DesktopColourScheme *desktop_;
    std::function<void(const QString &)> write_;
};
