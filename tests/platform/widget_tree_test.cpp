// The widget tree: identifiers, FindChild against a brute-force walk, and
// destruction while a widget's own event is dispatched.
#include <functional>
#include <random>

#include "tests/platform/ui_fixture.h"

namespace uitest {
namespace {

constexpr uint32_t kSendPage = 0x4b62de31;
constexpr uint32_t kFrameTemplate = 0x14c127b0;
constexpr uint32_t kCardTemplate = 0x333fd70a;

TEST(IdParamTest, HashNameIsFnv1a32) {
    struct Case {
        const char* name;
        uint32_t hash;
    };
    // The empty name hashes to the FNV-1a starting value, 0x811C9DC5, because no byte is mixed in,
    // and null counts as an empty name. Later tests use this value to find widgets whose name was
    // cleared.
    const Case cases[] = {
        {"", 0x811C9DC5u},
        {"a", 0xE40C292Cu},
        {"foobar", 0xBF9CF968u},
        {nullptr, 0x811C9DC5u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OruIdParam::HashName(c.name), c.hash) << (c.name == nullptr ? "null" : c.name);
    }
    // Counted length stops at the count, not at the NUL.
    EXPECT_EQ(OruIdParam::HashName("foobarXYZ", 6), 0xBF9CF968u);
    // UTF-8 bytes, not UTF-16 units: U+00E9 is C3 A9.
    EXPECT_EQ(OruIdParam::HashName("\xC3\xA9"), OruIdParam::HashName("\xC3\xA9", 2));
    OruIdParam named("alice");
    // An id built from a name alone takes its hash from that name, while an id built from a number
    // has no name.
    EXPECT_EQ(named.GetHash(), OruIdParam::HashName("alice"));
    EXPECT_TRUE(named.HasName());
    EXPECT_FALSE(OruIdParam(0x1234u).HasName());
}

class WidgetTreeTest : public UiTest {};

// A brute-force pre-order walk with the matching rule spelled out.
OruWidget* BruteFind(OruWidget* root, const OruIdParam& id) {
    // The lambda is held in a std::function so that it can call itself. It compares only children,
    // so the root is never its own result.
    std::function<OruWidget*(OruWidget*)> walk = [&](OruWidget* w) -> OruWidget* {
        for (int32_t i = 0; i < w->GetChildCount(); ++i) {
            OruWidget* child = w->GetChild(i);
            bool hashOk = child->GetHash() == id.GetHash();
            // An id with a name needs the same name, and an id without one matches only widgets
            // that have none either. An equal hash alone is not enough.
            bool nameOk = id.HasName() ? child->GetId().GetName() == id.GetName()
                                       : !child->GetId().HasName();
            // A child is tested before its own descendants and before its later siblings, which
            // makes the first hit the first in pre-order.
            if (hashOk && nameOk) {
                return child;
            }
            if (OruWidget* found = walk(child)) {
                return found;
            }
        }
        return nullptr;
    };
    return walk(root);
}

TEST_F(WidgetTreeTest, NamedAndEmptyNamedIdsMatchAsTheRuleSays) {
    OruPage* page = OpenPage(kSendPage);
    OruWidget* fixed = OruWidget::Create(OruWidgetKind::kA, page, OruIdParam(0xAAAA0001u));
    OruWidget* named = OruWidget::Create(OruWidgetKind::kA, page, OruIdParam("alice"));
    ASSERT_NE(fixed, nullptr);
    ASSERT_NE(named, nullptr);
    struct Case {
        OruIdParam id;
        OruWidget* want;
    };
    const Case cases[] = {
        {OruIdParam(0xAAAA0001u), fixed},
        {OruIdParam("alice"), named},
        // An empty-named id never finds a widget that carries a run-time name.
        {OruIdParam(OruIdParam::HashName("alice")), nullptr},
        // A named id must match the name as well as the hash.
        {OruIdParam("bob", OruIdParam::HashName("alice")), nullptr},
        {OruIdParam("x", 0xAAAA0001u), nullptr},
        {OruIdParam(0xAAAA0002u), nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(page->FindChild(c.id), c.want) << std::hex << c.id.GetHash();
        EXPECT_EQ(page->FindChild(c.id, 2), c.want);
    }
    // A widget whose name is cleared is found by the empty-name hash again.
    named->SetName("");
    // Clearing the name changed the hash as well: it was that of "alice" and is now that of the
    // empty name.
    EXPECT_EQ(page->FindChild(OruIdParam(0x811C9DC5u)), named);
    // The root itself is not part of its own search.
    EXPECT_EQ(page->FindChild(OruIdParam(kSendPage)), nullptr);
}

TEST_F(WidgetTreeTest, FindChildIsTheFirstPreOrderMatchOfRandomTrees) {
    OruPage* page = OpenPage(kSendPage);
    // The fixed seed gives the same trees on each run, so a failing round can be repeated.
    std::mt19937 random(20260301);
    // Three of the five entries are empty, so about three widgets in five are created without a
    // name.
    const char* names[] = {"", "", "", "alice", "bob"};
    for (int round = 0; round < 20; ++round) {
        OruWidget* top = OruWidget::Create(OruWidgetKind::kH, page, OruIdParam(0x5000u + round));
        std::vector<OruWidget*> all{top};
        for (int i = 0; i < 60; ++i) {
            // The parent is drawn from all widgets made so far, which gives both wide and deep
            // trees. The list starts with top, so there is always one to pick.
            OruWidget* parent = all[random() % all.size()];
            const char* name = names[random() % 5];
            // Sixty widgets share six hashes, 0x100 to 0x105, so many ids occur more than once.
            // Only then does it matter which of the matches comes first.
            uint32_t hash = 0x100u + random() % 6;
            OruIdParam id = name[0] == '\0' ? OruIdParam(hash) : OruIdParam(name, hash);
            all.push_back(OruWidget::Create(OruWidgetKind::kA, parent, id));
        }
        // Templates applied twice, then renames here and there.
        ASSERT_EQ(Plugin()->ApplyTemplate(all[random() % all.size()], OruIdParam(kCardTemplate)), 0);
        // The second use of the template can put the same card ids in two places, which gives
        // FindChild duplicates to choose from here too.
        ASSERT_EQ(Plugin()->ApplyTemplate(all[random() % all.size()], OruIdParam(kCardTemplate)), 0);
        for (int i = 0; i < 10; ++i) {
            // The index starts at 1, so top keeps its id; the other 60 may be renamed, some more
            // than once.
            all[1 + random() % (all.size() - 1)]->SetName(names[random() % 5]);
        }
        // The range goes one past the hashes handed out above: 0x106 was given to none of the
        // created widgets, so searches that find nothing are compared as well.
        for (uint32_t hash = 0x100; hash < 0x107; ++hash) {
            for (const char* name : names) {
                OruIdParam id = name[0] == '\0' ? OruIdParam(hash) : OruIdParam(name, hash);
                // Starts from the page, the top and two widgets inside the tree, so the search is
                // also checked on subtrees. The list holds 61 widgets, so both indices exist.
                for (OruWidget* from : {static_cast<OruWidget*>(page), top, all[7], all[30]}) {
                    EXPECT_EQ(from->FindChild(id), BruteFind(from, id))
                        << "round " << round << " hash " << hash << " name " << name;
                }
            }
            // This id takes its hash from "alice" itself. The widgets created as alice above were
            // given a hash from 0x100 to 0x105, so among them only one renamed later can match.
            OruIdParam named(names[3]);
            EXPECT_EQ(page->FindChild(named), BruteFind(page, named));
        }
        for (uint32_t card : {0x1b2e71e6u, 0x29ea02a1u, 0x79b2caa6u}) {
            EXPECT_EQ(page->FindChild(OruIdParam(card)), BruteFind(page, OruIdParam(card)));
        }
        // Destroying top removes the whole subtree, so the next round starts again from the page
        // as it was opened. The search for a card id then shows that no widget from the templates
        // is left behind.
        top->Destroy();
        EXPECT_EQ(page->FindChild(OruIdParam(0x1b2e71e6u)), nullptr) << "destroyed widgets are gone";
    }
}

// Destroys a widget from inside one of its callbacks.
class DestroyingCallback : public OruCallback {
  public:
    DestroyingCallback(OruWidget* victim, Recorder* recorder) : victim_(victim), recorder_(recorder) {}
    ~DestroyingCallback() override { ++recorder_->destroyed; }
    int32_t Invoke(uint32_t code, OruWidget* widget, OruEvent*) override {
        // The call is recorded before the destroy. The recorder belongs to the fixture, so it
        // outlives both the widget and this callback.
        recorder_->codes.push_back(code);
        recorder_->widgets.push_back(widget);
        victim_->Destroy();
        return 0;
    }

  private:
    OruWidget* victim_;
    Recorder* recorder_;
};

TEST_F(WidgetTreeTest, AWidgetDestroyedInItsOwnCallbackIsFreedAfterTheDispatch) {
    OruPage* page = OpenPage(kSendPage);
    struct Case {
        const char* what;
        bool destroyParent;
        bool destroyPage;
    };
    const Case cases[] = {
        {"itself", false, false},
        {"its parent", true, false},
        {"its page", false, true},
    };
    // The button sits in the holder and the holder in the page, so whichever victim is chosen, the
    // button goes with it while its own event is being dispatched.
    for (const Case& c : cases) {
        // Opens the page again if an earlier case destroyed it; the cases can then stand in any
        // order.
        if (page == nullptr) {
            page = OpenPage(kSendPage);
        }
        OruWidget* holder = OruWidget::Create(OruWidgetKind::kH, page, OruIdParam(0x7001u));
        OruWidget* button = OruWidget::Create(OruWidgetKind::kC, holder, OruIdParam(0x7002u));
        Recorder& first = NewRecorder();
        Recorder& second = NewRecorder();
        OruWidget* victim = c.destroyPage ? static_cast<OruWidget*>(page)
                            : c.destroyParent ? holder
                                              : button;
        ASSERT_EQ(button->AddEventCallback(kOruEventPress, new DestroyingCallback(victim, &first), 0), 0);
        ASSERT_EQ(button->AddEventCallback(kOruEventPress, new RecordingCallback(&second), 0), 0);
        EXPECT_EQ(button->RaiseEvent(kOruEventPress), 0) << c.what;
        EXPECT_EQ(first.codes.size(), 1u) << c.what;
        // The second callback is registered for the same event, but the dispatch must stop at the
        // destroy, so it is deleted without having been called.
        EXPECT_TRUE(second.codes.empty()) << c.what << ": no callback after the destroy";
        // Both destructors are expected to have run when RaiseEvent returns; no frame is run to
        // bring them about.
        EXPECT_EQ(first.destroyed, 1) << c.what << ": the callbacks went with the widget";
        EXPECT_EQ(second.destroyed, 1) << c.what;
        EXPECT_EQ(Plugin()->GetPage(OruIdParam(kSendPage)) == nullptr, c.destroyPage) << c.what;
        if (c.destroyPage) {
            // The pointer is dead once the page has been destroyed, and clearing it makes the
            // check at the top of the loop open a new one.
            page = nullptr;
        }
    }
}

TEST_F(WidgetTreeTest, CallbacksRemovedDuringTheirDispatchAreDeletedAfterIt) {
    OruPage* page = OpenPage(kSendPage);
    OruWidget* button = OruWidget::Create(OruWidgetKind::kC, page, OruIdParam(0x7003u));
    Recorder& recorder = NewRecorder();
    // Removes itself from the widget while it is being invoked. Its object has to survive until
    // Invoke returns, as it still uses its own member after the removal.
    struct SelfRemoving : OruCallback {
        Recorder* r;
        explicit SelfRemoving(Recorder* recorder) : r(recorder) {}
        ~SelfRemoving() override { ++r->destroyed; }
        int32_t Invoke(uint32_t code, OruWidget* widget, OruEvent*) override {
            r->codes.push_back(code);
            // The answer 1 shows that the callback was found and removed although its dispatch is
            // still going on.
            EXPECT_EQ(widget->RemoveEventCallback(code, this), 1);
            EXPECT_EQ(r->destroyed, 0) << "not deleted while it runs";
            return 0;
        }
    };
    ASSERT_EQ(button->AddEventCallback(kOruEventPress, new SelfRemoving(&recorder), 0), 0);
    button->RaiseEvent(kOruEventPress);
    EXPECT_EQ(recorder.destroyed, 1);
    // A second press finds no callback any more, so the recorded count stays at 1.
    button->RaiseEvent(kOruEventPress);
    EXPECT_EQ(recorder.codes.size(), 1u);
    // A null callback is refused with an error when it is registered, long before an event could
    // try to call it.
    EXPECT_EQ(button->AddEventCallback(kOruEventPress, nullptr, 0), kOruErrorInvalidArgument);
}

}  // namespace
}  // namespace uitest
