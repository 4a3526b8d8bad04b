// The widget face of a page: TgoPageEventDispatcher, the template layer over
// the page registry's TgoPageHandler that wires a page class's handler table
// to its widgets and routes their events to the page's member functions.
//
// A page class derives from core::TgoGuiBase (its page-event face) and from
// TgoPageEventDispatcher<ItsOwnClass>, and supplies GetPageName,
// GetHandlerTable and GetHandlerOwner. The registry calls DispatchPageCreated
// once the framework has built the page's tree; that adds the registry's
// routing of the framework page events to the page, rebuilds the record list
// from the table (registering each record's widget callback) and ends in the
// page's set-up (OnPageCreated). Widget events come back through
// OnWidgetEvent, which calls the member function of the first record with the
// widget's hash and the event code.
//
// A record whose widget is not found when it is added stays in the list (the
// widget simply gets no callback), so a later event of a widget with that
// hash still reaches the handler. Nothing is registered twice for one
// {widget, event}: the first record stays.
//
// UI thread only (or under the UI lock, as the registry calls it).
#pragma once

#include <cstdint>

#include "common/vector.h"
#include "core/page_registry.h"
#include "pages/widget_helpers.h"
#include "platform/oru/oru.h"

namespace pages {

// One entry of a page's handler table.
template <class Owner>
struct HandlerRecord {
    // Called with (event code, the widget that raised it, the event record,
    // the user word the callback was registered with).
    using Handler = void (Owner::*)(uint32_t event, OruWidget* widget, OruEvent* record,
                                    uintptr_t userWord);

    uint32_t widgetHash = 0;
    uint32_t event = 0;
    // Null ends a table.
    Handler handler = nullptr;
    uint32_t userWord = 0;
};

template <class Owner>
class TgoPageEventDispatcher : public core::TgoPageHandler {
  public:
    using Record = HandlerRecord<Owner>;
    using Handler = typename Record::Handler;

    TgoPageEventDispatcher() = default;
    ~TgoPageEventDispatcher() override = default;
    TgoPageEventDispatcher(const TgoPageEventDispatcher&) = delete;
    TgoPageEventDispatcher& operator=(const TgoPageEventDispatcher&) = delete;

    // The framework built the page: page-event routing, the table's records,
    // then the page's set-up with the same arguments.
    void DispatchPageCreated(uintptr_t word, OruPage* page, uintptr_t first,
                             uintptr_t second) override {
        core::AddPageEventCallbacks(page);
        if (records_.Capacity() > 0) {
            records_.Clear();
            records_.Reserve(0);
        }
        const Record* table = GetHandlerTable();
        for (const Record* r = table; r != nullptr && r->handler != nullptr; ++r) {
            AddHandler(page, MakeWidgetId(r->widgetHash), r->event, r->handler, r->userWord);
        }
        OnPageCreated(word, page, first, second);
    }

    // Calls the handler of the first record for the widget's hash and the
    // event; an event without a record is dropped. Returns 0.
    int32_t OnWidgetEvent(uint32_t code, OruWidget* widget, OruEvent* event,
                          uintptr_t userData) override {
        if (widget == nullptr) {
            return 0;
        }
        for (const Record& r : records_) {
            if (r.widgetHash == widget->GetHash() && r.event == code) {
                Owner* owner = GetHandlerOwner();
                if (owner != nullptr) {
                    (owner->*(r.handler))(code, widget, event, userData);
                }
                return 0;
            }
        }
        return 0;
    }

    // Appends the record unless one for {id's hash, event} exists, then has
    // the registry attach its routing callback to the widget under root (a
    // widget that is not found gets none; the record stays).
    virtual void AddHandler(OruWidget* root, const OruIdParam& id, uint32_t event, Handler handler,
                            uint32_t userWord) {
        if (handler == nullptr || FindRecord(id.GetHash(), event) != nullptr) {
            return;
        }
        Record record;
        record.widgetHash = id.GetHash();
        record.event = event;
        record.handler = handler;
        record.userWord = userWord;
        records_.PushBack(record);
        AddWidgetEventCallback(root, id, event, userWord);
    }

    // Removes every record of the widget, each with its routing callback.
    virtual void RemoveHandlers(OruWidget* root, const OruIdParam& id) {
        Record* it = records_.begin();
        while (it != records_.end()) {
            if (it->widgetHash == id.GetHash()) {
                RemoveWidgetEventCallback(root, id, it->event);
                it = records_.Erase(it);
            } else {
                ++it;
            }
        }
    }

    // Removes the first record of {widget, event}, if any, and the widget's
    // routing callback for the event in any case.
    virtual void RemoveHandler(OruWidget* root, const OruIdParam& id, uint32_t event) {
        Record* found = FindRecord(id.GetHash(), event);
        if (found != nullptr) {
            records_.Erase(found);
        }
        RemoveWidgetEventCallback(root, id, event);
    }

    // The page class's static table, ended by a record with a null handler.
    virtual const Record* GetHandlerTable() const = 0;
    // The object the handlers are called on: the page itself.
    virtual Owner* GetHandlerOwner() = 0;

    // The records registered since the page was last created.
    const common::Vector<Record>& GetHandlerRecords() const { return records_; }

  private:
    Record* FindRecord(uint32_t hash, uint32_t event) {
        for (Record& r : records_) {
            if (r.widgetHash == hash && r.event == event) {
                return &r;
            }
        }
        return nullptr;
    }

    common::Vector<Record> records_;
};

}  // namespace pages
