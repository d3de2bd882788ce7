#pragma once

// The growable pointer array that holds a widget's children. The block is resized on every
// append, so its capacity always equals the count.
class CPtrArray {
public:
    CPtrArray() = default;
    ~CPtrArray();
    CPtrArray(const CPtrArray&) = delete;
    CPtrArray& operator=(const CPtrArray&) = delete;

    void resize(int n);
    void* get(int i) const;   // null outside 0 .. count - 1
    void append(void* item);
    int getCount() const { return count_; }

private:
    void** items_ = nullptr;
    int count_ = 0;
};
