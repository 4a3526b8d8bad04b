/*
 * Gives the script pages their common life cycle: a page enters the open list and, if it
 * registers, the page registry on Open, and leaves both on Close. Derived pages supply Take to
 * store the argument and may use Opened to act once the page is in place. The log and the open
 * list are shared by all pages.
 */
#include "tools/host/script_pages/script_page_base.h"

#include <algorithm>

namespace script_pages {

namespace {

// UI thread only.
std::vector<ScriptPage*>& OpenList() {
    // Allocated once and not freed, so the list stays usable while other static objects are being
    // destroyed at exit.
    static std::vector<ScriptPage*>* list = new std::vector<ScriptPage*>;
    return *list;
}

std::vector<std::string>& LogLines() {
    static std::vector<std::string>* lines = new std::vector<std::string>;
    return *lines;
}

}  // namespace

ScriptPage::ScriptPage(const char* kind, const char* mutexName, uint32_t pageId, bool registers,
                       mailer::TgoMailerProxyInterface* mailer)
    : core::TgoGuiBase(mutexName), mailer_(mailer), kind_(kind), pageId_(pageId), registers_(registers) {}

ScriptPage::~ScriptPage() {
    if (open_) {
        // The derived part is already gone here, so this call runs ScriptPage's own Close.
        common::Result ignored;
        Close(ignored);
    }
}

void ScriptPage::Open(common::Result& result, const core::PageArgument& argument) {
    result.SetCode(0);
    // Take runs first, so the argument is already stored when the page becomes visible in the list
    // and when Opened runs.
    const int32_t command = Take(argument, true);
    Log(std::string("open ") + kind_ + " command=" + std::to_string(command));
    open_ = true;
    OpenList().push_back(this);
    if (registers_) {
        core::RegisterPage(result, this);
    }
    Opened();
}

void ScriptPage::Close(common::Result& result) {
    result.SetCode(0);
    // A second Close reports success and neither logs nor unregisters again.
    if (!open_) {
        return;
    }
    Log(std::string("close ") + kind_);
    open_ = false;
    std::vector<ScriptPage*>& list = OpenList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (registers_) {
        core::UnregisterPage(result, this);
    }
}

void ScriptPage::Update(common::Result& result, const core::PageArgument& argument) {
    result.SetCode(0);
    const int32_t command = Take(argument, false);
    Log(std::string("update ") + kind_ + " command=" + std::to_string(command));
}

void ScriptPage::GetPageName(OruIdParam& out) const {
    out = OruIdParam(pageId_);
}

void ScriptPage::NotifyCode(uint32_t code) {
    Notify(common::Notification(code, -1, -1));
}

const std::vector<ScriptPage*>& ScriptPage::OpenPages() {
    return OpenList();
}

void ScriptPage::Log(const std::string& line) {
    LogLines().push_back(line);
}

std::vector<std::string> ScriptPage::TakeLog() {
    std::vector<std::string> out;
    // The swap hands over the lines and leaves the log empty, so each line is returned once.
    out.swap(LogLines());
    return out;
}

std::string JoinIds(const common::DestinationList& list) {
    std::string out;
    for (const common::Destination& d : list.GetVector()) {
        if (!out.empty()) {
            out += ",";
        }
        out += d.GetOnlineId().GetText();
    }
    return out;
}

}  // namespace script_pages
