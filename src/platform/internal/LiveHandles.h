// The set of objects a kind of handle may currently name (windows, drawing objects, drops), so
// that a stale or made-up handle is recognised and refused instead of followed. Making and
// freeing the objects is the owner's business; the set only says which are alive.
#pragma once

#include <unordered_set>

namespace sys {

template <typename Object>
class LiveHandles {
  public:
    void Add(Object* object) { objects_.insert(object); }
    void Remove(Object* object) { objects_.erase(object); }
    // The object a handle names, or null when the handle names nothing alive.
    Object* Find(const void* handle) const {
        auto* object = static_cast<Object*>(const_cast<void*>(handle));
        return handle != nullptr && objects_.count(object) != 0 ? object : nullptr;
    }
    auto begin() const { return objects_.begin(); }
    auto end() const { return objects_.end(); }

  private:
    std::unordered_set<Object*> objects_;
};

}  // namespace sys
