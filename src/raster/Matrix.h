// CMatrix: a row-major matrix of rows by columns in one block, with
// bounds checks that stay in release builds.
//
// The raster passes index rows as i and columns as j (row 0 at the top).
// `operator[]` and its row's `operator[]` check each index, `operator()`
// checks both at once; `RowPtr` is the unchecked row for inner loops that
// rely on a checked precondition (such as the background frame). Sizes are
// ints, element counts 64-bit.
#pragma once

#include <plotix_err/ErrorReporter.h>

#include <cstddef>
#include <memory>

template <typename T>
class CMatrix {
public:
    // One row; its element access checks the column.
    class Row {
    public:
        Row(T* row, int nXSize) : m_row(row), m_nXSize(nXSize) {}
        T& operator[](int j) const
        {
            Passert(j >= 0 && j < m_nXSize);
            return m_row[j];
        }

    private:
        T* m_row;
        int m_nXSize;
    };

    // All elements start at 0.
    CMatrix(int nYSize, int nXSize) : m_nXSize(nXSize), m_nYSize(nYSize)
    {
        Passert(nXSize > 0 && nYSize > 0);
        m_data = std::make_unique<T[]>(GetElementCount());
    }
    virtual ~CMatrix() = default;
    CMatrix(const CMatrix&) = delete;
    CMatrix& operator=(const CMatrix&) = delete;

    int GetXSize() const { return m_nXSize; }
    int GetYSize() const { return m_nYSize; }
    std::size_t GetElementCount() const { return static_cast<std::size_t>(m_nXSize) * static_cast<std::size_t>(m_nYSize); }

    Row operator[](int i)
    {
        Passert(i >= 0 && i < m_nYSize);
        return Row(RowPtr(i), m_nXSize);
    }
    T& operator()(int i, int j)
    {
        Passert(i >= 0 && i < m_nYSize && j >= 0 && j < m_nXSize);
        return RowPtr(i)[j];
    }
    const T& operator()(int i, int j) const { return const_cast<CMatrix*>(this)->operator()(i, j); }

    T* RowPtr(int i) { return m_data.get() + static_cast<std::size_t>(i) * static_cast<std::size_t>(m_nXSize); }
    const T* RowPtr(int i) const { return m_data.get() + static_cast<std::size_t>(i) * static_cast<std::size_t>(m_nXSize); }
    T* Data() { return m_data.get(); }
    const T* Data() const { return m_data.get(); }

protected:
    int m_nXSize;
    int m_nYSize;
    std::unique_ptr<T[]> m_data;
};
