// List models for repeaters: rows of one type, compared by identity (a
// property holding a ModelHandle changes only when it names another object),
// with row notifications to the repeaters attached to them. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ui/toolkit/core/shared_text.h"

namespace larkspur::ui {

class ModelNotifier;

// Something that follows a model's rows (a repeater). Detaches itself when
// destroyed; a peer is attached to at most one notifier.
class ModelPeer {
public:
    ModelPeer() = default;
    ModelPeer(const ModelPeer&) = delete;
    ModelPeer& operator=(const ModelPeer&) = delete;
    virtual ~ModelPeer() { detach(); }

    virtual void row_changed(std::size_t row) = 0;
    virtual void rows_added(std::size_t row, std::size_t count) = 0;
    virtual void rows_removed(std::size_t row, std::size_t count) = 0;
    virtual void reset() = 0;

    void detach();
    bool attached() const { return notifier_ != nullptr; }

private:
    friend class ModelNotifier;
    ModelNotifier* notifier_ = nullptr;
    ModelPeer* next_ = nullptr;
    ModelPeer* prev_ = nullptr;
};

class ModelNotifier {
public:
    // A notifier that ignores subscriptions never reports a change (models
    // whose rows can not change, such as IntModel).
    explicit ModelNotifier(bool ignores_peers = false) : ignores_(ignores_peers) {}
    ModelNotifier(const ModelNotifier&) = delete;
    ModelNotifier& operator=(const ModelNotifier&) = delete;
    ~ModelNotifier();

    void attach(ModelPeer& peer);
    void row_changed(std::size_t row);
    void rows_added(std::size_t row, std::size_t count);
    void rows_removed(std::size_t row, std::size_t count);
    void reset();

private:
    friend class ModelPeer;
    template <class F> void each(F f) {
        for (ModelPeer* p = first_; p;) {
            ModelPeer* next = p->next_;
            f(*p);
            p = next;
        }
    }
    ModelPeer* first_ = nullptr;
    bool ignores_;
};

template <class T> class ListModel {
public:
    using row_type = T;
    virtual ~ListModel() = default;
    virtual std::size_t row_count() const = 0;
    // A model may answer none for a row.
    virtual std::optional<T> row_data(std::size_t row) const = 0;
    virtual ModelNotifier& notifier() = 0;
};

template <class T> using ModelHandle = std::shared_ptr<ListModel<T>>;

// N rows whose data are 0 to N - 1; never changes.
class IntModel final : public ListModel<std::int32_t> {
public:
    explicit IntModel(std::size_t rows) : rows_(rows), notifier_(true) {}
    static ModelHandle<std::int32_t> make(std::size_t rows) { return std::make_shared<IntModel>(rows); }
    std::size_t row_count() const override { return rows_; }
    std::optional<std::int32_t> row_data(std::size_t row) const override {
        if (row >= rows_) return std::nullopt;
        return std::int32_t(row);
    }
    ModelNotifier& notifier() override { return notifier_; }

private:
    std::size_t rows_;
    ModelNotifier notifier_;
};

// Rows held in a vector; every change notifies the attached repeaters.
template <class T> class VectorModel : public ListModel<T> {
public:
    VectorModel() = default;
    explicit VectorModel(std::vector<T> rows) : rows_(std::move(rows)) {}
    static std::shared_ptr<VectorModel> make(std::vector<T> rows = {}) {
        return std::make_shared<VectorModel>(std::move(rows));
    }

    std::size_t row_count() const override { return rows_.size(); }
    std::optional<T> row_data(std::size_t row) const override {
        if (row >= rows_.size()) return std::nullopt;
        return rows_[row];
    }
    ModelNotifier& notifier() override { return notifier_; }

    void set_row_data(std::size_t row, T value) {
        if (row >= rows_.size()) return;
        rows_[row] = std::move(value);
        notifier_.row_changed(row);
    }
    void push(T value) {
        rows_.push_back(std::move(value));
        notifier_.rows_added(rows_.size() - 1, 1);
    }
    void insert(std::size_t row, T value) {
        if (row > rows_.size()) row = rows_.size();
        rows_.insert(rows_.begin() + std::ptrdiff_t(row), std::move(value));
        notifier_.rows_added(row, 1);
    }
    void remove(std::size_t row) {
        if (row >= rows_.size()) return;
        rows_.erase(rows_.begin() + std::ptrdiff_t(row));
        notifier_.rows_removed(row, 1);
    }
    void set_vector(std::vector<T> rows) {
        rows_ = std::move(rows);
        notifier_.reset();
    }
    const std::vector<T>& rows() const { return rows_; }

private:
    std::vector<T> rows_;
    ModelNotifier notifier_;
};

// The preset names and other text lists of the editor.
using TextListModel = VectorModel<SharedText>;

} // namespace larkspur::ui
