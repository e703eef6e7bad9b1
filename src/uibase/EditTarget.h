#pragma once

// A view whose items Edit > Select All and Edit > Copy act on when the text
// field or table that has the keyboard focus has nothing to do with them.
class EditTarget {
public:
    virtual ~EditTarget() = default;

    virtual bool canSelectAll() const = 0;
    virtual void selectAll() = 0;
    virtual bool canCopy() const = 0;
    virtual void copy() = 0;
};
