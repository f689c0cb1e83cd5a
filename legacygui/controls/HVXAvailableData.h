#pragma once

// What an HVXEditList asks its owner about the cells: the choices of a drop-down cell, whether a
// cell may be edited and the range of a number cell. Each answer is absent when the operation
// throws InvalidException; the list catches it, so none reaches the owner. GUI thread.

#include <string>

namespace LX_41 {

// A permitted range; equal bounds mean no range.
template <class T> struct HVXDataPoint {
    T low{};
    T high{};
    bool IsEqual(const HVXDataPoint& other) const { return low == other.low && high == other.high; }
};

class HVXAvailableData {
public:
    virtual ~HVXAvailableData() = default;
    // The index-th choice (from 0) of the cell; InvalidException after the last one.
    virtual std::wstring GetChoice(int row, int column, int index) = 0;
    // The text the column takes when the row's first column changes; InvalidException when the
    // cell has none, which also makes the cell refuse editing.
    virtual std::wstring GetDependentText(int row, int column) = 0;
    virtual void GetDoubleRange(int row, int column, HVXDataPoint<double>& range, int& precision) = 0;
    virtual void GetIntRange(int row, int column, HVXDataPoint<int>& range) = 0;
};

} // namespace LX_41
