#pragma once
// One owned reference to a GObject; the reference goes with the holder.

#include <utility>

#include <glib-object.h>

namespace tarnix::platform::gtk {

template <class T>
class GRef {
public:
    GRef() = default;
    // Takes over a reference the caller owns (floating ones are sunk).
    static GRef adopt(T* p) {
        GRef r;
        r.p_ = p && g_object_is_floating(p) ? static_cast<T*>(g_object_ref_sink(p)) : p;
        return r;
    }
    // Adds a reference of its own.
    static GRef share(T* p) {
        GRef r;
        r.p_ = p ? static_cast<T*>(g_object_ref(p)) : nullptr;
        return r;
    }
    GRef(GRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    GRef& operator=(GRef&& o) noexcept {
        if (this != &o) {
            reset();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
    ~GRef() { reset(); }

    void reset() {
        if (p_) g_object_unref(std::exchange(p_, nullptr));
    }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

}  // namespace tarnix::platform::gtk
