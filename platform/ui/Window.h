#pragma once
// A top-level window with a title, a content view and a first responder (the widget with the focus).
#include <QMainWindow>
#include <QRect>
#include <QString>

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
    // Moves and resizes the window so that its outer frame becomes `frame`.
    void setFrame(const QRect& frame);

    // Gives `responder` the keyboard focus; returns whether it can take it.
    bool makeFirstResponder(QWidget* responder);
    QWidget* firstResponder() const;
};
