#pragma once
// A preferences window: one window whose toolbar switches between registered panes, cross-fading from
// one pane to the next and resizing the window to the pane shown.
//
// Each time the window is shown the list of panes is emptied, the subclass's setupToolbar() registers
// them again (addView), and the first registered pane is shown. A pane registered under a label gets a
// toolbar item with that label and the image resource "<label>.png" of the application's bundle.
#include "Window.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QAction;
class QActionGroup;
class QParallelAnimationGroup;
class QToolBar;

class PreferencesWindowController : public QObject {
    Q_OBJECT
public:
    explicit PreferencesWindowController(QObject* parent = nullptr);
    ~PreferencesWindowController() override;

    Window* window() const { return window_.get(); }

    // Empties the panes, has the subclass set up the toolbar, shows the first pane and brings the window up.
    void showWindow(QObject* sender = nullptr);

    // Registers `view` as a pane under `label`; the window takes it over. A label registered again
    // replaces its pane.
    void addView(QWidget* view, const QString& label);

    // Shows the pane registered under `label`, cross-fading when `animate`; an unknown label does nothing.
    void displayViewForLabel(const QString& label, bool animate = true);

    QStringList labels() const;
    QString currentLabel() const { return currentLabel_; }
    QWidget* currentView() const;
    QToolBar* toolbar() const { return toolbar_; }
    QAction* toolbarItem(const QString& label) const;
    bool isFading() const;

    // Length of the cross-fade.
    void setFadeDuration(int milliseconds) { fadeDuration_ = milliseconds; }

protected:
    // Registers the panes; called each time the window is shown, after the panes were emptied.
    virtual void setupToolbar() = 0;

private:
    struct Pane {
        QString label;
        QPointer<QWidget> view;
        QAction* item = nullptr;
    };
    const Pane* paneWithLabel(const QString& label) const;
    void removeAllPanes();
    void resizeWindowTo(QWidget* view);
    void crossFade(QWidget* from, QWidget* to);
    void finishFade();

    std::unique_ptr<Window> window_;
    QWidget* contentView_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QActionGroup* toolbarItems_ = nullptr;
    QList<Pane> panes_;
    QString currentLabel_;
    QPointer<QWidget> fadingOut_;
    QPointer<QParallelAnimationGroup> fade_;
    int fadeDuration_ = 200;
};
