// An R-tree of the bounds of the lines of a network operation, each with a
// key that orders them (list or queue order): the operations ask it for the
// lines whose bounds meet a box and then visit those in key order, which
// gives the answers of a scan in that order at a fraction of the work.
#pragma once

#include "NetworkGeometry.h"

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace spatial {

template <class T>
class BoxIndex {
public:
    using Point = boost::geometry::model::point<double, 2, boost::geometry::cs::cartesian>;
    using Rect = boost::geometry::model::box<Point>;
    struct Entry {
        Rect rect;
        double key;
        T item;
    };

    // Only boxes of finite numbers that are not empty can be stored; the
    // caller keeps the others aside.
    static bool Storable(const Box& b)
    {
        return std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1) &&
               b.x0 <= b.x1 && b.y0 <= b.y1;
    }
    // False, storing nothing, for a box that cannot be stored.
    bool Insert(const Box& b, double key, T item)
    {
        if (!Storable(b)) return false;
        m_tree.insert(Entry{ToRect(b), key, item});
        return true;
    }
    void Remove(const Box& b, double key, T item)
    {
        if (Storable(b)) m_tree.remove(Entry{ToRect(b), key, item});
    }
    // The items whose boxes meet the box, in key order.
    void Query(const Box& b, std::vector<std::pair<double, T>>& out) const
    {
        out.clear();
        if (!Storable(b)) return;
        m_found.clear();
        m_tree.query(boost::geometry::index::intersects(ToRect(b)), std::back_inserter(m_found));
        for (const Entry& e : m_found) out.emplace_back(e.key, e.item);
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& c) { return a.first < c.first; });
    }
    std::size_t Size() const { return m_tree.size(); }

private:
    static Rect ToRect(const Box& b) { return Rect(Point(b.x0, b.y0), Point(b.x1, b.y1)); }
    struct Indexable {
        using result_type = const Rect&;
        const Rect& operator()(const Entry& e) const { return e.rect; }
    };
    struct Equal {
        bool operator()(const Entry& a, const Entry& b) const
        {
            return a.key == b.key && a.item == b.item && boost::geometry::equals(a.rect, b.rect);
        }
    };
    boost::geometry::index::rtree<Entry, boost::geometry::index::quadratic<16>, Indexable, Equal> m_tree;
    mutable std::vector<Entry> m_found;
};

}  // namespace spatial
