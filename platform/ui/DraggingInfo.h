#pragma once
// What a drop destination learns about a drag: its pasteboard, where it comes from and where it is.
#include "Pasteboard.h"

#include <QObject>
#include <QPoint>

// Where a drop lands relative to a row: on it, or above it (between it and the row before).
enum class DropOperation { On = 0, Above = 1 };

// Drag operations as flags; None refuses a drop.
enum DragOperation : unsigned {
    DragOperationNone = 0,
    DragOperationCopy = 1,
    DragOperationLink = 2,
    DragOperationGeneric = 4,
    DragOperationPrivate = 8,
    DragOperationMove = 16,
    DragOperationDelete = 32,
    DragOperationEvery = 0xFFFFFFFFu,
};

struct DraggingInfo {
    Pasteboard pasteboard;
    // The widget the drag started in (a TableView for rows dragged out of a table), or none for a drag
    // from another application.
    QObject* draggingSource = nullptr;
    // In the destination's viewport coordinates.
    QPoint draggingLocation {};
};
