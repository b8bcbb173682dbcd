/*
 * Keeps the first and last points of the chains in a slot array searchable by position. Each end
 * is stored under a code, slot * 2 for the first point and slot * 2 + 1 for the last, so slot 3
 * owns codes 6 and 7 and code / 2 gives the slot back. The constructor indexes the whole array;
 * after that, Update takes a slot's remembered ends out and reads the slot again. Exact queries
 * use the hash and tolerance queries the tree, so both must hold the same ends. The slot array is
 * held by reference and must outlive the index.
 */
#include "ChainEndIndex.h"

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using TreePoint = bg::model::point<double, 2, bg::cs::cartesian>;
using TreeBox = bg::model::box<TreePoint>;
using TreeValue = std::pair<TreePoint, std::uint32_t>;

TreeValue ToTree(CPoint p, std::uint32_t code) { return TreeValue(TreePoint(p.x, p.y), code); }

}  // namespace

struct CChainEndIndex::Tree {
    bgi::rtree<TreeValue, bgi::quadratic<16>> tree;
};

CChainEndIndex::CChainEndIndex(const CArray<CVectorResultItem*>& chainSlots, bool withTree)
    : m_slots(chainSlots), m_withTree(withTree)
{
    const int n = static_cast<int>(chainSlots.GetSize());
    m_ends.resize(static_cast<std::size_t>(n));
    // Both vectors get their size here and never grow, so Update ignores slots appended to the
    // array later.
    m_chainAt.resize(static_cast<std::size_t>(n), nullptr);
    m_at.reserve(static_cast<std::size_t>(n) * 2);
    std::vector<Value> values;
    if (withTree) values.reserve(static_cast<std::size_t>(n) * 2);
    for (int slot = 0; slot < n; ++slot) {
        const CVectorResultItem* chain = chainSlots.GetAt(slot);
        if (!chain) continue;
        m_chainAt[static_cast<std::size_t>(slot)] = chain;
        // Slots are visited in ascending order, so each list starts out sorted, which SlotOf
        // relies on. An empty chain is listed too, although it has no ends.
        m_slotsOf[chain].push_back(slot);
        // The tree does not exist yet, so its entries must go to the bulk list.
        Insert(slot, withTree ? &values : nullptr);
    }
    // the tree is packed at once rather than grown entry by entry
    if (withTree) {
        std::vector<TreeValue> packed;
        packed.reserve(values.size());
        for (const Value& v : values) packed.push_back(ToTree(v.p, v.code));
        m_tree = std::make_unique<Tree>(Tree{bgi::rtree<TreeValue, bgi::quadratic<16>>(packed.begin(), packed.end())});
    }
}

// Defined here because unique_ptr needs the complete Tree type to destroy it.
CChainEndIndex::~CChainEndIndex() = default;

void CChainEndIndex::EraseOne(std::vector<std::uint32_t>& codes, std::uint32_t code)
{
    auto it = std::find(codes.begin(), codes.end(), code);
    if (it != codes.end()) codes.erase(it);
}

void CChainEndIndex::Remove(int slot)
{
    // Works from the remembered ends, not from the chain, which may already have moved or been
    // deleted.
    Ends& e = m_ends[static_cast<std::size_t>(slot)];
    if (!e.present) return;
    const auto code = static_cast<std::uint32_t>(slot) * 2;
    for (auto [p, c] : {std::pair{e.first, code}, std::pair{e.last, code + 1}}) {
        auto it = m_at.find(PointKey(p));
        if (it != m_at.end()) {
            EraseOne(it->second, c);
            if (it->second.empty()) m_at.erase(it);
        }
        // The tree removes an entry only if point and code both match what was inserted.
        if (m_withTree) m_tree->tree.remove(ToTree(p, c));
    }
    e.present = false;
}

void CChainEndIndex::Insert(int slot, std::vector<Value>* bulk)
{
    const CVectorResultItem* chain = m_slots.GetAt(slot);
    // The slot stays marked as having no ends, so a later Remove does nothing.
    if (!chain || chain->m_points.IsEmpty()) return;
    Ends& e = m_ends[static_cast<std::size_t>(slot)];
    e = {chain->GetFirstPoint(), chain->GetLastPoint(), true};
    const auto code = static_cast<std::uint32_t>(slot) * 2;
    // A closed chain puts both of its codes under the same key.
    m_at[PointKey(e.first)].push_back(code);
    m_at[PointKey(e.last)].push_back(code + 1);
    if (!m_withTree) return;
    if (bulk) {
        bulk->push_back({e.first, code});
        bulk->push_back({e.last, code + 1});
    } else {
        m_tree->tree.insert(ToTree(e.first, code));
        m_tree->tree.insert(ToTree(e.last, code + 1));
    }
}

void CChainEndIndex::Update(int slot)
{
    if (slot < 0 || slot >= static_cast<int>(m_ends.size())) return;
    Remove(slot);
    // The slot may hold another chain now: keep the chain-to-slot map in step.
    const CVectorResultItem* now = m_slots.GetAt(slot);
    const CVectorResultItem*& was = m_chainAt[static_cast<std::size_t>(slot)];
    // The old pointer is only compared and used as a key, never dereferenced, since its chain may
    // be gone.
    if (was != now) {
        if (was) {
            auto it = m_slotsOf.find(was);
            if (it != m_slotsOf.end()) {
                auto& list = it->second;
                list.erase(std::remove(list.begin(), list.end(), slot), list.end());
                if (list.empty()) m_slotsOf.erase(it);
            }
        }
        if (now) {
            auto& list = m_slotsOf[now];
            // Inserting in sorted position keeps the lowest slot at the front.
            list.insert(std::lower_bound(list.begin(), list.end(), slot), slot);
        }
        was = now;
    }
    Insert(slot);
}

void CChainEndIndex::ChainsAt(CPoint p, std::vector<int>& out) const
{
    out.clear();
    auto it = m_at.find(PointKey(p));
    if (it == m_at.end()) return;
    for (std::uint32_t code : it->second) out.push_back(static_cast<int>(code / 2));
    // Updates append codes again, so a bucket is not in slot order.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

int CChainEndIndex::CountChainsAt(CPoint p) const
{
    auto it = m_at.find(PointKey(p));
    if (it == m_at.end()) return 0;
    const auto& codes = it->second;
    if (codes.size() <= 2) {
        // the common cases without sorting
        if (codes.size() == 2 && codes[0] / 2 == codes[1] / 2) return 1;
        return static_cast<int>(codes.size());
    }
    std::vector<int> found;
    ChainsAt(p, found);
    return static_cast<int>(found.size());
}

void CChainEndIndex::ChainsStartingAt(CPoint p, std::vector<int>& out) const
{
    out.clear();
    auto it = m_at.find(PointKey(p));
    if (it == m_at.end()) return;
    for (std::uint32_t code : it->second)
        if (code % 2 == 0) out.push_back(static_cast<int>(code / 2));
    // No duplicates can arise, as a slot has only one even code.
    std::sort(out.begin(), out.end());
}

void CChainEndIndex::ChainsNear(CPoint p, double tolerance, std::vector<int>& out) const
{
    out.clear();
    // The negated test also rejects a NaN tolerance.
    if (!m_withTree || !(tolerance >= 0)) return;
    // The box includes its border and is not a circle: with tolerance 2, an end 2 away on both
    // axes still matches.
    const TreeBox box(TreePoint(p.x - tolerance, p.y - tolerance), TreePoint(p.x + tolerance, p.y + tolerance));
    for (auto it = m_tree->tree.qbegin(bgi::intersects(box)); it != m_tree->tree.qend(); ++it)
        out.push_back(static_cast<int>(it->second / 2));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

int CChainEndIndex::SlotOf(const CVectorResultItem* chain) const
{
    auto it = m_slotsOf.find(chain);
    return it == m_slotsOf.end() || it->second.empty() ? -1 : it->second.front();
}
