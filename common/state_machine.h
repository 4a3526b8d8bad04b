// The state-machine core that every machine of the system is written over.
//
// A machine is one static object per state (a class per state over SmState),
// a context over SmContext through which each transition is raised, and an
// owner whose methods are the guards and actions. The helpers at the end of
// this file are the transition shapes; each fixes the order of Exit, the
// actions and Entry so that a machine's code follows its table mechanically:
//
//   SmInternal        ClearState; actions; the saved state is current again
//   SmExternal        Exit; [ClearState; actions]; SetState(target); target Entry
//   SmPush            [ClearState; actions; restore]; PushState(target); target Entry
//   SmPop             Exit; [ClearState; actions]; PopState; follow-up transition
//
// An ignored transition is the base operation, which calls Default. Only
// ClearState writes the previous state, so only transitions with actions
// change it. A guarded transition tests its guards before calling one of the
// shapes, and calls Default when none holds.
//
// A context and its stack belong to one thread; the state objects are shared
// and hold no per-context data.
#pragma once

#include <cstdint>

#include "common/framework_object.h"

namespace common {

// Root of every state class: the state's full name ("Machine::State") and its
// number in declaration order. The objects are static and never deleted
// through the deleting destructor.
class SmState : public FrameworkObject {
  public:
    SmState(const char* name, int32_t id) noexcept : name_(name), id_(id) {}
    virtual ~SmState() { name_ = nullptr; }

    SmState(const SmState&) = delete;
    SmState& operator=(const SmState&) = delete;

    const char* GetName() const noexcept { return name_; }
    int32_t GetId() const noexcept { return id_; }

  private:
    const char* name_;
    int32_t id_;
};

// Root of every context: the current and previous state, the stack of states
// saved by push transitions, and the name of the transition in progress.
class SmContext : public FrameworkObject {
  public:
    SmContext();
    virtual ~SmContext();

    SmContext(const SmContext&) = delete;
    SmContext& operator=(const SmContext&) = delete;

    // Runs the current (start) state's Entry.
    virtual void EnterStartState() = 0;

    // The state becomes current.
    void SetState(SmState* state) noexcept { current_ = state; }
    // The current state becomes the previous one; no state is current while
    // the actions of a transition run.
    void ClearState() noexcept {
        previous_ = current_;
        current_ = nullptr;
    }
    // Saves the current state (when there is one) on the stack; the given
    // state becomes current.
    void PushState(SmState* state);
    // The state on top of the stack becomes current again. On an empty stack
    // this is a programming error: it asserts in debug builds and changes
    // nothing otherwise.
    void PopState();

    SmState* GetCurrentState() const noexcept { return current_; }
    SmState* GetPreviousState() const noexcept { return previous_; }
    int32_t GetStateStackDepth() const noexcept { return stackCount_; }
    // The state on top of the stack; null when the stack is empty.
    SmState* PeekStackTop() const noexcept;

    const char* GetTransition() const noexcept { return transition_; }
    void SetTransition(const char* name) noexcept { transition_ = name; }

    uint8_t GetDebugFlag() const noexcept { return debug_; }
    void SetDebugFlag(uint8_t flag) noexcept { debug_ = flag; }

  protected:
    void SetOwnerPointer(void* owner) noexcept { owner_ = owner; }
    void* GetOwnerPointer() const noexcept { return owner_; }

  private:
    struct Node {
        Node* next;
        Node* previous;
        SmState* state;
    };

    Node* sentinel_;
    int32_t stackCount_ = 0;
    SmState* current_ = nullptr;
    SmState* previous_ = nullptr;
    const char* transition_ = nullptr;
    uint8_t debug_ = 0;
    void* owner_ = nullptr;
};

// The typed context of one machine: Context is the machine's own context
// class (derived from this), State its abstract state class and Owner the
// class whose methods are the guards and actions.
template <class Context, class State, class Owner>
class SmContextOf : public SmContext {
  public:
    // The start state is current; its Entry does not run.
    SmContextOf(Owner& owner, State& start) noexcept {
        SetOwnerPointer(&owner);
        SetState(&start);
    }

    Owner& GetOwner() const noexcept { return *static_cast<Owner*>(GetOwnerPointer()); }
    State& GetState() const noexcept { return *static_cast<State*>(GetCurrentState()); }

    void EnterStartState() override { GetState().Entry(static_cast<Context&>(*this)); }

  protected:
    // Raises one transition: its name is set, call(current state) runs, the
    // name is cleared.
    template <class Call>
    void Raise(const char* name, Call&& call) {
        SetTransition(name);
        call(GetState());
        SetTransition(nullptr);
    }
};

// Internal transition with actions: no Exit, no Entry.
template <class Context, class Actions>
void SmInternal(Context& context, Actions&& actions) {
    SmState* state = context.GetCurrentState();
    context.ClearState();
    actions();
    context.SetState(state);
}

// External transition without actions; the target may be the current state.
template <class Context, class State>
void SmExternal(Context& context, State& target) {
    context.GetState().Exit(context);
    context.SetState(&target);
    target.Entry(context);
}

// External transition with actions.
template <class Context, class State, class Actions>
void SmExternal(Context& context, State& target, Actions&& actions) {
    context.GetState().Exit(context);
    context.ClearState();
    actions();
    context.SetState(&target);
    target.Entry(context);
}

// Push transition without actions: the covered state runs no Exit.
template <class Context, class State>
void SmPush(Context& context, State& target) {
    context.PushState(&target);
    target.Entry(context);
}

// Push transition with actions.
template <class Context, class State, class Actions>
void SmPush(Context& context, State& target, Actions&& actions) {
    SmInternal(context, actions);
    context.PushState(&target);
    target.Entry(context);
}

// Pop transition without actions: the restored state runs no Entry; then
// followUp() raises the follow-up transition on it.
template <class Context, class FollowUp>
void SmPop(Context& context, FollowUp&& followUp) {
    context.GetState().Exit(context);
    context.PopState();
    followUp();
}

// Pop transition with actions.
template <class Context, class Actions, class FollowUp>
void SmPop(Context& context, Actions&& actions, FollowUp&& followUp) {
    context.GetState().Exit(context);
    context.ClearState();
    actions();
    context.PopState();
    followUp();
}

}  // namespace common
