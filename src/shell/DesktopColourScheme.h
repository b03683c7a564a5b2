#pragma once
// Whether the desktop asks for dark colours: the freedesktop settings portal's
// "color-scheme" (GNOME, KDE and others publish it there), read without
// waiting and followed as it changes. Qt 6.4 takes a dark palette from a few
// desktops only; the window's "systeme" theme follows this as well.
#include <QDBusVariant>
#include <QObject>

class DesktopColourScheme : public QObject {
    Q_OBJECT
public:
    enum class Scheme { Unknown, Light, Dark };

    explicit DesktopColourScheme(QObject *parent = nullptr);
    Scheme scheme() const { return scheme_; }

signals:
    void changed();

private slots:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void take(const QVariant &value);

    Scheme scheme_ = Scheme::Unknown;
};
