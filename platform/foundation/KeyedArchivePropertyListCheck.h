#pragma once
// A structural check of a binary property list before libplist parses it. libplist follows nested
// containers by recursion without a depth limit, so a small hostile file of deeply nested arrays would
// overflow the stack, and it copies a container out for every reference to it, so a few hundred bytes of
// arrays that share arrays would grow into gigabytes; this check walks the object graph without
// recursion and refuses such input.
#include <QByteArray>

#include <cstddef>

// True when `data` has a sound trailer and offset table, every container's references stay inside the
// archive, no container contains itself, no chain of containers is deeper than `maximumDepth` and the
// tree libplist would build has no more nodes than `data` has bytes.
bool isSafeBinaryPropertyList(const QByteArray& data, size_t maximumDepth);
