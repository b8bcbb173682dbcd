#include "worksheet/WlSort.h"

#include "worksheet/WlReport.h"
#include "worksheet/WlUtils.h"

#include <mfcwnd/Controls.h>
#include <mfcwnd/Dialog.h>
#include <mfcwnd/DialogProc.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wkslib2 {

namespace {

constexpr const char16_t* kSortSource = u"SORT";
constexpr int kCacheSlots = 7;
constexpr int kInlineBytes = 256;
constexpr int kStackRanges = 36;

// One key cell as the comparison sees it, in 16 bytes: a text (NUL-ended)
// when text is set, else a number, where NaN stands for an empty cell
// (excluded numbers and NaN sort as empty).
struct KeyValue {
    double number = std::numeric_limits<double>::quiet_NaN();
    const char16_t* text = nullptr;
    int Type() const
    {
        return text ? wks2::WKS_CELL_TEXT : std::isnan(number) ? wks2::WKS_CELL_EMPTY : wks2::WKS_CELL_NUMBER;
    }
};

// Two numbers in ascending sense, NaN standing for an empty cell (after
// every number). Numbers are equal within a tolerance relative to the first
// one; infinities compare exactly.
inline int CompareNumbers(double x, double y)
{
    if (x < y || x > y) {
        // with a finite x an infinite y is never within the tolerance
        if (std::isfinite(x) && std::fabs(x) / 1e15 >= std::fabs(x - y)) return 0;
        return x < y ? -1 : 1;
    }
    if (x == y) return 0;
    if (std::isnan(x)) return std::isnan(y) ? 0 : 1;
    return -1;  // y is NaN
}

// An iterative quicksort (median of three, ranges of up to 8 by selection)
// of the entries at positions 0..n-1 of a sequence with CompareAt, Swap and
// a progress counter. Its scans never leave the range, so that a comparison
// that is not transitive (the one-sided number tolerance) cannot read
// outside the array.
template <class Positions>
void QuickSort(Positions& s, int n)
{
    if (n < 2) return;
    bool sorted = true;
    for (int i = 1; i < n && sorted; ++i) sorted = s.CompareAt(i - 1, i) <= 0;
    if (sorted) return;
    s.progress = 0;
    struct Range {
        int first, last;
    };
    Range stack[kStackRanges];
    int top = 0;
    int first = 0, last = n - 1;
    for (;;) {
        const int length = last - first + 1;
        if (length >= 9) {
            const int middle = first + length / 2;
            if (s.CompareAt(first, middle) > 0) s.Swap(first, middle);
            if (s.CompareAt(first, last) > 0) s.Swap(first, last);
            if (s.CompareAt(middle, last) > 0) s.Swap(middle, last);
            s.Swap(middle, first + 1);
            const int pivot = first + 1;  // the pivot stays there while the range is scanned
            int i = first + 1, j = last;
            for (;;) {
                do ++i;
                while (i < last && s.CompareAt(i, pivot) < 0);
                do --j;
                while (j > first + 1 && s.CompareAt(j, pivot) > 0);
                if (j < i) break;
                s.Swap(i, j);
            }
            s.Swap(first + 1, j);
            ++s.progress;
            Range left{first, j - 1}, right{i, last};
            const bool leftLarger = j - first > last - i + 1;
            const Range larger = leftLarger ? left : right, smaller = leftLarger ? right : left;
            if (larger.last > larger.first) {
                if (top == kStackRanges) throw SortData::SortDataException{};
                stack[top++] = larger;
            }
            if (smaller.last > smaller.first) {
                first = smaller.first;
                last = smaller.last;
                continue;
            }
        } else {
            s.progress += static_cast<std::uint32_t>(length);
            for (int end = last; end > first; --end) {
                int greatest = first;
                for (int p = first + 1; p <= end; ++p)
                    if (s.CompareAt(p, greatest) > 0) greatest = p;
                if (greatest != end) s.Swap(greatest, end);
            }
        }
        if (top == 0) break;
        --top;
        first = stack[top].first;
        last = stack[top].last;
    }
}

// Puts at position k the entry a full sort would put there (0 <= k < n).
template <class Positions>
void SelectNth(Positions& s, int n, int k)
{
    s.progress = 0;
    const auto grow = [&](int by) { s.progress = std::min<std::uint32_t>(s.progress + by, static_cast<std::uint32_t>(n)); };
    int first = 0, end = n;
    while (first < end) {
        s.Swap(first, first + (end - first) / 2);
        const int pivot = first;  // the pivot stays there while the range is scanned
        int i = first + 1, j = end - 1;
        for (;;) {
            while (i < end && s.CompareAt(i, pivot) < 0) ++i;
            while (j > first && s.CompareAt(j, pivot) > 0) --j;
            if (j < i) break;
            s.Swap(i, j);
            ++i;
            --j;
        }
        s.Swap(first, j);
        grow(1);
        // the pivot is in place: the part on k's side remains
        if (j < k) {
            grow(j - first);
            first = j + 1;
        } else if (j > k) {
            grow(end - j - 1);
            end = j;
        } else {
            break;
        }
    }
}

// One numeric key with its row, for sorts by a single key that holds no
// text: 16 bytes an entry, compared without going through cells.
struct NumberKey {
    double number;  // NaN: empty
    std::int32_t row;
};

// Two keys by number (within the tolerance), then by row.
inline int CompareKeys(const NumberKey& a, const NumberKey& b, bool descending)
{
    if (a.row == b.row) return 0;
    int result = CompareNumbers(a.number, b.number);
    if (result == 0) result = a.row < b.row ? -1 : 1;
    return descending ? -result : result;
}

// A number's bits as an unsigned integer in the numbers' exact order (-0
// just before 0), NaN (empty) after +infinity; and back.
inline std::uint64_t OrderedBits(double x)
{
    if (std::isnan(x)) return ~std::uint64_t{0};
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
}
inline double FromOrderedBits(std::uint64_t bits)
{
    if (bits == ~std::uint64_t{0}) return std::numeric_limits<double>::quiet_NaN();
    bits = (bits >> 63) ? bits & ~(std::uint64_t{1} << 63) : ~bits;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// The entries of a run of keys, for the quicksort (which, once the sorted
// rows are being written out, no hook may abandon).
struct KeyRun {
    NumberKey* keys;
    std::uint32_t progress = 0;
    int CompareAt(int x, int y) const { return CompareKeys(keys[x], keys[y], false); }
    void Swap(int x, int y) { std::swap(keys[x], keys[y]); }
};

class NumberPositions {
public:
    NumberPositions(LargeVector<NumberKey>&& keys, bool descending, wlProgressHook* hook, std::uint32_t& counter)
        : progress(counter), m_keys(std::move(keys)), m_descending(descending), m_hook(hook)
    {
    }
    int CompareAt(int x, int y) const
    {
        return CompareKeys(m_keys[static_cast<std::size_t>(x)], m_keys[static_cast<std::size_t>(y)], m_descending);
    }
    void Swap(int x, int y)
    {
        std::swap(m_keys[static_cast<std::size_t>(x)], m_keys[static_cast<std::size_t>(y)]);
        Step(progress);
    }
    void CopyRows(std::int32_t* index) const
    {
        for (std::size_t i = 0; i < m_keys.size(); ++i) index[i] = m_keys[i].row;
    }
    // Sorts the keys and puts their rows in the index and, when asked,
    // their numbers beside it.
    void Sort(std::int32_t* index, double* numbers);
    std::uint32_t& progress;

private:
    void Step(std::uint32_t done)
    {
        progress = done;
        if (m_hook && !m_hook->Step(static_cast<int>(progress))) throw SortData::SortDataException{};
    }
    void RadixSort();
    void SortNearRunsAndCopy(std::int32_t* index, double* numbers);

    LargeVector<NumberKey> m_keys;
    bool m_descending;
    wlProgressHook* m_hook;
};

// The order the comparison gives: the keys in ascending order of rows, a
// stable radix sort of their numbers' bits, then the runs of numbers that
// the tolerance ties (rare) by the comparison itself; descending is the
// reverse of ascending, ties included.
void NumberPositions::Sort(std::int32_t* index, double* numbers)
{
    const std::size_t n = m_keys.size();
    bool sorted = true;
    for (std::size_t i = 1; i < n && sorted; ++i) sorted = CompareAt(static_cast<int>(i - 1), static_cast<int>(i)) <= 0;
    if (sorted) {
        // nothing moves, and the hook hears nothing
        for (std::size_t i = 0; i < n; ++i) {
            index[i] = m_keys[i].row;
            if (numbers) numbers[i] = m_keys[i].number;
        }
        return;
    }
    Step(0);
    RadixSort();
    SortNearRunsAndCopy(index, numbers);
    Step(static_cast<std::uint32_t>(n));
}

// While they sort, the keys hold their numbers' ordered bits.
inline std::uint64_t BitsOf(const NumberKey& key)
{
    std::uint64_t bits;
    std::memcpy(&bits, &key.number, sizeof bits);
    return bits;
}

// A stable sort of count keys by the low `bits` bits of their ordered bits
// (the higher bits being the same for all, or none), D bits a pass, with
// scratch of the same size; the result ends in keys. `pass` hears of each
// pass (done, passes).
template <int D, class Pass>
void RadixSortLow(NumberKey* keys, NumberKey* scratch, std::size_t count, int bits, const Pass& pass)
{
    if (count <= 64) {
        for (std::size_t i = 1; i < count; ++i) {
            const NumberKey key = keys[i];
            std::size_t j = i;
            for (; j > 0 && BitsOf(keys[j - 1]) > BitsOf(key); --j) keys[j] = keys[j - 1];
            keys[j] = key;
        }
        return;
    }
    constexpr std::size_t kBuckets = std::size_t{1} << D;
    const int passes = (bits + D - 1) / D;
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(passes) * kBuckets, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t key = BitsOf(keys[i]);
        for (int p = 0; p < passes; ++p) ++counts[static_cast<std::size_t>(p) * kBuckets + ((key >> (p * D)) & (kBuckets - 1))];
    }
    NumberKey* from = keys;
    NumberKey* to = scratch;
    for (int p = 0; p < passes; ++p) {
        std::uint32_t* digit = &counts[static_cast<std::size_t>(p) * kBuckets];
        // a digit all keys share moves nothing
        if (std::find(digit, digit + kBuckets, static_cast<std::uint32_t>(count)) == digit + kBuckets) {
            std::uint32_t start = 0;
            for (std::size_t b = 0; b < kBuckets; ++b) start += std::exchange(digit[b], start);
            const int shift = p * D;
            for (std::size_t i = 0; i < count; ++i) to[digit[(BitsOf(from[i]) >> shift) & (kBuckets - 1)]++] = from[i];
            std::swap(from, to);
        }
        pass(p + 1, passes);
    }
    if (from != keys) std::memcpy(static_cast<void*>(keys), from, count * sizeof(NumberKey));
}

// Large sorts whose numbers share few top bits (as most columns do) go by
// those bits into parts first, then each part alone, within the caches;
// others by all bits at once.
void NumberPositions::RadixSort()
{
    constexpr int kTopBits = 16;
    constexpr std::size_t kParts = std::size_t{1} << kTopBits, kPartsFrom = 65536, kKeysPerPart = 1024;
    const std::size_t n = m_keys.size();
    const bool large = n >= kPartsFrom;
    std::vector<std::uint32_t> first(large ? kParts + 1 : 0, 0);
    bool rowsAscending = true;
    std::int32_t previous = std::numeric_limits<std::int32_t>::min();
    for (NumberKey& key : m_keys) {
        const std::uint64_t bits = OrderedBits(key.number);
        std::memcpy(&key.number, &bits, sizeof bits);
        if (large) ++first[bits >> (64 - kTopBits)];
        rowsAscending = rowsAscending && previous < key.row;
        previous = key.row;
    }
    // the radix sort keeps the order of equal numbers: that of their rows
    if (!rowsAscending)
        std::sort(m_keys.begin(), m_keys.end(), [](const NumberKey& a, const NumberKey& b) { return a.row < b.row; });
    LargeVector<NumberKey> other(n);
    if (!large || (kParts - static_cast<std::size_t>(std::count(first.begin(), first.end() - 1, 0u))) * kKeysPerPart > n) {
        RadixSortLow<11>(m_keys.data(), other.data(), n, 64, [&](int done, int passes) {
            Step(static_cast<std::uint32_t>(n * static_cast<std::size_t>(done) / static_cast<std::size_t>(passes + 1)));
        });
        return;
    }
    std::uint32_t start = 0;
    for (std::size_t b = 0; b < kParts; ++b) start += std::exchange(first[b], start);
    first[kParts] = static_cast<std::uint32_t>(n);
    {
        std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
        for (const NumberKey& key : m_keys) other[next[BitsOf(key) >> (64 - kTopBits)]++] = key;
    }
    Step(static_cast<std::uint32_t>(n / 8));
    const auto none = [](int, int) {};
    for (std::size_t b = 0; b < kParts; ++b) {
        const std::size_t at = first[b], size = first[b + 1] - at;
        if (size == 0) continue;
        RadixSortLow<8>(&other[at], &m_keys[at], size, 64 - kTopBits, none);
        Step(static_cast<std::uint32_t>(n / 8 + (at + size) * 6 / 8));
    }
    m_keys.swap(other);
}

void NumberPositions::SortNearRunsAndCopy(std::int32_t* index, double* numbers)
{
    const std::size_t n = m_keys.size();
    const auto near = [](double x, double y) {
        if (x == y) return true;
        // finite numbers further apart than either's tolerance (with room
        // to spare) are not near: no divisions for the common case
        const double gap = std::fabs(x - y), larger = std::max(std::fabs(x), std::fabs(y));
        if (gap < std::numeric_limits<double>::infinity() && gap > larger * 2e-15) return false;
        return CompareNumbers(x, y) == 0 || CompareNumbers(y, x) == 0;
    };
    // the keys turn from ordered bits back to numbers as the scan reaches them
    std::size_t converted = 0;
    const auto number = [&](std::size_t i) {
        if (i == converted) {
            m_keys[i].number = FromOrderedBits(BitsOf(m_keys[i]));
            ++converted;
        }
        return m_keys[i].number;
    };
    for (std::size_t first = 0; first < n;) {
        number(first);
        std::size_t end = first + 1;
        while (end < n && near(m_keys[end - 1].number, number(end))) ++end;
        // equal numbers are already in row order
        if (end - first > 1 && OrderedBits(m_keys[first].number) != OrderedBits(m_keys[end - 1].number)) {
            KeyRun run{&m_keys[first]};
            QuickSort(run, static_cast<int>(end - first));
        }
        for (std::size_t i = first; i < end; ++i) {
            const std::size_t at = m_descending ? n - 1 - i : i;
            index[at] = m_keys[i].row;
            if (numbers) numbers[at] = m_keys[i].number;
        }
        first = end;
    }
}

// Compares worksheet rows by their key cells, read through a small cache
// that keeps the pivot's and both compared rows' cells. Larger sorts read
// every key cell once into arrays beside the index first, so that the
// comparisons do not go to the engine's cells scattered in memory.
class RowSortData final : public SortData {
public:
    RowSortData(HWKS window, std::int32_t* index, int n, int key1, int key2, int key3, unsigned flags,
                wlProgressHook* hook, const SortExclusion& exclude)
        : m_window(window), m_index(index), m_n(n), m_keys{key1, key2, key3}, m_flags(flags), m_hook(hook),
          m_exclude(exclude)
    {
        m_collator.setCaseSensitivity((flags & SORT_IGNORE_CASE) ? Qt::CaseInsensitive : Qt::CaseSensitive);
    }

    int Compare(std::int32_t a, std::int32_t b) override
    {
        if (a == b) return 0;
        int result = 0;
        int last = 0;
        for (int k = 0; k < 3 && m_keys[k] != -1; ++k) {
            last = k;
            const KeyValue& first = Read(a, k);
            const KeyValue& second = Read(b, k);
            result = CompareCells(first, second);
            if (result != 0) break;
        }
        if (result == 0) result = a < b ? -1 : 1;
        return (m_flags >> last) & 1u ? -result : result;
    }

    void Swap(int a, int b) override
    {
        std::swap(m_index[a], m_index[b]);
        if (m_prefetched)
            for (int k = 0; k < 3 && m_keys[k] != -1; ++k) std::swap(m_atPos[k][a], m_atPos[k][b]);
        if (m_hook && !m_hook->Step(static_cast<int>(progress))) throw SortDataException{};
    }

    // The entries at two positions of the index array; with prefetched keys
    // the keys lie beside the index in the same order, so scans read them in sequence.
    int CompareAt(int x, int y)
    {
        if (!m_prefetched) return Compare(m_index[x], m_index[y]);
        const std::int32_t a = m_index[x], b = m_index[y];
        if (a == b) return 0;
        int result = 0;
        int last = 0;
        for (int k = 0; k < 3 && m_keys[k] != -1; ++k) {
            last = k;
            result = CompareCells(m_atPos[k][static_cast<std::size_t>(x)], m_atPos[k][static_cast<std::size_t>(y)]);
            if (result != 0) break;
        }
        if (result == 0) result = a < b ? -1 : 1;
        return (m_flags >> last) & 1u ? -result : result;
    }

    // With numbers, also key 1's number at each position of the sorted index.
    void Sort(double* numbers);
    bool Select(int k);

private:
    struct Slot {
        std::int32_t row = -1;
        int key = 0;
        std::uint64_t stamp = 0;
        KeyValue value;
        std::unique_ptr<unsigned char[]> heap;
        alignas(8) unsigned char buffer[kInlineBytes];
    };

    const KeyValue& Read(std::int32_t row, int key) { return ReadCached(row, key); }
    bool PrefetchNumbers();
    const KeyValue& ReadCached(std::int32_t row, int key);
    int CompareCells(const KeyValue& a, const KeyValue& b) const;
    void Prefetch();

    HWKS m_window;
    std::int32_t* m_index;
    int m_n;
    int m_keys[3];
    unsigned m_flags;
    wlProgressHook* m_hook;
    const SortExclusion& m_exclude;
    Slot m_slots[kCacheSlots];
    std::uint64_t m_clock = 0;
    bool m_prefetched = false;
    std::vector<KeyValue> m_atPos[3];  // by position in the index array
    std::optional<NumberPositions> m_numbers;  // instead, for one key without texts
    std::u16string m_pool;
    QCollator m_collator{QLocale()};
};

const KeyValue& RowSortData::ReadCached(std::int32_t row, int key)
{
    if (key < 0 || key > 2) ThrowInternal(kSortSource, __LINE__);
    ++m_clock;
    Slot* victim = &m_slots[0];
    for (Slot& slot : m_slots) {
        if (slot.row == row && slot.key == key) {
            slot.stamp = m_clock;
            return slot.value;
        }
        if (slot.stamp < victim->stamp) victim = &slot;
    }
    Slot& slot = *victim;
    slot.heap.reset();
    slot.row = -1;
    const int column = m_keys[key];
    const int size = wks2::wksGetCellSize(m_window, row, column);
    if (size < 0) {
        ReportEngineError(kSortSource, __LINE__, m_window);
        throw SortDataException{};
    }
    unsigned char* buffer = slot.buffer;
    int capacity = kInlineBytes;
    if (size > kInlineBytes) {
        slot.heap.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(size)]);
        if (!slot.heap) {
            ReportError(kSortSource, __LINE__, kOutOfMemory);
            throw SortDataException{};
        }
        buffer = slot.heap.get();
        capacity = size;
    }
    const int type = wks2::wksGetCell(m_window, row, column, buffer, capacity);
    if (type < 0) {
        ReportEngineError(kSortSource, __LINE__, m_window);
        throw SortDataException{};
    }
    KeyValue& value = slot.value;
    value = KeyValue{};
    switch (type) {
    case wks2::WKS_CELL_EMPTY:
        break;
    case wks2::WKS_CELL_NUMBER:
        std::memcpy(&value.number, buffer, sizeof(double));
        if (m_exclude && !std::isnan(value.number) && m_exclude(value.number)) value.number = std::numeric_limits<double>::quiet_NaN();
        break;
    case wks2::WKS_CELL_TEXT:
        // text whose first character is NUL is empty
        if (reinterpret_cast<const char16_t*>(buffer)[0] != 0) value.text = reinterpret_cast<const char16_t*>(buffer);
        break;
    default:
        ThrowInternal(kSortSource, __LINE__);
    }
    slot.row = row;
    slot.key = key;
    slot.stamp = m_clock;
    return value;
}

// One key holding no text: its numbers and rows in one array of 16-byte
// entries; false (and nothing kept) as soon as a text turns up.
bool RowSortData::PrefetchNumbers()
{
    if (m_keys[1] != -1) return false;
    LargeVector<NumberKey> keys;
    try {
        keys.resize(static_cast<std::size_t>(m_n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // each cell is read once, straight into a buffer that holds any number;
    // a text that does not fit leaves the keys to the general path, which
    // then reads it and reports any read error
    const int error = wks2::wksGetError(m_window);
    for (int i = 0; i < m_n; ++i) {
        alignas(8) unsigned char buffer[kInlineBytes];
        const int type = wks2::wksGetCell(m_window, m_index[i], m_keys[0], buffer, kInlineBytes);
        double number = std::numeric_limits<double>::quiet_NaN();
        if (type == wks2::WKS_CELL_NUMBER) {
            std::memcpy(&number, buffer, sizeof number);
            if (m_exclude && !std::isnan(number) && m_exclude(number)) number = std::numeric_limits<double>::quiet_NaN();
        } else if (type != wks2::WKS_CELL_EMPTY && !(type == wks2::WKS_CELL_TEXT && reinterpret_cast<const char16_t*>(buffer)[0] == 0)) {
            wks2::wksSetError(m_window, error);
            return false;
        }
        keys[static_cast<std::size_t>(i)] = {number, m_index[i]};
    }
    m_numbers.emplace(std::move(keys), (m_flags & SORT_KEY1_DESCENDING) != 0, m_hook, progress);
    return true;
}

void RowSortData::Prefetch()
{
    if (m_n < 64 || PrefetchNumbers()) return;
    try {
        for (int k = 0; k < 3 && m_keys[k] != -1; ++k) m_atPos[k].resize(static_cast<std::size_t>(m_n));
    } catch (const std::bad_alloc&) {
        for (auto& keys : m_atPos) std::vector<KeyValue>().swap(keys);
        return;  // the cache alone serves
    }
    // texts go to one pool (each NUL-ended); their places are set once it is complete
    std::vector<std::pair<KeyValue*, std::size_t>> texts;
    for (int k = 0; k < 3 && m_keys[k] != -1; ++k) {
        for (int i = 0; i < m_n; ++i) {
            const KeyValue value = ReadCached(m_index[i], k);
            KeyValue& kept = m_atPos[k][static_cast<std::size_t>(i)];
            kept.number = value.number;
            if (value.text) {
                texts.emplace_back(&kept, m_pool.size());
                m_pool.append(value.text);
                m_pool.push_back(u'\0');
            }
        }
    }
    for (auto& [kept, offset] : texts) kept->text = m_pool.data() + offset;
    m_prefetched = true;
}

int RowSortData::CompareCells(const KeyValue& a, const KeyValue& b) const
{
    using namespace wks2;
    const int ta = a.Type(), tb = b.Type();
    if (ta == WKS_CELL_EMPTY) return tb == WKS_CELL_EMPTY ? 0 : 1;
    if (tb == WKS_CELL_EMPTY) return -1;
    if (ta == WKS_CELL_NUMBER) {
        return tb == WKS_CELL_TEXT ? -1 : CompareNumbers(a.number, b.number);
    }
    if (tb == WKS_CELL_NUMBER) return 1;
    const int r = m_collator.compare(reinterpret_cast<const QChar*>(a.text), static_cast<int>(std::char_traits<char16_t>::length(a.text)),
                                     reinterpret_cast<const QChar*>(b.text), static_cast<int>(std::char_traits<char16_t>::length(b.text)));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

void RowSortData::Sort(double* numbers)
{
    if (m_n >= 2) Prefetch();
    if (m_numbers) {
        m_numbers->Sort(m_index, numbers);
        return;
    }
    if (m_n >= 2) QuickSort(*this, m_n);
    if (!numbers) return;
    if (m_prefetched)
        for (int i = 0; i < m_n; ++i) numbers[i] = m_atPos[0][static_cast<std::size_t>(i)].number;
    else
        for (int i = 0; i < m_n; ++i) numbers[i] = ReadCached(m_index[i], 0).number;
}

bool RowSortData::Select(int k)
{
    if (k < 0 || k >= m_n) return false;
    Prefetch();
    if (m_numbers) {
        SelectNth(*m_numbers, m_n, k);
        m_numbers->CopyRows(m_index);
    } else {
        SelectNth(*this, m_n, k);
    }
    return true;
}

// Exchanges two rows' cells over the columns; each cell keeps its own format.
bool ExchangeRows(HWKS window, int a, int b, int c1, int c2)
{
    if (wks2::wksExchangeRows(window, a, b, c1, c2)) return true;
    return ReportEngineError(kSortSource, __LINE__, window);
}

}  // namespace

bool SortRows(HWKS window, std::int32_t* index, int n, int key1, int key2, int key3, unsigned flags,
              wlProgressHook* hook, const SortExclusion& exclude, double* keys)
{
    if (n < 0 || (n > 0 && !index)) return false;
    try {
        RowSortData data(window, index, n, key1, key2, key3, flags, hook, exclude);
        data.Sort(keys);
        return true;
    } catch (const SortData::SortDataException&) {
        return false;
    } catch (const std::bad_alloc&) {
        return ReportError(kSortSource, __LINE__, kOutOfMemory);
    }
}

bool SelectNthRow(HWKS window, std::int32_t* index, int n, int key, unsigned flags, int k, wlProgressHook* hook,
                  const SortExclusion& exclude)
{
    if (n < 0 || (n > 0 && !index)) return false;
    try {
        RowSortData data(window, index, n, key, -1, -1, flags, hook, exclude);
        return data.Select(k);
    } catch (const SortData::SortDataException&) {
        return false;
    }
}

bool SortBlock(HWKS window, int firstRow, int firstColumn, int lastRow, int lastColumn, int key1, int key2, int key3,
               unsigned flags)
{
    const int h = lastRow - firstRow + 1;
    if (h < 1 || firstRow < 0 || firstColumn < 0 || lastColumn < firstColumn) return false;
    // the sorted order, each row's current position and the row now at each position
    std::vector<std::int32_t> order, position, former;
    try {
        order.resize(static_cast<std::size_t>(h));
        position.resize(static_cast<std::size_t>(h));
        former.resize(static_cast<std::size_t>(h));
    } catch (const std::bad_alloc&) {
        return ReportError(kSortSource, __LINE__, kOutOfMemory);
    }
    for (int i = 0; i < h; ++i) {
        order[static_cast<std::size_t>(i)] = firstRow + i;
        position[static_cast<std::size_t>(i)] = i;
        former[static_cast<std::size_t>(i)] = i;
    }
    CSafeWksLibProgress progress(u"Sorting", 0, 100);
    progress.total = h * 2;
    SortProgressHook hook(progress);
    if (!SortRows(window, order.data(), h, key1, key2, key3, flags, &hook, {})) return false;

    bool ok = true;
    {
        RedrawSuspender suspend(window);
        for (int i = 0; i < h; ++i) {
            const int moved = order[static_cast<std::size_t>(i)] - firstRow;
            const int at = position[static_cast<std::size_t>(moved)];
            if (!ExchangeRows(window, firstRow + i, firstRow + at, firstColumn, lastColumn) || !progress.SetStep(h + i)) {
                ok = false;
                break;
            }
            std::swap(position[static_cast<std::size_t>(former[static_cast<std::size_t>(i)])],
                      position[static_cast<std::size_t>(moved)]);
            std::swap(former[static_cast<std::size_t>(i)], former[static_cast<std::size_t>(at)]);
        }
        WlRange range{firstRow, firstColumn, lastRow, lastColumn};
        wlNotify(window, WLN_CELLS_CHANGED, &range);
    }
    return ok;
}

SortSettings& RememberedSortSettings()
{
    static SortSettings settings;
    return settings;
}

int ApplySortChoice(const SortChoice& choice, SortSettings& settings)
{
    const int key1 = settings.firstColumn + std::max(choice.selection1, 0);
    int key2 = choice.selection2 > 0 ? settings.firstColumn + choice.selection2 - 1 : -1;
    int key3 = choice.selection3 > 0 ? settings.firstColumn + choice.selection3 - 1 : -1;
    if (key2 == key1) return 104;
    if (key3 != -1 && (key3 == key1 || key3 == key2)) return 105;
    unsigned flags = (choice.descending[0] ? SORT_KEY1_DESCENDING : 0) | (choice.descending[1] ? SORT_KEY2_DESCENDING : 0) |
                     (choice.descending[2] ? SORT_KEY3_DESCENDING : 0) | (choice.ignoreCase ? SORT_IGNORE_CASE : 0);
    if (key2 == -1 && key3 != -1) {
        key2 = key3;
        key3 = -1;
        flags = (flags & ~(SORT_KEY2_DESCENDING | SORT_KEY3_DESCENDING)) |
                ((flags & SORT_KEY3_DESCENDING) ? SORT_KEY2_DESCENDING : 0);
    }
    settings.key1 = key1;
    settings.key2 = key2;
    settings.key3 = key3;
    settings.flags = flags;
    return 0;
}

bool SortCommand(HWKS window, CWnd* parent)
{
    return InUndoStep(window, IDS_UNDO_SORT, [&] {
        int r1, c1, r2, c2;
        if (!GetSelectionClipped(window, r1, c1, r2, c2)) return false;
        if (r2 - r1 < 1 || c2 < c1) return ReportWarning(kSortSource, __LINE__, kNotEnoughData);
        SortSettings& remembered = RememberedSortSettings();
        SortSettings settings = remembered;
        if (!(remembered.window == window && remembered.firstRow == r1 && remembered.firstColumn == c1 &&
              remembered.lastColumn == c2)) {
            settings = SortSettings{};
            settings.window = window;
            settings.key1 = c1;
            settings.flags = remembered.flags & SORT_IGNORE_CASE;
            settings.labels = RowIsAllText(window, r1, c1, c2);
        }
        settings.firstRow = r1;
        settings.firstColumn = c1;
        settings.lastRow = r2;
        settings.lastColumn = c2;
        if (!RunSortDialog(parent, settings)) return false;
        remembered = settings;
        const int first = settings.labels ? r1 + 1 : r1;
        if (!SortBlock(window, first, c1, r2, c2, settings.key1, settings.key2, settings.key3, settings.flags))
            return false;
        wlNotify(window, WLN_SORTED, &settings);
        return true;
    });
}

}  // namespace wkslib2

namespace wkslib2 {

// ---- the Sort dialog ----

namespace {

const DlgTemplate& SortTemplate()
{
    static const DlgTemplate sortTemplate{
        IDD_SORT, u"Sort", 230, 196, u"MS Shell Dlg", 8,
        {{100, DlgItemKind::GroupBox, u"Sort &First By", 7, 7, 160, 44},
         {103, DlgItemKind::ComboBox, nullptr, 14, 20, 80, 100, CBS_DROPDOWNLIST | WS_VSCROLL},
         {106, DlgItemKind::RadioButton, u"&Ascending", 102, 18, 60, 10, WS_GROUP},
         {107, DlgItemKind::RadioButton, u"&Descending", 102, 32, 60, 10},
         {101, DlgItemKind::GroupBox, u"Sort &Next By", 7, 55, 160, 44},
         {104, DlgItemKind::ComboBox, nullptr, 14, 68, 80, 100, CBS_DROPDOWNLIST | WS_VSCROLL},
         {108, DlgItemKind::RadioButton, u"A&scending", 102, 66, 60, 10, WS_GROUP},
         {109, DlgItemKind::RadioButton, u"D&escending", 102, 80, 60, 10},
         {102, DlgItemKind::GroupBox, u"Sort &Last By", 7, 103, 160, 44},
         {105, DlgItemKind::ComboBox, nullptr, 14, 116, 80, 100, CBS_DROPDOWNLIST | WS_VSCROLL},
         {110, DlgItemKind::RadioButton, u"As&cending", 102, 114, 60, 10, WS_GROUP},
         {111, DlgItemKind::RadioButton, u"Descendin&g", 102, 128, 60, 10},
         {112, DlgItemKind::CheckBox, u"&Ignore case", 7, 154, 100, 10},
         {113, DlgItemKind::CheckBox, u"Labels in first &row", 7, 168, 100, 10},
         {IDOK, DlgItemKind::DefPushButton, u"OK", 175, 7, 48, 14},
         {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 175, 25, 48, 14}}};
    return sortTemplate;
}

class SortDlgHandler : public wlDlgHandler {
public:
    SortDlgHandler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
        : wlDlgHandler(dialog, message, wParam, lParam),
          m_settings(reinterpret_cast<SortSettings*>(message == WM_INITDIALOG ? lParam
                                                                               : GetWindowLongPtrW(dialog, DWLP_USER)))
    {
    }
    const HelpPair* HelpTable() const override
    {
        static const HelpPair table[] = {{1, 19280},   {2, 19281},   {100, 19340}, {101, 19341}, {102, 19342},
                                         {103, 19343}, {104, 19343}, {105, 19343}, {106, 19344}, {108, 19344},
                                         {110, 19344}, {107, 19345}, {109, 19345}, {111, 19345}, {112, 19346},
                                         {113, 19347}, {0, 0}};
        return table;
    }
    UINT HelpId() const override { return IDD_SORT; }

    INT_PTR Handle()
    {
        switch (m_message) {
        case WM_INITDIALOG: return OnInit();
        case WM_COMMAND:
            switch (LOWORD(m_wParam)) {
            case 113:
                m_settings->labels = IsDlgButtonChecked(m_dialog, 113) == BST_CHECKED;
                ReadKeys();
                FillCombos();
                return TRUE;
            case IDOK: return OnOK();
            default: return OnOtherCommand();
            }
        default: return OnHelpMessages();
        }
    }

private:
    INT_PTR OnInit()
    {
        SetWindowLongPtrW(m_dialog, DWLP_USER, m_lParam);
        // each pair of direction buttons is a group of its own
        QWidget* dialog = mfcwnd::WidgetOf(m_dialog);
        for (int first : {106, 108, 110}) {
            auto* group = new QButtonGroup(dialog);
            for (int id : {first, first + 1})
                if (auto* button = dynamic_cast<QAbstractButton*>(CWnd::FromHandle(m_dialog)->GetDlgItem(id)->GetWidget()))
                    group->addButton(button);
        }
        if (m_settings->lastRow - m_settings->firstRow + 1 < 3) {
            m_settings->labels = false;
            CWnd::FromHandle(m_dialog)->GetDlgItem(113)->EnableWindow(FALSE);
        }
        const unsigned flags = m_settings->flags;
        CheckRadioButton(m_dialog, 106, 107, flags & SORT_KEY1_DESCENDING ? 107 : 106);
        CheckRadioButton(m_dialog, 108, 109, flags & SORT_KEY2_DESCENDING ? 109 : 108);
        CheckRadioButton(m_dialog, 110, 111, flags & SORT_KEY3_DESCENDING ? 111 : 110);
        CheckDlgButton(m_dialog, 112, flags & SORT_IGNORE_CASE ? BST_CHECKED : 0);
        CheckDlgButton(m_dialog, 113, m_settings->labels ? BST_CHECKED : 0);
        FillCombos();
        return TRUE;
    }

    // The current choices of the three combo boxes into the settings' keys.
    void ReadKeys()
    {
        const int c1 = m_settings->firstColumn;
        m_settings->key1 = c1 + std::max(DlgItemAs<CComboBox>(m_dialog, 103)->GetCurSel(), 0);
        const int second = DlgItemAs<CComboBox>(m_dialog, 104)->GetCurSel();
        const int third = DlgItemAs<CComboBox>(m_dialog, 105)->GetCurSel();
        m_settings->key2 = second > 0 ? c1 + second - 1 : -1;
        m_settings->key3 = third > 0 ? c1 + third - 1 : -1;
    }

    void FillCombos()
    {
        DlgItemAs<CComboBox> first(m_dialog, 103), second(m_dialog, 104), third(m_dialog, 105);
        CComboBox* combos[3] = {first.get(), second.get(), third.get()};
        for (CComboBox* combo : combos) combo->ResetContent();
        combos[1]->AddString(u"");
        combos[2]->AddString(u"");
        const HWKS window = m_settings->window;
        for (int c = m_settings->firstColumn; c <= m_settings->lastColumn; ++c) {
            shr::GString name;
            if (m_settings->labels) {
                char16_t text[64] = {};
                if (wks2::wksGetFormattedCell(window, m_settings->firstRow, c, text, 64) > 0) name = text;
            }
            if (name.IsEmpty()) {
                name = u"Column ";
                shr::GString letters;
                ColumnName(c, letters);
                name += letters;
            }
            for (CComboBox* combo : combos) combo->AddString(name);
        }
        const auto select = [](CComboBox* combo, int index) {
            combo->SetCurSel(index >= 0 && index < combo->GetCount() ? index : 0);
        };
        const int c1 = m_settings->firstColumn;
        select(combos[0], m_settings->key1 - c1);
        select(combos[1], m_settings->key2 == -1 ? 0 : m_settings->key2 - c1 + 1);
        select(combos[2], m_settings->key3 == -1 ? 0 : m_settings->key3 - c1 + 1);
    }

    INT_PTR OnOK()
    {
        SortChoice choice{DlgItemAs<CComboBox>(m_dialog, 103)->GetCurSel(),
                          DlgItemAs<CComboBox>(m_dialog, 104)->GetCurSel(),
                          DlgItemAs<CComboBox>(m_dialog, 105)->GetCurSel(),
                          {IsDlgButtonChecked(m_dialog, 107) == BST_CHECKED, IsDlgButtonChecked(m_dialog, 109) == BST_CHECKED,
                           IsDlgButtonChecked(m_dialog, 111) == BST_CHECKED},
                          IsDlgButtonChecked(m_dialog, 112) == BST_CHECKED};
        if (const int refused = ApplySortChoice(choice, *m_settings)) {
            ReportError(kSortSource, __LINE__, u"Sort columns must be different");
            mfcwnd::ReturnFocusToItem(CWnd::FromHandle(m_dialog), refused);
            return TRUE;
        }
        m_settings->labels = IsDlgButtonChecked(m_dialog, 113) == BST_CHECKED;
        EndDialog(m_dialog, 1);
        return TRUE;
    }

    SortSettings* m_settings;
};

INT_PTR SortDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    return HandleDialogMessage<SortDlgHandler>(kSortSource, dialog, message, wParam, lParam);
}

}  // namespace

bool RunSortDialog(CWnd* parent, SortSettings& settings)
{
    AfxRegisterDialogTemplate(&SortTemplate());
    SortSettings edited = settings;
    if (wlRunDialog(parent, IDD_SORT, &SortDialogProc, reinterpret_cast<LPARAM>(&edited)) != 1) return false;
    settings = edited;
    return true;
}

}  // namespace wkslib2
