#pragma once
// A top-level window with a title, a content view and a first responder (the widget with the focus).
#include <QMainWindow>
#include <QRect>
#include <QString>

#include <optional>

class Window : public QMainWindow {
    Q_OBJECT
public:
    explicit Window(QWidget* parent = nullptr);

    QString title() const { return windowTitle(); }
    void setTitle(const QString& title) { setWindowTitle(title); }

    QWidget* contentView() const { return centralWidget(); }
    void setContentView(QWidget* view) { setCentralWidget(view); }

    // The outer frame in screen coordinates (y grows downwards).
    QRect frame() const { return frameGeometry(); }
    // Moves and resizes the window so that its outer frame becomes `frame`. Before the window manager has
    // framed the window the frame's size is not known yet: the frame is set again once it is, so that the
    // window has the asked size with its title bar, as after any later call.
    void setFrame(const QRect& frame);

    // Gives `responder` the keyboard focus; returns whether it can take it.
    bool makeFirstResponder(QWidget* responder);
    QWidget* firstResponder() const;

protected:
    bool event(QEvent* event) override;

private:
    bool isFramed() const { return frameGeometry().size() != geometry().size(); }

    std::optional<QRect> frameBeforeFraming_;
};
