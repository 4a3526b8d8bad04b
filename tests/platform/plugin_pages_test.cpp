// Plug-ins and their pages: creation on a later frame, the page events,
// templates, strings, requests, and failures that give a status.
#include "tests/common/allocation_fault.h"
#include "tests/platform/ui_fixture.h"

#include "platform/testing/ui_seam.h"

namespace uitest {
namespace {

constexpr uint32_t kSendPage = 0x4b62de31;
constexpr uint32_t kFrameTemplate = 0x14c127b0;

// What the creation callback saw. The record's word carries this struct's address, so it must stay
// alive until the callback has run or the page is closed.
struct Created {
    int calls = 0;
    OruPage* page = nullptr;
    bool hadBackground = false;
    uintptr_t word = 0;
};

// The background child is looked up inside the callback, so hadBackground tells the state of the
// tree at that moment and not after the frame.
void OnCreated(uintptr_t word, OruPage* page, uintptr_t, uintptr_t) {
    auto* created = reinterpret_cast<Created*>(word);
    ++created->calls;
    created->page = page;
    created->word = word;
    created->hadBackground = page->FindChild(OruIdParam(0xcf739a3bu)) != nullptr;
}

class PluginPagesTest : public UiTest {
  protected:
    // Returns the page's root at once, or null on failure; OnCreated fills the struct only when a
    // later frame sets the page up.
    OruPage* Create(Created* created, uint32_t id = kSendPage) {
        OruPageCreateRecord record;
        record.name = OruIdParam(id);
        record.function = &OnCreated;
        record.word = reinterpret_cast<uintptr_t>(created);
        OruPageOption option;
        option.mode = 2;
        return Plugin()->CreatePage(record, option);
    }
};

// The plug-in is unloaded first so that the failed load can be seen to register nothing; the last
// load then works under the same name.
TEST_F(PluginPagesTest, FindAnswersOnlyOnceThePluginIsLoaded) {
    EXPECT_NE(Plugin(), nullptr);
    ASSERT_EQ(OruHost_UnloadPlugin(kPlugin), kOruOk);
    EXPECT_EQ(OruPlugin::Find(kPlugin), nullptr);
    EXPECT_EQ(OruPlugin::Find(nullptr), nullptr);
    EXPECT_EQ(OruHost_LoadPlugin(kPlugin, "/no/such/file.res"), kOruErrorNotFound);
    EXPECT_EQ(OruPlugin::Find(kPlugin), nullptr);
    ASSERT_EQ(OruHost_LoadPlugin(kPlugin, QEL_TEST_RESOURCES), kOruOk);
    EXPECT_STREQ(Plugin()->GetName(), kPlugin);
}

// Follows one page through its life. Create gives a root with no children, which GetPage does not
// find yet, though its name is already taken. The next frame builds the widgets, runs the callback
// and makes the page findable.
TEST_F(PluginPagesTest, APageIsBuiltAndReportedOnTheNextFrame) {
    Created created;
    OruPage* root = Create(&created);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetChildCount(), 0) << "no widgets before the set-up";
    EXPECT_EQ(Plugin()->GetPage(OruIdParam(kSendPage)), nullptr);
    EXPECT_EQ(created.calls, 0);
    EXPECT_EQ(Create(&created), nullptr) << "one page of a name at a time";

    Frame();
    EXPECT_EQ(created.calls, 1);
    EXPECT_EQ(created.page, root);
    EXPECT_TRUE(created.hadBackground) << "the tree stands when the callback runs";
    EXPECT_EQ(Plugin()->GetPage(OruIdParam(kSendPage)), root);
    EXPECT_EQ(root->GetPageId().GetHash(), kSendPage);
    EXPECT_EQ(root->GetSize(), OruVector4(960, 544, 0, 0));
    std::vector<std::string> events = Events();
    // Stops the test on an empty list, because the next line reads its first element.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0], "0x10000001 root") << "shown after its set-up";

    Frame(3);
    EXPECT_EQ(created.calls, 1) << "the callback runs once";

    // A fresh recorder keeps the closing events apart from those already collected. Both events
    // arrive inside ClosePage, before it returns, and the destroyed count of 2 matches the two
    // callbacks handed over with new.
    Recorder& closing = NewRecorder();
    root->AddEventCallback(kOruEventPageClosing, new RecordingCallback(&closing), 0);
    root->AddEventCallback(kOruEventPageDestroyed, new RecordingCallback(&closing), 0);
    EXPECT_EQ(Plugin()->ClosePage(OruIdParam(kSendPage), OruPageOption()), kOruOk);
    EXPECT_EQ(closing.codes, (std::vector<uint32_t>{kOruEventPageClosing, kOruEventPageDestroyed}));
    EXPECT_EQ(closing.destroyed, 2);
    EXPECT_EQ(Plugin()->GetPage(OruIdParam(kSendPage)), nullptr);
    EXPECT_EQ(Plugin()->ClosePage(OruIdParam(kSendPage), OruPageOption()), kOruErrorNotFound);
}

// ClosePage also accepts a page that still waits for its frame, although GetPage would not return
// it yet. The two frames after it must not run the callback.
TEST_F(PluginPagesTest, APageClosedBeforeItsFrameNeverReportsCreation) {
    Created created;
    ASSERT_NE(Create(&created), nullptr);
    EXPECT_EQ(Plugin()->ClosePage(OruIdParam(kSendPage), OruPageOption()), kOruOk);
    Frame(2);
    EXPECT_EQ(created.calls, 0);
}

// A missing resource is no error here: the page exists without a layout of its own and gets its
// widgets from the template applied to its root.
TEST_F(PluginPagesTest, ANameTheResourcesDoNotHoldGivesAnEmptyPage) {
    OruPageOption option;
    option.layer = 16;
    OruPage* popup = Plugin()->CreatePage(OruIdParam("page_popup_list_view0"), option);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(Plugin()->ApplyTemplate(popup, OruIdParam(0x81ec253au)), kOruOk)
        << "the root takes templates before its frame";
    Frame();
    EXPECT_EQ(popup->GetLayer(), 16);
    EXPECT_NE(popup->FindChild(OruIdParam(0xd41f9959u)), nullptr);
    EXPECT_EQ(Plugin()->GetPage(OruIdParam("page_popup_list_view0")), popup);
    // The hash of the same text is not enough: a page created under a text name must be asked for
    // by that text.
    EXPECT_EQ(Plugin()->GetPage(OruIdParam(OruIdParam::HashName("page_popup_list_view0"))), nullptr)
        << "a named page is found by its name";
}

TEST_F(PluginPagesTest, TemplatesStringsAndImagesByIdAnswerAsDocumented) {
    OruPage* page = OpenPage(kSendPage);
    struct Case {
        uint32_t id;
        int32_t status;
    };
    // The valid template comes first because the child lookups after the loop rely on the widgets
    // it adds.
    const Case cases[] = {
        {kFrameTemplate, kOruOk},
        {0x12345678u, kOruErrorNoSuchResource},
        {kSendPage, kOruErrorNoSuchResource},  // a page is not a template
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Plugin()->ApplyTemplate(page, OruIdParam(c.id)), c.status) << std::hex << c.id;
    }
    EXPECT_EQ(Plugin()->ApplyTemplate(nullptr, OruIdParam(kFrameTemplate)), kOruErrorInvalidArgument);
    EXPECT_NE(page->FindChild(OruIdParam(0x0505eb40u)), nullptr);
    OruWidget* hint = page->FindChild(OruIdParam(0xe9faa7b3u));
    ASSERT_NE(hint, nullptr);
    EXPECT_FALSE(hint->IsVisible()) << "hidden as the template has it";

    // The text comes back with its %1 placeholder unfilled. The second lookup adds a name to the
    // same hash and still finds the string.
    EXPECT_EQ(Plugin()->GetString(OruIdParam(0xe2c01ff5u)), OruWString(u"Expires: %1"));
    EXPECT_EQ(Plugin()->GetString(OruIdParam("other", 0xe2c01ff5u)), OruWString(u"Expires: %1"))
        << "a string's name is not compared";
    // Unknown ids give an empty value instead of a status: an empty string, a null image, or a
    // length of 0 as for animation 3.
    EXPECT_TRUE(Plugin()->GetString(OruIdParam(0xdeadbeefu)).IsEmpty());
    EXPECT_TRUE(Plugin()->GetString(OruIdParam(0u)).IsEmpty());
    EXPECT_EQ(Plugin()->GetImage(OruIdParam(0xdeadbeefu)), nullptr);
    EXPECT_EQ(Plugin()->GetAnimationLength(10), 250.0f);
    EXPECT_EQ(Plugin()->GetAnimationLength(3), 0.0f);

    // The first id picks the template and the second becomes the new widget's own id, which is why
    // FindChild finds the list under list_gui_filelist.
    OruWidget* list = Plugin()->CreateTemplateWidget(page, OruIdParam("file_list"),
                                                     OruIdParam("list_gui_filelist"), OruIdParam());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsKindOf(OruListView::GetTypeName()));
    EXPECT_EQ(page->FindChild(OruIdParam("list_gui_filelist")), list);
}

TEST_F(PluginPagesTest, FailingTemplatesAndAllocationsLeaveNothingHalfBuilt) {
    OruPage* page = OpenPage(kSendPage);
    int32_t before = page->GetChildCount();
    // The injected fault is used up by one call: the first attempt leaves the child count as it
    // was, and the same call then succeeds.
    qeltest::FailNextTemplates(1);
    EXPECT_EQ(Plugin()->ApplyTemplate(page, OruIdParam(kFrameTemplate)), kOruErrorIo);
    EXPECT_EQ(page->GetChildCount(), before);
    EXPECT_EQ(Plugin()->ApplyTemplate(page, OruIdParam(kFrameTemplate)), kOruOk) << "one failure";
    int32_t after = page->GetChildCount();

    // Each round lets one more allocation through before the failure: with allow 0 the first one
    // fails, with allow 3 the fourth. A round that fails must leave the child count alone. A round
    // that succeeds adds widgets, so it moves the count that later rounds are compared with.
    for (int allow = 0; allow < 12; ++allow) {
        int32_t status;
        {
            // The guard ends with this inner block, before the checks, because gtest allocates
            // memory for its own failure messages.
            testing_support::ScopedAllocationFailure failure(allow);
            status = Plugin()->ApplyTemplate(page, OruIdParam(kFrameTemplate));
        }
        if (status != kOruOk) {
            EXPECT_EQ(status, kOruErrorNoMemory) << allow;
            EXPECT_EQ(page->GetChildCount(), after) << "allowed " << allow;
        } else {
            after = page->GetChildCount();
        }
    }
    {
        testing_support::ScopedAllocationFailure failure(0);
        EXPECT_EQ(OruWidget::Create(OruWidgetKind::kA, page, OruIdParam(1u)), nullptr);
        Created created;
        EXPECT_EQ(Create(&created, 0xc922e3b3u), nullptr);
    }
    // The same id was already refused for lack of memory and is now refused once more. The final
    // Create succeeds only if neither failure kept the name reserved.
    qeltest::FailNextPageCreates(1);
    Created created;
    EXPECT_EQ(Create(&created, 0xc922e3b3u), nullptr);
    EXPECT_NE(Create(&created, 0xc922e3b3u), nullptr);
}

TEST_F(PluginPagesTest, FailingSurfacesLeaveImagesOutButPagesWork) {
    OruSurface* texture = nullptr;
    qeltest::FailNextSurfaces(1);
    // A failed Create must leave the output pointer null, as the next check shows.
    EXPECT_EQ(OruSurface::Create(&texture, nullptr, 8, 8, 4, 1, 1, 1), kOruErrorNoMemory);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(OruSurface::Create(&texture, nullptr, 8, 8, 3, 1, 1, 1), kOruErrorInvalidArgument)
        << "format 4 only";
    ASSERT_EQ(OruSurface::Create(&texture, nullptr, 8, 8, 4, 1, 1, 1), kOruOk);
    uint8_t* texels = nullptr;
    // A lock is exclusive and must be paired: a second Lock answers busy, and an Unlock without a
    // lock answers a state error.
    ASSERT_EQ(texture->Lock(&texels), kOruOk);
    EXPECT_EQ(texture->Lock(&texels), kOruErrorBusy);
    texels[0] = 0xff;
    EXPECT_EQ(texture->Unlock(), kOruOk);
    EXPECT_EQ(texture->Unlock(), kOruErrorState);
    // The region's last two arguments come back from GetRegionU and GetRegionV. Setting it does
    // not resize the texture, which stays 8 wide.
    texture->SetTextureRegion(0.0f, 0.0f, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ(texture->GetRegionU(), 0.5f);
    EXPECT_FLOAT_EQ(texture->GetRegionV(), 0.25f);
    EXPECT_EQ(texture->GetTexture()->width, 8);
    texture->Release();

    // Images are made while the plug-in loads, so it is loaded again with surfaces failing. The
    // fault is lifted before the page opens, and GetImage still gives null, so a missing image is
    // not made later on demand.
    ASSERT_EQ(OruHost_UnloadPlugin(kPlugin), kOruOk);
    qeltest::FailNextSurfaces(1000);
    ASSERT_EQ(OruHost_LoadPlugin(kPlugin, QEL_TEST_RESOURCES), kOruOk);
    qeltest::FailNextSurfaces(0);
    EXPECT_EQ(Plugin()->GetImage(OruIdParam(0xef0f9ca0u)), nullptr) << "no image made";
    OruPage* page = OpenPage(kSendPage);
    ASSERT_NE(page, nullptr);
    OruWidget* avatar = page->FindChild(OruIdParam(0x581b75a7u));
    // The null image is accepted, and the widget still appears in the rendered output.
    EXPECT_EQ(avatar->SetImage(Plugin()->GetImage(OruIdParam(0xef0f9ca0u))), kOruOk);
    EXPECT_NE(OruHost_Render().find("A send_avatar\n"), std::string::npos);
}

// Unlike ClosePage, which reports closing and then destroyed, this path reports destruction alone.
// A second attempt returns false because the page is gone.
TEST_F(PluginPagesTest, APageDestroyedByTheFrameworkReportsOnlyItsDestruction) {
    OruPage* page = OpenPage(kSendPage);
    Recorder& recorder = NewRecorder();
    page->AddEventCallback(kOruEventPageClosing, new RecordingCallback(&recorder), 0);
    page->AddEventCallback(kOruEventPageDestroyed, new RecordingCallback(&recorder), 0);
    EXPECT_TRUE(qeltest::DestroyPageAsFramework(kPlugin, OruIdParam(kSendPage)));
    EXPECT_EQ(recorder.codes, std::vector<uint32_t>{kOruEventPageDestroyed});
    EXPECT_FALSE(qeltest::DestroyPageAsFramework(kPlugin, OruIdParam(kSendPage)));
}

struct Requests {
    std::vector<int32_t> codes;
};

void OnRequest(OruPlugin*, int32_t code, void* user) {
    static_cast<Requests*>(user)->codes.push_back(code);
}

TEST_F(PluginPagesTest, RequestsReachTheHostsHandlerAndAreRecorded) {
    Requests requests;
    // The host is given the address of a local, so the handler is taken off again before requests
    // goes out of scope.
    OruHost_SetPluginRequestHandler(&OnRequest, &requests);
    for (int32_t code : {2, 3, 1}) {
        EXPECT_EQ(Plugin()->UnknownCC31A095(code), kOruOk);
    }
    OruHost_SetPluginRequestHandler(nullptr, nullptr);
    EXPECT_EQ(requests.codes, (std::vector<int32_t>{2, 3, 1}));
    auto recorded = OruHost_GetPluginRequests();
    // The host's record may hold requests from before this test, so only a minimum size and the
    // last entry are checked.
    ASSERT_GE(recorded.size(), 3u);
    EXPECT_EQ(recorded.back(), (std::pair<std::string, int32_t>{kPlugin, 1}));
}

}  // namespace
}  // namespace uitest
