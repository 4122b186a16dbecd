/*
 * Implements the reference counting behind component handles and the life of the box they share.
 * Strong handles keep the instance alive and weak ones only its storage, so teardown has two
 * stages: the last strong release destroys the instance through the type's table, and the last
 * weak release frees the memory. The remaining functions forward tree walks and window
 * registration.
 */
#include "ui/toolkit/tree/component.h"

#include <new>
#include <string>

#include "platform/fatal.h"
#include "ui/toolkit/tree/ui_globals.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::ui {

ComponentRef::ComponentRef(const ComponentRef& o) : box_(o.box_) {
    // fetch_add returns the count before the increment, so UINT32_MAX here means it has just
    // wrapped to 0.
    if (box_ && box_->strong.fetch_add(1, std::memory_order_relaxed) == UINT32_MAX)
        fatal("component box: strong count overflow");
}

void ComponentRef::reset() {
    // The handle is emptied before the release, so code run by the instance's destruction already
    // sees it as empty.
    if (ComponentBox* b = std::exchange(box_, nullptr)) ComponentBox::release(b);
}

Component* ComponentRef::get() const {
    return box_ ? box_->instance() : nullptr;
}
const ItemTreeOps& ComponentRef::ops() const {
    return *box_->ops;
}

ComponentWeak ComponentRef::downgrade() const {
    return ComponentWeak(box_);
}

ComponentWeak::ComponentWeak(ComponentBox* box) : box_(box) {
    if (box_ && box_->weak.fetch_add(1, std::memory_order_relaxed) == UINT32_MAX)
        fatal("component box: weak count overflow");
}

void ComponentWeak::reset() {
    if (ComponentBox* b = std::exchange(box_, nullptr)) ComponentBox::release_weak(b);
}

ComponentRef ComponentWeak::upgrade() const {
    if (!box_) return {};
    std::uint32_t n = box_->strong.load(std::memory_order_relaxed);
    // A count of 0 is final: the loop never raises it, so a destroyed instance cannot be revived.
    // A failed exchange reloads n, and the test runs again.
    while (n != 0) {
        if (n == UINT32_MAX) fatal("component box: strong count overflow");
        if (box_->strong.compare_exchange_weak(n, n + 1, std::memory_order_acquire,
                                               std::memory_order_relaxed))
            return ComponentRef::adopt(box_);
    }
    return {};
}

bool ComponentWeak::alive() const {
    return box_ && box_->strong.load(std::memory_order_acquire) > 0;
}

AllocationLayout ComponentBox::storage_layout(std::size_t size, std::size_t align, std::uint16_t* offset) {
    if (align == 0 || (align & (align - 1)) != 0) fatal("component layout: alignment is not a power of two");
    // With a 40-byte header, size 100 and align 16, the instance starts at 48 and the total of 148
    // rounds up to 160.
    std::size_t off = (sizeof(ComponentBox) + align - 1) / align * align;
    if (off > 0xFFFF) fatal("component layout: instance offset does not fit");
    std::size_t box_align = align > 8 ? align : 8;
    if (size > (std::size_t(1) << 62)) fatal("component layout: instance too large");
    std::size_t total = (off + size + box_align - 1) / box_align * box_align;
    if (offset) *offset = std::uint16_t(off);
    return {total, box_align};
}

void* allocate_storage(const AllocationLayout& layout) {
    void* p = ::operator new(layout.size, std::align_val_t(layout.align), std::nothrow);
    if (!p) fatal("component box: out of memory");
    return p;
}

void free_storage(ComponentBox* box, std::size_t size, std::size_t align) {
    if (align == 0 || (align & (align - 1)) != 0) fatal("component free: alignment is not a power of two");
    if (size > (std::size_t(1) << 63) - align) fatal("component free: size too large for its alignment");
    // Only the header is destroyed here; the instance went earlier, in release.
    box->~ComponentBox();
    ::operator delete(static_cast<void*>(box), std::align_val_t(align));
}

void ComponentBox::release(ComponentBox* box) {
    if (box->strong.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // The weak count held jointly by the strong references keeps the box valid while destroy runs,
    // even as the instance drops its own self link.
    AllocationLayout inst = box->ops->destroy(*box->instance());
    AllocationLayout storage = storage_layout(inst.size, inst.align);
    // Kept for the free that the last weak reference will do.
    box->storage_size = storage.size;
    box->storage_align = storage.align;
    // Must come after the two stores, since whichever thread drops the last weak count reads them.
    release_weak(box);
}

void ComponentBox::release_weak(ComponentBox* box) {
    if (box->weak.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    box->ops->free(box, box->storage_size, box->storage_align);
}

Component::~Component() = default;

// Fails during destruction too, because the strong count is already 0 by then.
ComponentRef Component::self_ref() const {
    if (!self) fatal("component: self link is not set (absent value)");
    ComponentRef r = self.upgrade();
    if (!r) fatal("component: instance is already gone (absent value)");
    return r;
}

VisitResult visit_children(const ComponentRef& c, std::int32_t index, TraversalOrder order, ItemVisitor& v) {
    return c.ops().visit_children(*c.get(), index, order, v);
}

void register_items(const ComponentRef& c, WindowAdapter* adapter) {
    if (adapter) adapter->tree_window().tree_registered(*c.get());
}

// Takes a plain reference, so it needs no strong handle to the instance.
void unregister_items(Component& c, WindowAdapter* adapter) {
    if (adapter) adapter->tree_window().tree_unregistered(c);
}

} // namespace larkspur::ui
