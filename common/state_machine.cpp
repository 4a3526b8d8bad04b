/*
 * Keeps the current state outside a circular doubly linked list that holds the suspended ones,
 * oldest first. PushState saves the current state at the tail and PopState brings it back. Only
 * the nodes are owned; the states are not freed here.
 */
#include "common/state_machine.h"

#include <cassert>
#include <new>

namespace common {

SmContext::SmContext() {
    void* block = AllocateObject(sizeof(Node));
    if (block == nullptr) {
        AbortOutOfMemory("state stack");
    }
    sentinel_ = new (block) Node{nullptr, nullptr, nullptr};
    sentinel_->next = sentinel_;
    sentinel_->previous = sentinel_;
}

SmContext::~SmContext() {
    transition_ = nullptr;
    Node* node = sentinel_->previous;
    while (node != sentinel_) {
        Node* before = node->previous;
        FreeObject(node);
        node = before;
    }
    FreeObject(sentinel_);
}

void SmContext::PushState(SmState* state) {
    // With no current state there is nothing to save: from empty, pushing A, B, C leaves C
    // current, A and B stacked, and a count of 2.
    if (current_ != nullptr) {
        void* block = AllocateObject(sizeof(Node));
        if (block == nullptr) {
            AbortOutOfMemory("state stack");
        }
        Node* last = sentinel_->previous;
        Node* node = new (block) Node{sentinel_, last, current_};
        last->next = node;
        sentinel_->previous = node;
        ++stackCount_;
    }
    current_ = state;
}

void SmContext::PopState() {
    Node* last = sentinel_->previous;
    assert(last != sentinel_ && "PopState on an empty state stack");
    // Where assert is compiled out, this test keeps the sentinel from being unlinked and freed.
    if (last == sentinel_) {
        return;
    }
    current_ = last->state;
    last->previous->next = sentinel_;
    sentinel_->previous = last->previous;
    FreeObject(last);
    --stackCount_;
}

SmState* SmContext::PeekStackTop() const noexcept {
    Node* last = sentinel_->previous;
    return last == sentinel_ ? nullptr : last->state;
}

}  // namespace common
