/*
 * Checks globals that are built explicitly from a list at start and destroyed by the framework's
 * exit handlers in reverse order. Each Global writes its construction and destruction to gEvents,
 * so the tests compare whole sequences. Oru_RunExitHandlers stands for the module's stop and
 * leaves the globals ready to be built again.
 */
#include "common/module_global.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace common {
namespace {

std::vector<std::string> gEvents;

struct Global {
    // The pointer is kept, not the text, so it must outlive the object, as the literals passed
    // here do.
    explicit Global(const char* n) : name(n) { gEvents.push_back(std::string("build ") + name); }
    ~Global() { gEvents.push_back(std::string("destroy ") + name); }
    const char* name;
};

// Constant-initialised storage: no static initialiser or destructor runs.
constinit ModuleGlobal<Global> gFirst;
constinit ModuleGlobal<Global> gSecond;
constinit ModuleGlobal<Global> gThird;
// Since the storage has no destructor of its own, the held object is destroyed through the exit
// handlers alone.
static_assert(std::is_trivially_destructible_v<ModuleGlobal<Global>>);

int32_t BuildFirst() { return gFirst.Build("first"); }
int32_t BuildSecond() { return gSecond.Build("second"); }
int32_t BuildThird() { return gThird.Build("third"); }
int32_t Refuse() { return kOruErrorNoMemory; }

TEST(ModuleGlobalTest, BuiltInOrderDestroyedInReverse) {
    gEvents.clear();
    const ModuleGlobalEntry list[] = {{"first", &BuildFirst}, {"second", &BuildSecond}, {"third", &BuildThird}};
    ASSERT_EQ(StartModuleGlobalList(list, 3), kOruOk);
    EXPECT_TRUE(gSecond.IsBuilt());
    EXPECT_STREQ(gSecond->name, "second");
    // The refused call must not construct a second object; the event list below has no "build
    // again".
    EXPECT_EQ(gFirst.Build("again"), kOruErrorState) << "built once per start";

    Oru_RunExitHandlers();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"build first", "build second", "build third",
                                                 "destroy third", "destroy second", "destroy first"}));
    EXPECT_FALSE(gFirst.IsBuilt());

    // A failing entry ends the list; what came before it still goes at stop.
    gEvents.clear();
    // gFirst can be built a second time because the exit handlers above destroyed it.
    const ModuleGlobalEntry failing[] = {{"first", &BuildFirst}, {"refused", &Refuse}, {"third", &BuildThird}};
    EXPECT_EQ(StartModuleGlobalList(failing, 3), kOruErrorNoMemory);
    EXPECT_FALSE(gThird.IsBuilt());
    Oru_RunExitHandlers();
    // A single "destroy first" also shows that the handlers of the first run do not run again.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"build first", "destroy first"}));
}

}  // namespace
}  // namespace common
