#pragma once
// A 5-pixel bar that resizes the widget on its right (the chapter tree) when
// dragged, the tree keeping a fixed width otherwise.
#include <QPointer>
#include <QWidget>

class TSplitter : public QWidget {
    Q_OBJECT
public:
    explicit TSplitter(QWidget *parent = nullptr);
    void setControl(QWidget *resized) { control_ = resized; }

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    QPointer<QWidget> control_;
    int pressX_ = 0;
    int startWidth_ = 0;
};
