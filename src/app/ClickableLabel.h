#pragma once
// A label that works as a button: the picture boxes of the support links and the category tab's
// retry note. It takes the keyboard focus with Tab, shows it with a frame, and Space, Enter or a
// left click activate it.

#include <QLabel>

namespace vantrel {

class ClickableLabel : public QLabel {
    Q_OBJECT

public:
    explicit ClickableLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vantrel
