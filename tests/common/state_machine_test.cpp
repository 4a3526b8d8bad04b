/*
 * Drives a small state machine through each kind of transition and compares the trace it leaves. A
 * call on TestContext raises a named transition, which runs the matching handler of the current
 * state; the handler then uses one of the Sm helpers to change state, push, pop or stay. States,
 * guards and actions write to the log in TestOwner. While an action runs there is no current
 * state, and the state being left can be read as the previous one.
 */
#include "common/state_machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace common {
namespace {

// A small machine with one transition of every shape:
//   Idle:   Go(n)   external to A, action "go<n>"
//           Push    push Pushed, action "push"
//           Guarded guard A: external to B; guard B: internal, action "guarded"
//   A:      Go      external to B, no action
//           Poke    internal, action "poke"
//           Self    external to A itself
//           Push    push Pushed, no action
//           Resume  external to B, action "resume"
//   B:      nothing
//   Pushed: Back    pop with action "back", follow-up Resume
//           Self    pop without action, follow-up Poke
class TestContext;

// The part an application would supply: guards, actions and a log. The context pointer is filled
// in by the TestContext constructor, so Act must not be called before a context exists.
struct TestOwner {
    TestContext* context = nullptr;
    bool guardA = false;
    bool guardB = false;
    std::vector<std::string> log;

    void Act(const std::string& what);
    // Logs before answering, so the trace shows which guards were asked and in which order.
    bool GuardA() {
        log.push_back("guard A");
        return guardA;
    }
    bool GuardB() {
        log.push_back("guard B");
        return guardB;
    }
};

// A state overrides the transitions it handles; the rest fall through to Default, which logs and
// changes nothing. State objects are shared between contexts, so they must not hold data belonging
// to one machine.
class TestState : public SmState {
  public:
    TestState(const char* name, int32_t id, const char* shortName)
        : SmState(name, id), short_(shortName) {}

    virtual void Entry(TestContext& c);
    virtual void Exit(TestContext& c);
    // Transitions in ascending order of their names.
    virtual void Back(TestContext& c) { Default(c); }
    virtual void Go(TestContext& c, int) { Default(c); }
    virtual void Guarded(TestContext& c) { Default(c); }
    virtual void Poke(TestContext& c) { Default(c); }
    virtual void Push(TestContext& c) { Default(c); }
    virtual void Resume(TestContext& c) { Default(c); }
    virtual void Self(TestContext& c) { Default(c); }
    virtual void Default(TestContext& c);

    const char* ShortName() const { return short_; }

  private:
    const char* short_;
};

class TestContext : public SmContextOf<TestContext, TestState, TestOwner> {
  public:
    TestContext(TestOwner& owner, TestState& start) : SmContextOf(owner, start) {
        // Act reads the machine through this pointer, so the owner has to be used with the latest
        // context built on it.
        owner.context = this;
    }
    void Back() {
        Raise("Back", [&](TestState& s) { s.Back(*this); });
    }
    void Go(int n) {
        // The name given here is what GetTransition returns while the handler runs; it is null
        // again afterwards.
        Raise("Go", [&](TestState& s) { s.Go(*this, n); });
    }
    void Guarded() {
        Raise("Guarded", [&](TestState& s) { s.Guarded(*this); });
    }
    void Poke() {
        Raise("Poke", [&](TestState& s) { s.Poke(*this); });
    }
    void Push() {
        Raise("Push", [&](TestState& s) { s.Push(*this); });
    }
    void Resume() {
        Raise("Resume", [&](TestState& s) { s.Resume(*this); });
    }
    void Self() {
        Raise("Self", [&](TestState& s) { s.Self(*this); });
    }
};

std::string Short(const SmState* s) {
    // A null state is normal here, since there is no current state during an action. The downcast
    // holds because these machines contain TestState objects only.
    return s == nullptr ? "-" : static_cast<const TestState*>(s)->ShortName();
}
std::string Name(const char* s) {
    return s == nullptr ? "-" : s;
}

void TestOwner::Act(const std::string& what) {
    // Records what an action can see of the machine: current state, previous state and transition
    // name.
    log.push_back("act " + what + " cur=" + Short(context->GetCurrentState()) + " prev=" +
                  Short(context->GetPreviousState()) + " tr=" + Name(context->GetTransition()));
}

void TestState::Entry(TestContext& c) {
    c.GetOwner().log.push_back(std::string("entry ") + short_ + " tr=" + Name(c.GetTransition()));
}
void TestState::Exit(TestContext& c) {
    c.GetOwner().log.push_back(std::string("exit ") + short_);
}
void TestState::Default(TestContext& c) {
    c.GetOwner().log.push_back(std::string("default ") + short_);
}

struct StateIdle;
struct StateA;
struct StateB;
struct StatePushed;
// Declared ahead of the state types because their handlers name each other's states as targets.
TestState& Idle();
TestState& A();
TestState& B();
TestState& Pushed();

struct StateIdle : TestState {
    StateIdle() : TestState("TestSm::Idle", 0, "Idle") {}
    void Go(TestContext& c, int n) override {
        SmExternal(c, A(), [&] { c.GetOwner().Act("go" + std::to_string(n)); });
    }
    void Push(TestContext& c) override {
        SmPush(c, Pushed(), [&] { c.GetOwner().Act("push"); });
    }
    void Guarded(TestContext& c) override {
        if (c.GetOwner().GuardA()) {
            // Leaves without an action, so the previous state is not recorded and remains null in
            // the "first guard" case.
            SmExternal(c, B());
        } else if (c.GetOwner().GuardB()) {
            // Reached only when guard A has refused, so when both would hold guard A wins.
            SmInternal(c, [&] { c.GetOwner().Act("guarded"); });
        } else {
            Default(c);
        }
    }
};

struct StateA : TestState {
    StateA() : TestState("TestSm::A", 1, "A") {}
    void Go(TestContext& c, int) override { SmExternal(c, B()); }
    void Poke(TestContext& c) override {
        SmInternal(c, [&] { c.GetOwner().Act("poke"); });
    }
    // Naming its own state as target still counts as leaving and entering; SmInternal would run
    // neither Exit nor Entry.
    void Self(TestContext& c) override { SmExternal(c, A()); }
    void Push(TestContext& c) override { SmPush(c, Pushed()); }
    void Resume(TestContext& c) override {
        SmExternal(c, B(), [&] { c.GetOwner().Act("resume"); });
    }
};

struct StateB : TestState {
    StateB() : TestState("TestSm::B", 2, "B") {}
};

struct StatePushed : TestState {
    StatePushed() : TestState("TestSm::Pushed", 3, "Pushed") {}
    void Back(TestContext& c) override {
        // The first callable is the action and the second the follow-up. The order is Exit of
        // Pushed, the action, restoring the saved state, then the follow-up, which is therefore
        // handled by the restored state. That state gets no second Entry, as Push ran no Exit on
        // it.
        SmPop(
            c, [&] { c.GetOwner().Act("back"); }, [&] { c.Resume(); });
    }
    void Self(TestContext& c) override {
        // With a single callable SmPop takes it as the follow-up, not as an action, so Poke is
        // raised after the saved state is back.
        SmPop(c, [&] { c.Poke(); });
    }
};

// The tests build the state objects once, as a machine's module start does.
TestState& Idle() {
    // One object per state for the whole program, so states can be compared by address.
    static StateIdle s;
    return s;
}
TestState& A() {
    static StateA s;
    return s;
}
TestState& B() {
    static StateB s;
    return s;
}
TestState& Pushed() {
    static StatePushed s;
    return s;
}

TEST(StateMachineTest, TransitionShapes) {
    struct Case {
        const char* what;
        // Plain function pointers, so the lambdas in the table must not capture anything.
        void (*setup)(TestContext&, TestOwner&);
        void (*raise)(TestContext&);
        std::vector<std::string> log;
        TestState* current;
        TestState* previous;
        int depth;
    };
    auto none = [](TestContext&, TestOwner&) {};
    // Go(1) has an action, so the machine reaches A with Idle as its previous state. The cases
    // that start here and then move without an action still expect Idle.
    auto inA = [](TestContext& c, TestOwner&) { c.Go(1); };
    auto pushedOverA = [](TestContext& c, TestOwner&) {
        c.Go(1);
        c.Push();
    };
    // The previous state changes only when a transition has an action, because clearing the
    // current state for the action is what records it. That is why an internal transition with an
    // action ends with A as both current and previous state, while one from A to B without an
    // action still reports Idle.
    const Case cases[] = {
        {"external with an action",
         none,
         [](TestContext& c) { c.Go(7); },
         {"exit Idle", "act go7 cur=- prev=Idle tr=Go", "entry A tr=Go"},
         &A(),
         &Idle(),
         0},
        {"external without actions keeps the previous state",
         inA,
         [](TestContext& c) { c.Go(0); },
         {"exit A", "entry B tr=Go"},
         &B(),
         &Idle(),
         0},
        {"unhandled transition is dropped",
         [](TestContext& c, TestOwner&) {
             c.Go(1);
             // From A this goes on to B without an action, which leaves Idle as the previous
             // state.
             c.Go(2);
         },
         [](TestContext& c) { c.Poke(); },
         {"default B"},
         &B(),
         &Idle(),
         0},
        {"internal with an action",
         inA,
         [](TestContext& c) { c.Poke(); },
         {"act poke cur=- prev=A tr=Poke"},
         &A(),
         &A(),
         0},
        {"to itself runs exit and entry",
         inA,
         [](TestContext& c) { c.Self(); },
         {"exit A", "entry A tr=Self"},
         &A(),
         &Idle(),
         0},
        {"push without actions",
         inA,
         [](TestContext& c) { c.Push(); },
         {"entry Pushed tr=Push"},
         &Pushed(),
         &Idle(),
         1},
        {"push with an action",
         none,
         [](TestContext& c) { c.Push(); },
         {"act push cur=- prev=Idle tr=Push", "entry Pushed tr=Push"},
         &Pushed(),
         &Idle(),
         1},
        {"pop with an action raises its follow-up on the restored state",
         pushedOverA,
         [](TestContext& c) { c.Back(); },
         {"exit Pushed", "act back cur=- prev=Pushed tr=Back", "exit A",
          "act resume cur=- prev=A tr=Resume", "entry B tr=Resume"},
         &B(),
         &A(),
         0},
        {"pop without actions",
         pushedOverA,
         [](TestContext& c) { c.Self(); },
         {"exit Pushed", "act poke cur=- prev=A tr=Poke"},
         &A(),
         &A(),
         0},
        {"first guard",
         [](TestContext&, TestOwner& o) {
             // Both guards would hold, yet the trace lacks "guard B": the second is not asked once
             // the first has agreed.
             o.guardA = true;
             o.guardB = true;
         },
         [](TestContext& c) { c.Guarded(); },
         {"guard A", "exit Idle", "entry B tr=Guarded"},
         &B(),
         nullptr,
         0},
        {"second guard",
         [](TestContext&, TestOwner& o) { o.guardB = true; },
         [](TestContext& c) { c.Guarded(); },
         {"guard A", "guard B", "act guarded cur=- prev=Idle tr=Guarded"},
         &Idle(),
         &Idle(),
         0},
        {"no guard holds",
         none,
         [](TestContext& c) { c.Guarded(); },
         {"guard A", "guard B", "default Idle"},
         &Idle(),
         nullptr,
         0},
    };
    for (const Case& c : cases) {
        // A new owner and context for each case keep the log, stack and previous state from
        // carrying over.
        TestOwner owner;
        TestContext context(owner, Idle());
        c.setup(context, owner);
        // Drops what the setup logged, so the expected trace covers the raised transition alone.
        owner.log.clear();
        c.raise(context);
        EXPECT_EQ(owner.log, c.log) << c.what;
        EXPECT_EQ(context.GetCurrentState(), c.current) << c.what;
        EXPECT_EQ(context.GetPreviousState(), c.previous) << c.what;
        EXPECT_EQ(context.GetStateStackDepth(), c.depth) << c.what;
        EXPECT_EQ(context.GetTransition(), nullptr) << c.what;
    }
}

TEST(StateMachineTest, StartStateAndStack) {
    TestOwner owner;
    TestContext context(owner, Idle());
    EXPECT_TRUE(owner.log.empty()) << "construction runs no Entry";
    EXPECT_EQ(context.GetPreviousState(), nullptr);
    EXPECT_EQ(context.GetTransition(), nullptr);
    // Entry of the start state is a separate step. No transition is running at that point, so the
    // trace shows "-" for its name.
    context.EnterStartState();
    EXPECT_EQ(owner.log, (std::vector<std::string>{"entry Idle tr=-"}));

    // The stack saves states in order and a context destroyed with saved
    // states frees them (the leak checker sees any node left behind).
    context.PushState(&A());
    // Idle was saved by the push of A, and A is saved by this one, so the stack holds Idle below A
    // while B is current.
    context.PushState(&B());
    EXPECT_EQ(context.GetStateStackDepth(), 2);
    EXPECT_EQ(context.PeekStackTop(), &A());
    context.PopState();
    EXPECT_EQ(context.GetCurrentState(), &A());
    EXPECT_EQ(context.PeekStackTop(), &Idle());
    // Brings the depth back to 2, with Idle and A saved, so the context is destroyed with a stack
    // that is not empty.
    context.PushState(&Pushed());
    EXPECT_EQ(Idle().GetName(), std::string("TestSm::Idle"));
    EXPECT_EQ(Pushed().GetId(), 3);
}

TEST(StateMachineDeathTest, PopOnAnEmptyStack) {
    TestOwner owner;
    TestContext context(owner, Idle());
    // A programming error: asserts in debug builds, changes nothing otherwise.
    EXPECT_DEBUG_DEATH(context.PopState(), "empty state stack");
    // In a debug build the failing call runs in a child process, so this context is untouched. In
    // other builds the call runs right here, and these checks show that it changed nothing.
    EXPECT_EQ(context.GetCurrentState(), &Idle());
    EXPECT_EQ(context.GetStateStackDepth(), 0);
}

}  // namespace
}  // namespace common
