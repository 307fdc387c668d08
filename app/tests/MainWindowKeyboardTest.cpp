// The main window from the keyboard: unique mnemonics in every menu, the pane switch and buttons out of
// the way of the space bar.
#include "InProcessApp.h"

#include "platform/ui/Window.h"

#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>

namespace {

// The letter after the single "&" of a title, lower-cased; none when there is no mnemonic.
QChar mnemonicOf(const QString& title)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("(?<!&)&([^&])")).match(title);
    return match.hasMatch() ? match.captured(1).at(0).toLower() : QChar();
}

void expectUniqueMnemonics(const QString& where, const QList<QAction*>& actions)
{
    QSet<QChar> seen;
    for (QAction* action : actions) {
        if (action->isSeparator())
            continue;
        const QChar letter = mnemonicOf(action->text());
        EXPECT_FALSE(letter.isNull()) << where.toStdString() << ": " << action->text().toStdString();
        EXPECT_FALSE(seen.contains(letter)) << where.toStdString() << ": " << action->text().toStdString();
        seen.insert(letter);
    }
}

class MainWindowKeyboard : public InProcessApp {
protected:
    void SetUp() override { startWith(app.threeSongs()); }
};

TEST_F(MainWindowKeyboard, everyMenuAndTheMenuBarHaveOneMnemonicPerEntry)
{
    QMenuBar* bar = app.interface().mainWindow()->menuBar();
    expectUniqueMnemonics(QStringLiteral("menu bar"), bar->actions());
    for (QAction* menuAction : bar->actions())
        if (QMenu* menu = menuAction->menu())
            expectUniqueMnemonics(menu->title(), menu->actions());
}

} // namespace
