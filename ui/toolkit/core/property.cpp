/*
 * Records which dependents read which properties and carries changes back along those edges. While
 * a Scope is open, register_dependency links the property being read to the current dependent; a
 * later mark_dirty walks that property's list and marks the dependents. An edge sits in two lists
 * at once, the source's and its dependent's.
 */
#include "ui/toolkit/core/property.h"

#include "ui/toolkit/core/edge_pool.h"

namespace larkspur::ui {

namespace {
thread_local Dependent* g_current = nullptr;
} // namespace

Dependent* Dependent::current() {
    return g_current;
}

// Scopes nest when a binding reads another dirty binding, so the outer dependent is saved here and
// put back by the destructor.
Dependent::Scope::Scope(Dependent* d) : previous_(g_current) {
    g_current = d;
}
Dependent::Scope::~Scope() {
    g_current = previous_;
}

// The edge stays in its dependent's list with a null source, to be recycled by the next
// clear_dependencies.
void Dependent::unlink_from_source(DependencyEdge* e) {
    if (!e->source) return;
    if (e->prev_in_source)
        e->prev_in_source->next_in_source = e->next_in_source;
    else
        e->source->dependants_ = e->next_in_source;
    if (e->next_in_source) e->next_in_source->prev_in_source = e->prev_in_source;
    e->prev_in_source = e->next_in_source = nullptr;
    e->source = nullptr;
}

Dependent::~Dependent() {
    clear_dependencies();
    if (pool_) {
        pool_->give(free_);
        return;
    }
    while (free_) {
        DependencyEdge* next = free_->next_of_dependent;
        delete free_;
        free_ = next;
    }
}

void Dependent::clear_dependencies() {
    while (edges_) {
        DependencyEdge* e = edges_;
        edges_ = e->next_of_dependent;
        unlink_from_source(e);
        e->next_of_dependent = free_;
        free_ = e;
    }
}

void Dependent::add_dependency(PropertyBase& source) {
    // A binding that reads the same property twice in a row records it once.
    if (edges_ && edges_->source == &source) return;
    // Only the newest edge is compared, so reading a, b, a records three edges, two of them to a.
    DependencyEdge* e = free_;
    if (e)
        free_ = e->next_of_dependent;
    else
        e = pool_ ? pool_->take() : new DependencyEdge;
    e->source = &source;
    e->dependent = this;
    e->prev_in_source = nullptr;
    e->next_in_source = source.dependants_;
    if (source.dependants_) source.dependants_->prev_in_source = e;
    source.dependants_ = e;
    e->next_of_dependent = edges_;
    edges_ = e;
}

// Skips edges whose property was destroyed or frozen since the read, as their source is null.
std::size_t Dependent::dependency_count() const {
    std::size_t n = 0;
    for (auto* e = edges_; e; e = e->next_of_dependent)
        if (e->source) ++n;
    return n;
}

PropertyBase::~PropertyBase() {
    while (dependants_) Dependent::unlink_from_source(dependants_);
}

void PropertyBase::register_dependency() const {
    if (constant_ || !g_current) return;
    g_current->add_dependency(const_cast<PropertyBase&>(*this));
}

void PropertyBase::mark_dirty() {
    if (constant_) fatal("Constant property being changed");
    notify_dependants();
}

void PropertyBase::notify_dependants() {
    // The next link is read after the call, so a mark_dirty override must not unlink or re-record
    // this edge; a binding just sets its flag and passes the change on.
    for (DependencyEdge* e = dependants_; e; e = e->next_in_source) e->dependent->mark_dirty();
}

void PropertyBase::set_constant() {
    check_not_locked();
    if (constant_) return;
    // The former dependants keep what they computed and are not told.
    while (dependants_) Dependent::unlink_from_source(dependants_);
    constant_ = true;
}

std::size_t PropertyBase::dependant_count() const {
    std::size_t n = 0;
    for (auto* e = dependants_; e; e = e->next_in_source) ++n;
    return n;
}

} // namespace larkspur::ui
