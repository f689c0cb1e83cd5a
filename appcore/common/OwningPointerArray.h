#pragma once

// An array that owns the records it holds, in the order they were added; destroying or emptying it
// destroys them. Not copyable.

#include <memory>
#include <vector>

template <class T>
class OwningPointerArray {
public:
    OwningPointerArray() = default;
    OwningPointerArray(const OwningPointerArray&) = delete;
    OwningPointerArray& operator=(const OwningPointerArray&) = delete;
    OwningPointerArray(OwningPointerArray&&) noexcept = default;
    OwningPointerArray& operator=(OwningPointerArray&&) noexcept = default;

    int GetSize() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    // The record stays owned by the array.
    T* GetAt(int index) const { return m_items.at(static_cast<std::size_t>(index)).get(); }
    T* operator[](int index) const { return GetAt(index); }
    void Add(std::unique_ptr<T> item) { m_items.push_back(std::move(item)); }
    void RemoveAll() { m_items.clear(); }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<std::unique_ptr<T>> m_items;
};
