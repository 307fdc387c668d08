#pragma once
// A modal alert: a message, an informative text, a style and buttons in the order they were added.
// runModal() shows a real QMessageBox titled with the application's name (answered by the
// ScriptedModalResponder when one is installed) and returns the pressed button: AlertFirstButtonReturn for
// the first, + 1 for each further one.
#include <QString>
#include <QStringList>

enum class AlertStyle { Warning = 0, Informational = 1, Critical = 2 };

inline constexpr int AlertFirstButtonReturn = 1000;
inline constexpr int AlertSecondButtonReturn = 1001;
inline constexpr int AlertThirdButtonReturn = 1002;

class Alert {
public:
    QString messageText() const { return messageText_; }
    void setMessageText(const QString& text) { messageText_ = text; }
    QString informativeText() const { return informativeText_; }
    void setInformativeText(const QString& text) { informativeText_ = text; }
    AlertStyle alertStyle() const { return style_; }
    void setAlertStyle(AlertStyle style) { style_ = style; }

    void addButtonWithTitle(const QString& title) { buttonTitles_.append(title); }
    // The first button does what cannot be undone: Return and Escape press the last button (Cancel)
    // instead, so that only a deliberate click does it.
    void setDestructive(bool destructive) { destructive_ = destructive; }
    bool isDestructive() const { return destructive_; }
    // The button that Return presses: the first, or the last of a destructive question (0-based).
    int defaultButtonIndex() const;
    // The titles in order; an alert without buttons shows the single default button "OK".
    QStringList buttonTitles() const;

    int runModal() const;

private:
    QString messageText_;
    QString informativeText_;
    AlertStyle style_ = AlertStyle::Warning;
    QStringList buttonTitles_;
    bool destructive_ = false;
};
