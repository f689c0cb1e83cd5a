#pragma once

// The pointer arrays of groups and instruments. The array owns what it points to: its destructor
// deletes every element that is not null, once, through its virtual destructor, and then empties
// itself. Elements taken out with RemoveAt or RemoveAll, or replaced with SetAt, are not deleted:
// the caller takes them back. The element functions are those the modules were written against
// (Add, GetAt, GetSize, ...). No lock: the owner serialises access.

#include <cstddef>
#include <stdexcept>
#include <vector>

template <class T> class ViscometerPtrArray {
public:
    ViscometerPtrArray() = default;
    ViscometerPtrArray(const ViscometerPtrArray&) = delete;
    ViscometerPtrArray& operator=(const ViscometerPtrArray&) = delete;
    ~ViscometerPtrArray() {
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            T* item = m_items[i];
            if (!item)
                continue;
            // An element held twice is deleted once.
            for (std::size_t j = i + 1; j < m_items.size(); ++j) {
                if (m_items[j] == item)
                    m_items[j] = nullptr;
            }
            delete item;
        }
        m_items.clear();
    }

    // Appends, taking ownership, and returns the new element's index.
    int Add(T* item) {
        m_items.push_back(item);
        return static_cast<int>(m_items.size()) - 1;
    }
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    int GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return m_items.empty(); }

    // std::out_of_range outside 0 ... GetSize() - 1.
    T* GetAt(int index) const { return m_items.at(checked(index)); }
    void SetAt(int index, T* item) { m_items.at(checked(index)) = item; }
    T*& ElementAt(int index) { return m_items.at(checked(index)); }
    T* operator[](int index) const { return GetAt(index); }
    T*& operator[](int index) { return ElementAt(index); }

    void InsertAt(int index, T* item) {
        if (index < 0 || index > GetSize())
            throw std::out_of_range("pointer array index");
        m_items.insert(m_items.begin() + index, item);
    }
    void RemoveAt(int index, int count = 1) {
        if (count < 0 || index < 0 || index + count > GetSize())
            throw std::out_of_range("pointer array index");
        m_items.erase(m_items.begin() + index, m_items.begin() + index + count);
    }
    void RemoveAll() { m_items.clear(); }

private:
    static std::size_t checked(int index) {
        if (index < 0)
            throw std::out_of_range("pointer array index");
        return static_cast<std::size_t>(index);
    }

    std::vector<T*> m_items;
};
