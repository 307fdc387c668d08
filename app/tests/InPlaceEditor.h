#pragma once
// Opens a table cell's in-place editor as the user does: a double click through the table's window.
#include "platform/ui/TableView.h"
#include "tests/support/EventLoop.h"

#include <QLineEdit>
#include <QTest>

// The open editor, or none when the double click opened none.
inline QLineEdit* openInPlaceEditor(TableView* table, long row, int column)
{
    const QRect cell = table->visualRect(table->model()->index(int(row), column));
    QWidget* window = table->window();
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, table->viewport()->mapTo(window, cell.center()));
    QLineEdit* editor = nullptr;
    testsupport::runEventLoopUntil([&] {
        editor = table->viewport()->findChild<QLineEdit*>();
        return editor && editor->isVisible();
    });
    return editor;
}

// Replaces the editor's whole text by `text`, ends the edit with Return and waits for the editor to close.
inline bool typeIntoInPlaceEditor(TableView* table, QLineEdit* editor, const QString& text)
{
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    return testsupport::runEventLoopUntil([&] { return !table->viewport()->findChild<QLineEdit*>(); });
}
