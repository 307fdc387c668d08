#pragma once
// A structural check of a binary property list before libplist parses it. libplist follows nested
// containers by recursion without a depth limit, so a small hostile file of deeply nested arrays would
// overflow the stack; this check walks the object graph without recursion and refuses such input.
#include <QByteArray>

#include <cstddef>

// True when `data` has a sound trailer and offset table, every container's references stay inside the
// archive, no container contains itself and no chain of containers is deeper than `maximumDepth`.
bool isSafeBinaryPropertyList(const QByteArray& data, size_t maximumDepth);
