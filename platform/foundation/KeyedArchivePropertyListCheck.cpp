/*
 * Walks the object graph of a binary property list straight from its bytes, without building the
 * objects. The trailer is read first, because its numbers bound the later reads, so readTrailer
 * must succeed before references is called. The walk is a depth-first search that keeps its own
 * stack in `path`. A finished object is not walked again: its recorded height and node count are
 * used for each further reference to it.
 */
#include "platform/foundation/KeyedArchivePropertyListCheck.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr size_t kHeaderSize = 8;
constexpr size_t kTrailerSize = 32;

struct Trailer {
    unsigned offsetSize = 0;
    unsigned referenceSize = 0;
    uint64_t objectCount = 0;
    uint64_t topObject = 0;
    uint64_t offsetTableStart = 0;
};

uint64_t readBigEndian(const uint8_t* bytes, unsigned size)
{
    uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

class PropertyListGraph {
public:
    explicit PropertyListGraph(const QByteArray& data)
        : bytes_(reinterpret_cast<const uint8_t*>(data.constData()))
        , size_(static_cast<size_t>(data.size()))
    {
    }

    bool readTrailer()
    {
        if (size_ < kHeaderSize + kTrailerSize)
            return false;
        const uint8_t* trailer = bytes_ + size_ - kTrailerSize;
        // The trailer's first six bytes are not looked at; two one-byte sizes and three eight-byte
        // numbers fill the rest.
        t_.offsetSize = trailer[6];
        t_.referenceSize = trailer[7];
        t_.objectCount = readBigEndian(trailer + 8, 8);
        t_.topObject = readBigEndian(trailer + 16, 8);
        t_.offsetTableStart = readBigEndian(trailer + 24, 8);
        const uint64_t tableEnd = size_ - kTrailerSize;
        // The order matters: the offset size is known to be nonzero before it divides, and the
        // table start to lie no later than the trailer before it is subtracted. In a 100-byte file
        // the trailer starts at 68, so a table at 60 with two-byte offsets has room for four
        // objects.
        return t_.offsetSize >= 1 && t_.offsetSize <= 8 && t_.referenceSize >= 1 && t_.referenceSize <= 8
            && t_.objectCount >= 1 && t_.topObject < t_.objectCount && t_.offsetTableStart >= kHeaderSize
            && t_.offsetTableStart <= tableEnd && t_.objectCount <= (tableEnd - t_.offsetTableStart) / t_.offsetSize;
    }

    uint64_t objectCount() const { return t_.objectCount; }
    uint64_t topObject() const { return t_.topObject; }

    // The objects a container refers to (none for other objects); false when the object is damaged.
    bool references(uint64_t object, std::vector<uint64_t>& result) const
    {
        result.clear();
        // `object` must be below the object count; the top object and each target handed out below
        // have passed that test.
        const uint64_t offset = readBigEndian(bytes_ + t_.offsetTableStart + object * t_.offsetSize, t_.offsetSize);
        if (offset < kHeaderSize || offset >= t_.offsetTableStart)
            return false;
        const uint8_t marker = bytes_[offset];
        const unsigned kind = marker >> 4;
        if (kind != 0xA && kind != 0xC && kind != 0xD)
            return true;
        uint64_t cursor = offset + 1;
        uint64_t count = marker & 0x0F;
        if (count == 0x0F && !readCount(cursor, count))
            return false;
        // A dictionary marked 0xD3 has three keys and three values, so six references; at two
        // bytes each they need twelve bytes before the offset table.
        const uint64_t referenceCount = kind == 0xD ? count * 2 : count;
        if (kind == 0xD && count > UINT64_MAX / 2)
            return false;
        if (referenceCount > (t_.offsetTableStart - cursor) / t_.referenceSize)
            return false;
        result.reserve(static_cast<size_t>(referenceCount));
        for (uint64_t i = 0; i < referenceCount; ++i) {
            const uint64_t target = readBigEndian(bytes_ + cursor + i * t_.referenceSize, t_.referenceSize);
            if (target >= t_.objectCount)
                return false;
            result.push_back(target);
        }
        return true;
    }

private:
    // A count too large for the marker's nibble follows as an integer object.
    bool readCount(uint64_t& cursor, uint64_t& count) const
    {
        if (cursor >= t_.offsetTableStart)
            return false;
        const uint8_t marker = bytes_[cursor++];
        if ((marker >> 4) != 0x1 || (marker & 0x0F) > 3)
            return false;
        // The low nibble is a power of two: 0x11 announces a two-byte count and 0x13, the largest
        // accepted, an eight-byte one, which still fits the result.
        const unsigned width = 1u << (marker & 0x0F);
        if (width > t_.offsetTableStart - cursor)
            return false;
        count = readBigEndian(bytes_ + cursor, width);
        cursor += width;
        return true;
    }

    const uint8_t* bytes_;
    size_t size_;
    Trailer t_;
};

} // namespace

bool isSafeBinaryPropertyList(const QByteArray& data, size_t maximumDepth)
{
    PropertyListGraph graph(data);
    if (!graph.readTrailer())
        return false;
    enum : uint8_t { Unvisited, OnPath, Done };
    std::vector<uint8_t> state(static_cast<size_t>(graph.objectCount()), Unvisited);
    // Height of each finished object: the longest chain of containers below and including it.
    std::vector<uint8_t> height(static_cast<size_t>(graph.objectCount()), 0);
    // Nodes of each finished object once its shared children are copied out, as libplist builds it.
    // A writer shares only leaves, so a sound file expands to no more nodes than it has bytes; containers
    // that share containers double with each level.
    const uint64_t maximumNodes = static_cast<uint64_t>(data.size());
    std::vector<uint64_t> expandedNodes(static_cast<size_t>(graph.objectCount()), 0);
    struct Step {
        uint64_t object;
        std::vector<uint64_t> children;
        size_t next = 0;
    };
    std::vector<Step> path;
    // Each object on the path counts as one level, leaves included, so an array holding one number
    // needs a depth of two.
    auto enter = [&](uint64_t object) {
        Step step{object, {}};
        if (!graph.references(object, step.children))
            return false;
        state[object] = OnPath;
        path.push_back(std::move(step));
        return path.size() <= maximumDepth;
    };
    if (!enter(graph.topObject()))
        return false;
    while (!path.empty()) {
        Step& step = path.back();
        if (step.next == step.children.size()) {
            uint8_t tallest = 0;
            uint64_t nodes = 1;
            for (uint64_t child : step.children) {
                tallest = std::max(tallest, height[child]);
                nodes += expandedNodes[child];
                // Tested after each addition, so the sum stays within twice the limit and cannot
                // wrap. An array that names one single-leaf array twice counts 1 + 2 + 2 = 5
                // nodes, though only three objects are stored.
                if (nodes > maximumNodes)
                    return false;
            }
            height[step.object] = static_cast<uint8_t>(tallest + 1);
            expandedNodes[step.object] = nodes;
            state[step.object] = Done;
            path.pop_back();
            continue;
        }
        // The child is copied and the position moved on before `enter`, whose push_back may
        // reallocate `path` and leave `step` dangling.
        const uint64_t child = step.children[step.next++];
        if (state[child] == OnPath)
            return false;
        if (state[child] == Done) {
            // With three objects on the path and a finished child of height two, the chain is five
            // deep.
            if (path.size() + height[child] > maximumDepth)
                return false;
            continue;
        }
        if (!enter(child))
            return false;
    }
    return true;
}
